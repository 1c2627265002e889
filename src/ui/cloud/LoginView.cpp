#include "LoginView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "app/AppStore.h"
#include "ui/cloud/DialogParts.h"
#include "ui/cloud/ForgotPasswordView.h"
#include "ui/cloud/InputRules.h"
#include "ui/cloud/RevealingSecureField.h"
#include "ui/theme/KestrovaMark.h"

namespace kestrova {
namespace {

constexpr int codeLength = 6;

QLineEdit* lineField(const QString& name, const QString& placeholder) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    return field;
}

// A field for a code from an email: large digits (the style sheet's "codeField"), centred.
QLineEdit* codeField(const QString& name, const QString& placeholder) {
    QLineEdit* field = lineField(name, placeholder);
    field->setProperty("codeField", true);
    field->setAlignment(Qt::AlignHCenter);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

}  // namespace

LoginView::LoginView(AppStore& store, QWidget* parent) : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("loginView"));
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("kept"));
    setFixedWidth(420);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(dialogCloseButton(this));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 16, 28, 28);
    column->setSpacing(12);
    column->addLayout(top);
    column->addWidget(new KestrovaMark(56), 0, Qt::AlignHCenter);
    // One page is shown at a time; the hidden one takes no room, so the dialog fits the shown one.
    signInPage_ = buildSignInPage();
    verificationPage_ = buildVerificationPage();
    column->addWidget(signInPage_);
    column->addWidget(verificationPage_);

    // A revealed password is masked again when the codes are covered.
    connect(&store_, &AppStore::privacyCoveredChanged, this, [this] {
        if (store_.privacyCovered()) password_->setRevealed(false);
    });
    // Signed in to an address that still waits for its code: the dialog asks for the code.
    if (store_.session() && store_.session()->email && store_.needsEmailVerification()) {
        email_->setText(*store_.session()->email);
        awaitingVerification_ = true;
    }
    refresh();
    fitToForm();
}

void LoginView::fitToForm() {
    // The dialog is as tall as the form it shows: a form with fewer rows (the registration has no
    // links beneath) does not keep the others' height. Laid out anew now, as the rows just shown
    // or hidden would count only at the next turn of the event loop; measured at the dialog's own
    // width, as adjustSize() would ask the wrapped texts for their height at a narrower one.
    for (QWidget* page : {signInPage_, verificationPage_}) {
        page->layout()->invalidate();
        page->updateGeometry();
    }
    layout()->invalidate();
    layout()->activate();
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : sizeHint().height());
}

LoginView::~LoginView() {
    wipe();
}

QWidget* LoginView::buildSignInPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("signInPage"));
    title_ = dialogTitle(QString());
    title_->setObjectName(QStringLiteral("signInTitle"));
    email_ = lineField(QStringLiteral("emailField"), QStringLiteral("Email"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    emailCode_ = codeField(QStringLiteral("emailCodeField"), QStringLiteral("Код из email"));
    password_ = new RevealingSecureField(QStringLiteral("Пароль"));
    password_->setObjectName(QStringLiteral("passwordField"));
    primary_ = dialogButton(QStringLiteral("primaryButton"), QString(), "primaryButton");
    forgotLink_ = dialogButton(QStringLiteral("forgotPasswordLink"),
                               QStringLiteral("Забыли пароль?"), "linkButton");
    modeLink_ = dialogButton(QStringLiteral("emailCodeModeLink"), QString(), "linkButton");
    registerLink_ = dialogButton(QStringLiteral("registerLink"), QString(), "linkButton");

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(title_);
    column->addWidget(dialogText(QStringLiteral("Синхронизируйте коды между устройствами."), true));
    column->addWidget(email_);
    column->addWidget(emailCode_);
    column->addWidget(password_);
    column->addWidget(primary_);
    column->addWidget(forgotLink_, 0, Qt::AlignHCenter);
    column->addWidget(modeLink_, 0, Qt::AlignHCenter);
    column->addWidget(registerLink_, 0, Qt::AlignHCenter);
    // Should the dialog be taller than the form, the rows keep their gaps and the rest is below.
    column->addStretch(1);

    connect(email_, &QLineEdit::textChanged, this, &LoginView::refresh);
    connect(password_, &RevealingSecureField::textChanged, this, &LoginView::refresh);
    connect(emailCode_, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = keepNumerals(text, codeLength);
        if (kept != text) {
            // Only what was cut moves the caret: it stays after the digits kept before it.
            const int caret =
                keepNumerals(text.left(emailCode_->cursorPosition()), codeLength).size();
            emailCode_->setText(kept);
            emailCode_->setCursorPosition(caret);
        }
        refresh();
    });
    connect(primary_, &QPushButton::clicked, this, &LoginView::submit);
    // Return sends the form from the field that completes it; from the address, it moves on to
    // the password when that is still missing.
    connect(email_, &QLineEdit::returnPressed, this, [this] {
        if (primary_->isEnabled()) {
            submit();
        } else if (password_->isVisible()) {
            password_->lineEdit()->setFocus(Qt::TabFocusReason);
        }
    });
    connect(password_->lineEdit(), &QLineEdit::returnPressed, this, &LoginView::submit);
    connect(emailCode_, &QLineEdit::returnPressed, this, &LoginView::submit);
    connect(forgotLink_, &QPushButton::clicked, this, &LoginView::openForgotPassword);
    connect(modeLink_, &QPushButton::clicked, this, &LoginView::toggleEmailCodeMode);
    connect(registerLink_, &QPushButton::clicked, this, &LoginView::toggleRegister);
    return page;
}

QWidget* LoginView::buildVerificationPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("verificationPage"));
    verificationText_ = dialogText(QString(), true);
    verificationText_->setObjectName(QStringLiteral("verificationText"));
    verificationCode_ = codeField(QStringLiteral("verificationCodeField"), QStringLiteral("Код"));
    confirm_ = dialogButton(QStringLiteral("confirmButton"), QStringLiteral("Подтвердить"),
                            "primaryButton");
    resend_ = dialogButton(QStringLiteral("resendLink"), QStringLiteral("Отправить код повторно"),
                           "linkButton");

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(dialogTitle(QStringLiteral("Подтвердите email")));
    column->addWidget(verificationText_);
    column->addWidget(verificationCode_);
    column->addWidget(confirm_);
    column->addWidget(resend_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(verificationCode_, &QLineEdit::textChanged, this, &LoginView::refresh);
    connect(verificationCode_, &QLineEdit::returnPressed, this, &LoginView::confirmVerification);
    connect(confirm_, &QPushButton::clicked, this, &LoginView::confirmVerification);
    connect(resend_, &QPushButton::clicked, this, [this] { store_.resendVerification(); });
    return page;
}

void LoginView::refresh() {
    signInPage_->setVisible(!awaitingVerification_);
    verificationPage_->setVisible(awaitingVerification_);
    // The window's title says which form this is, like the one on the dialog.
    setWindowTitle(awaitingVerification_ ? QStringLiteral("Подтвердите email")
                   : register_           ? QStringLiteral("Регистрация в Kestrova")
                                         : QStringLiteral("Войти в Kestrova"));
    if (awaitingVerification_) {
        verificationText_->setText(QStringLiteral("Введите шестизначный код, отправленный на ") +
                                   email_->text());
        confirm_->setEnabled(!loading_ && graphemeCount(verificationCode_->text()) == codeLength);
        return;
    }

    title_->setText(register_ ? QStringLiteral("Создать аккаунт")
                              : QStringLiteral("Войти в Kestrova"));
    // A new password is told its rule where it is typed; signing in needs none.
    password_->lineEdit()->setPlaceholderText(
        register_ ? QStringLiteral("Пароль (%1)").arg(passwordLengthRule())
                  : QStringLiteral("Пароль"));
    emailCode_->setVisible(emailCodeMode_ && emailCodeSent_);
    password_->setVisible(!emailCodeMode_);
    if (emailCodeMode_) {
        primary_->setText(emailCodeSent_ ? QStringLiteral("Подтвердить и войти")
                                         : QStringLiteral("Отправить код"));
    } else {
        primary_->setText(register_ ? QStringLiteral("Зарегистрироваться")
                                    : QStringLiteral("Войти"));
    }
    forgotLink_->setVisible(!register_);
    modeLink_->setVisible(!register_);
    modeLink_->setText(emailCodeMode_ ? QStringLiteral("Войти с паролем")
                                      : QStringLiteral("Войти по коду из email"));
    registerLink_->setText(register_ ? QStringLiteral("Уже есть аккаунт")
                                     : QStringLiteral("Создать аккаунт"));

    bool enabled = !loading_ && email_->text().contains(QLatin1Char('@'));
    if (!emailCodeMode_ && graphemeCount(password_->text()) < minimumPasswordLength) {
        enabled = false;
    }
    if (emailCodeMode_ && emailCodeSent_ && graphemeCount(emailCode_->text()) != codeLength) {
        enabled = false;
    }
    primary_->setEnabled(enabled);
}

void LoginView::submit() {
    if (!primary_->isEnabled()) return;
    loading_ = true;
    refresh();
    // Passed on exactly as typed: no trimming, no change of case.
    const QString email = email_->text();
    const QPointer<QObject> view(this);
    Step step = Step::signIn;
    std::optional<QCoro::Task<bool>> call;
    if (!emailCodeMode_) {
        // What follows depends on the form as it was sent, whatever is switched meanwhile.
        step = register_ ? Step::registration : Step::signIn;
        call.emplace(store_.authenticate(email, password_->text(), register_));
    } else if (!emailCodeSent_) {
        step = Step::requestCode;
        call.emplace(store_.requestEmailLoginCode(email));
    } else {
        step = Step::confirmCode;
        call.emplace(store_.confirmEmailLoginCode(email, emailCode_->text()));
    }
    whenAnswered(view, std::move(*call), [this, step](bool ok) { callEnded(step, ok); });
}

void LoginView::confirmVerification() {
    if (!confirm_->isEnabled()) return;
    loading_ = true;
    refresh();
    const QPointer<QObject> view(this);
    whenAnswered(view, store_.confirmEmail(verificationCode_->text()),
                 [this](bool ok) { callEnded(Step::verify, ok); });
}

void LoginView::callEnded(Step step, bool succeeded) {
    loading_ = false;
    if (succeeded) {
        switch (step) {
            case Step::registration:
                awaitingVerification_ = true;
                // The password has done its work; the verification needs only the code.
                password_->wipe();
                break;
            case Step::requestCode:
                emailCodeSent_ = true;
                break;
            case Step::signIn:
                // An address never confirmed keeps the vault closed: its code comes next.
                if (store_.needsEmailVerification()) {
                    awaitingVerification_ = true;
                    password_->wipe();
                    break;
                }
                accept();
                return;
            case Step::confirmCode:
            case Step::verify:
                accept();
                return;
        }
    }
    refresh();
    fitToForm();
}

void LoginView::toggleRegister() {
    register_ = !register_;
    refresh();
    fitToForm();
}

void LoginView::toggleEmailCodeMode() {
    emailCodeMode_ = !emailCodeMode_;
    emailCodeSent_ = false;
    emailCode_->setText(QString());
    refresh();
    fitToForm();
}

ForgotPasswordView* LoginView::forgotPasswordView() const {
    return forgot_;
}

void LoginView::openForgotPassword() {
    if (forgot_) return;
    forgot_ = new ForgotPasswordView(store_, email_->text(), this);
    forgot_->setAttribute(Qt::WA_DeleteOnClose);
    forgot_->open();
}

void LoginView::done(int result) {
    // Nothing typed here outlives the dialog.
    wipe();
    if (forgot_) forgot_->reject();
    QDialog::done(result);
}

void LoginView::wipe() {
    password_->wipe();
    emailCode_->setText(QString());
    verificationCode_->setText(QString());
}

}  // namespace kestrova
