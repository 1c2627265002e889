#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "ui/UiHarness.h"
#include "ui/cloud/ForgotPasswordView.h"
#include "ui/cloud/LoginView.h"
#include "ui/cloud/RevealingSecureField.h"

namespace kestrova {
namespace {

const QString email = QStringLiteral("me@example.org");
const QString password = QStringLiteral("password1");

class LoginViewTest : public test::WindowHarness {
protected:
    LoginViewTest() { harness.clock->setSleepsEndAtOnce(true); }

    // Signed out, the sidebar's account box opens the dialog.
    LoginView* open() {
        start();
        find<QPushButton>(QStringLiteral("accountSummary"))->click();
        return content().loginView();
    }
    LoginView* login() const { return content().loginView(); }
    bool loginOpen() const { return login() && login()->isVisible(); }
    template <class T = QPushButton>
    T* control(const char* name) const {
        return login()->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* emailField() const { return control<QLineEdit>("emailField"); }
    RevealingSecureField* passwordField() const {
        return control<RevealingSecureField>("passwordField");
    }
    QLineEdit* codeField() const { return control<QLineEdit>("emailCodeField"); }
    QPushButton* primary() const { return control("primaryButton"); }
    // One edit replacing the field's text, as a paste over a selection.
    static void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        field->insert(text);
    }
    // Until the dialog has closed or its call has returned.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !loginOpen() || !login()->isLoading(); }));
        QTest::qWait(0);
    }
};

TEST_F(LoginViewTest, TheAccountBoxOpensTheDialogAndItsCloseButtonEndsTheRequest) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(store->presentLogin());
    EXPECT_TRUE(loginOpen());
    EXPECT_EQ(login()->width(), 420);
    EXPECT_EQ(control<QLabel>("signInTitle")->text(), QStringLiteral("Войти в Kestrova"));
    EXPECT_EQ(primary()->text(), QStringLiteral("Войти"));

    control<QToolButton>("closeButton")->click();
    EXPECT_FALSE(loginOpen());
    EXPECT_FALSE(store->presentLogin());

    // The flag alone opens it again, and clearing it closes it.
    store->setPresentLogin(true);
    ASSERT_TRUE(loginOpen());
    store->setPresentLogin(false);
    EXPECT_FALSE(loginOpen());
}

TEST_F(LoginViewTest, TheSignInButtonFollowsTheAddressAndAPasswordOfEightCharacters) {
    ASSERT_TRUE(open());
    const QString e = QStringLiteral("e\u0301");  // é typed as two code points
    const QString family =
        QStringLiteral("👨‍👩‍👧");  // one character of five code points
    struct Case {
        QString email;
        QString password;
        bool enabled;
    } cases[] = {
        {QString(), QString(), false},
        {QStringLiteral("me.example.org"), QStringLiteral("long enough password"), false},
        {email, QStringLiteral("1234567"), false},
        {email, QStringLiteral("12345678"), true},
        {QStringLiteral("@"), QStringLiteral("12345678"), true},
        {email, e.repeated(7), false},  // fourteen code units, seven characters
        {email, e.repeated(8), true},
        {email, family.repeated(7), false},
        {email, family.repeated(8), true},
    };
    for (const Case& c : cases) {
        type(emailField(), c.email);
        type(passwordField()->lineEdit(), c.password);
        EXPECT_EQ(primary()->isEnabled(), c.enabled)
            << c.email.toStdString() << " / " << c.password.toStdString();
    }

    // Registration keeps the rules; before a code is sent only the address counts.
    control("registerLink")->click();
    EXPECT_EQ(primary()->text(), QStringLiteral("Зарегистрироваться"));
    EXPECT_TRUE(primary()->isEnabled());
    type(passwordField()->lineEdit(), QStringLiteral("1234567"));
    EXPECT_FALSE(primary()->isEnabled());
    control("registerLink")->click();
    control("emailCodeModeLink")->click();
    EXPECT_FALSE(passwordField()->isVisibleTo(login()));
    EXPECT_EQ(primary()->text(), QStringLiteral("Отправить код"));
    EXPECT_TRUE(primary()->isEnabled());
    type(emailField(), QStringLiteral("me"));
    EXPECT_FALSE(primary()->isEnabled());
}

TEST_F(LoginViewTest, APasswordSignInClosesTheDialogAndAFailureLeavesItAsItWas) {
    harness.service.addUser(email, password);
    ASSERT_TRUE(open());
    // As typed: the service, not the dialog, decides what a capital or a space means.
    type(emailField(), QStringLiteral("Me@Example.org"));
    type(passwordField()->lineEdit(), QStringLiteral("wrong password"));
    primary()->click();
    EXPECT_TRUE(login()->isLoading());
    EXPECT_FALSE(primary()->isEnabled());
    settle();

    ASSERT_TRUE(loginOpen());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный email или пароль."));
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(primary()->isEnabled());
    EXPECT_EQ(harness.service.server()
                  .requests("POST", QStringLiteral("auth/login"))
                  .back()
                  .jsonBody()
                  .value(QStringLiteral("email"))
                  .toString(),
              QStringLiteral("Me@Example.org"));
    store->setErrorMessage(std::nullopt);

    // Return in the password field sends the form.
    type(passwordField()->lineEdit(), password);
    QTest::keyClick(passwordField()->lineEdit(), Qt::Key_Return);
    settle();

    EXPECT_FALSE(loginOpen());
    EXPECT_FALSE(store->presentLogin());
    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->email, email);
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(LoginViewTest, RegistrationKeepsTheDialogForTheVerificationCode) {
    ASSERT_TRUE(open());
    EXPECT_EQ(login()->windowTitle(), QStringLiteral("Войти в Kestrova"));
    EXPECT_EQ(passwordField()->lineEdit()->placeholderText(), QStringLiteral("Пароль"));
    control("registerLink")->click();
    // The window is titled for what it does now, and the new password is told its rule.
    EXPECT_EQ(login()->windowTitle(), QStringLiteral("Регистрация в Kestrova"));
    EXPECT_EQ(control<QLabel>("signInTitle")->text(), QStringLiteral("Создать аккаунт"));
    EXPECT_EQ(passwordField()->lineEdit()->placeholderText(),
              QStringLiteral("Пароль (минимум 8 символов)"));
    EXPECT_FALSE(control("forgotPasswordLink")->isVisibleTo(login()));
    EXPECT_FALSE(control("emailCodeModeLink")->isVisibleTo(login()));
    EXPECT_EQ(control("registerLink")->text(), QStringLiteral("Уже есть аккаунт"));
    type(emailField(), QStringLiteral("new@example.org"));
    type(passwordField()->lineEdit(), QStringLiteral("a new password"));
    primary()->click();
    settle();

    ASSERT_TRUE(loginOpen());
    EXPECT_TRUE(login()->awaitingVerification());
    EXPECT_EQ(login()->windowTitle(), QStringLiteral("Подтвердите email"));
    EXPECT_TRUE(store->session());
    EXPECT_TRUE(passwordField()->text().isEmpty());
    EXPECT_TRUE(harness.service.server().requests("GET", QStringLiteral("vault/items")).empty());
    EXPECT_EQ(control<QLabel>("verificationText")->text(),
              QStringLiteral("Введите шестизначный код, отправленный на new@example.org"));

    auto* code = control<QLineEdit>("verificationCodeField");
    auto* confirm = control("confirmButton");
    const QString sent = harness.service.lastEmailCode(QStringLiteral("new@example.org")).value();
    type(code, sent.left(5));
    EXPECT_FALSE(confirm->isEnabled());
    // A second code replaces the first one.
    control("resendLink")->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return harness.service.lastEmailCode(QStringLiteral("new@example.org")) != sent; }));
    type(code, sent);
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    settle();
    ASSERT_TRUE(loginOpen());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный или устаревший код."));
    EXPECT_TRUE(confirm->isEnabled());
    store->setErrorMessage(std::nullopt);

    type(code, *harness.service.lastEmailCode(QStringLiteral("new@example.org")));
    QTest::keyClick(code, Qt::Key_Return);
    settle();
    EXPECT_FALSE(loginOpen());
    EXPECT_TRUE(harness.service.isVerified(QStringLiteral("new@example.org")));
    EXPECT_FALSE(store->errorMessage());
}

// Someone registered the address and never confirmed it: a password sign-in opens the vault
// only once its code is in, so the dialog asks for the code instead of closing. Closed and opened
// again from the account box, it asks for the code still.
TEST_F(LoginViewTest, ASignInToAnUnconfirmedAddressAsksForItsCode) {
    harness.service.addUser(email, password, false);
    ASSERT_TRUE(open());
    type(emailField(), email);
    type(passwordField()->lineEdit(), password);
    primary()->click();
    settle();

    ASSERT_TRUE(loginOpen());
    EXPECT_TRUE(login()->awaitingVerification());
    EXPECT_TRUE(passwordField()->text().isEmpty());
    EXPECT_FALSE(store->errorMessage());
    login()->reject();
    auto* summary = find<QPushButton>(QStringLiteral("accountSummary"));
    EXPECT_EQ(summary->findChild<QLabel*>()->text(), QStringLiteral("Подтвердите email"));
    summary->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return loginOpen(); }));
    EXPECT_TRUE(login()->awaitingVerification());
    EXPECT_EQ(control<QLabel>("verificationText")->text(),
              QStringLiteral("Введите шестизначный код, отправленный на ") + email);

    type(control<QLineEdit>("verificationCodeField"), *harness.service.lastEmailCode(email));
    control("confirmButton")->click();
    settle();
    EXPECT_FALSE(loginOpen());
    EXPECT_FALSE(store->needsEmailVerification());
    EXPECT_TRUE(store->lastSyncAt());
}

TEST_F(LoginViewTest, TheEmailCodeFieldKeepsSixNumeralsOfWhatIsTyped) {
    ASSERT_TRUE(open());
    control("emailCodeModeLink")->click();
    type(emailField(), email);
    EXPECT_FALSE(codeField()->isVisibleTo(login()));
    // Return in the address asks for the code.
    QTest::keyClick(emailField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(login()->emailCodeSent());
    ASSERT_TRUE(codeField()->isVisibleTo(login()));
    EXPECT_EQ(primary()->text(), QStringLiteral("Подтвердить и войти"));
    // The code is shown in large digits, as in the letter: the dialog's style does not shrink it.
    EXPECT_GE(QFontInfo(codeField()->font()).pixelSize(), 20);
    EXPECT_GE(QFontInfo(codeField()->font()).pixelSize(),
              QFontInfo(emailField()->font()).pixelSize() + 6);

    struct Case {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("12-34 56"), QStringLiteral("123456")},
        {QStringLiteral("a1b2c3"), QStringLiteral("123")},
        {QStringLiteral("1234567890"), QStringLiteral("123456")},
        {QStringLiteral("код: 987 654 321"), QStringLiteral("987654")},
        {QStringLiteral("١٢٣"), QStringLiteral("١٢٣")},  // numerals of another script
        {QStringLiteral("-- "), QString()},
    };
    for (const Case& c : cases) {
        codeField()->setText(QString());
        codeField()->insert(c.typed);  // typed or pasted, one edit
        EXPECT_EQ(codeField()->text(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(primary()->isEnabled(), c.kept.size() == 6) << c.typed.toStdString();
    }
    // Key by key, the seventh digit is refused.
    codeField()->setText(QString());
    QTest::keyClicks(codeField(), QStringLiteral("1 2x34567"));
    EXPECT_EQ(codeField()->text(), QStringLiteral("123456"));
}

TEST_F(LoginViewTest, AnEmailCodeSignsInAndSwitchingModesForgetsTheCode) {
    harness.service.addUser(email, password);
    ASSERT_TRUE(open());
    control("emailCodeModeLink")->click();
    EXPECT_EQ(control("emailCodeModeLink")->text(), QStringLiteral("Войти с паролем"));
    type(emailField(), email);
    primary()->click();
    settle();
    ASSERT_TRUE(login()->emailCodeSent());
    type(codeField(), QStringLiteral("000"));

    // Back to the password and again to the code: a new request is needed.
    control("emailCodeModeLink")->click();
    EXPECT_TRUE(passwordField()->isVisibleTo(login()));
    control("emailCodeModeLink")->click();
    EXPECT_FALSE(login()->emailCodeSent());
    EXPECT_TRUE(codeField()->text().isEmpty());
    EXPECT_EQ(primary()->text(), QStringLiteral("Отправить код"));
    primary()->click();
    settle();

    type(codeField(), *harness.service.lastEmailCode(email));
    QTest::keyClick(codeField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(loginOpen());
    ASSERT_TRUE(store->session());
    EXPECT_EQ(store->session()->email, email);
}

// The registration form, shorter than the sign-in form it replaces, keeps its rows as they are
// (no text is stretched into a taller box, which reads as uneven gaps) and leaves the rest below.
// The close button is a drawn cross.
TEST_F(LoginViewTest, TheRegistrationFormKeepsEvenGapsAndTheCloseButtonIsACross) {
    ASSERT_TRUE(open());
    // The dialog as the user meets it: shown and laid out before the link is clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login()));
    QTest::qWait(20);
    const int signingIn = login()->height();
    QTest::mouseClick(control("registerLink"), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_LT(login()->height(), signingIn);
    // Nothing but the dialog's margin below the last row.
    auto* last = control("registerLink");
    EXPECT_EQ(login()->height() - last->mapTo(login(), QPoint(0, last->height())).y(),
              login()->layout()->contentsMargins().bottom());
    auto* page = login()->findChild<QWidget*>(QStringLiteral("signInPage"));
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->isVisible()) continue;
        const int wanted = label->hasHeightForWidth() ? label->heightForWidth(label->width())
                                                      : label->sizeHint().height();
        EXPECT_EQ(label->height(), wanted) << label->text().toStdString();
    }
    EXPECT_EQ(control("registerLink")->geometry().top() - primary()->geometry().bottom() - 1,
              page->layout()->spacing());

    auto* close = control<QToolButton>("closeButton");
    const QImage cross = close->icon().pixmap(QSize(32, 32)).toImage();
    ASSERT_FALSE(cross.isNull());
    // Drawn in the theme's secondary text colour on a clear ground, with no box around it.
    EXPECT_EQ(cross.pixelColor(16, 16).rgb(), KestrovaTheme::secondaryText.rgb());
    EXPECT_EQ(cross.pixelColor(1, 16).alpha(), 0);
    EXPECT_EQ(cross.pixelColor(16, 1).alpha(), 0);
}

TEST_F(LoginViewTest, ForgotPasswordStartsFromTheTypedAddress) {
    harness.service.addUser(email, password);
    ASSERT_TRUE(open());
    type(emailField(), email);
    control("forgotPasswordLink")->click();
    ForgotPasswordView* forgot = login()->forgotPasswordView();
    ASSERT_TRUE(forgot && forgot->isVisible());
    auto* field = forgot->findChild<QLineEdit*>(QStringLiteral("emailField"));
    auto* send = forgot->findChild<QPushButton*>(QStringLiteral("sendLinkButton"));
    EXPECT_EQ(field->text(), email);
    type(field, QStringLiteral("me"));
    EXPECT_FALSE(send->isEnabled());
    type(field, QStringLiteral("Me@example.org "));
    send->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return forgot->isSent(); }));

    const auto requests =
        harness.service.server().requests("POST", QStringLiteral("auth/password/reset/request"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].jsonBody().value(QStringLiteral("email")).toString(),
              QStringLiteral("Me@example.org "));
    EXPECT_EQ(forgot->findChild<QLabel*>(QStringLiteral("sentText"))->text(),
              QStringLiteral("Если аккаунт существует, ссылка для смены пароля отправлена на "
                             "Me@example.org "));
    forgot->findChild<QPushButton*>(QStringLiteral("doneButton"))->click();
    EXPECT_FALSE(forgot->isVisible());
    EXPECT_TRUE(loginOpen());
}

TEST_F(LoginViewTest, TheEyeButtonShowsAndMasksTheSameText) {
    ASSERT_TRUE(open());
    RevealingSecureField* field = passwordField();
    QToolButton* eye = field->revealButton();
    type(field->lineEdit(), QStringLiteral("секрет 123"));
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Показать пароль"));
    EXPECT_EQ(eye->size(), QSize(20, 20));

    eye->click();
    EXPECT_TRUE(field->isRevealed());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Скрыть пароль"));
    EXPECT_EQ(eye->accessibleName(), QStringLiteral("Скрыть пароль"));
    EXPECT_EQ(field->text(), QStringLiteral("секрет 123"));

    eye->click();
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->text(), QStringLiteral("секрет 123"));

    // Closed, the dialog keeps no password, even in the field's undo history.
    const QPointer<QLineEdit> edit = field->lineEdit();
    login()->reject();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->text().isEmpty());
    edit->undo();
    EXPECT_TRUE(edit->text().isEmpty());
}

}  // namespace
}  // namespace kestrova
