#include "AccountEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "app/intake/AccountIntake.h"
#include "core/errors/LocalizedError.h"
#include "ui/accounts/AccountTitle.h"
#include "ui/brand/BrandLogo.h"
#include "ui/editor/CameraModule.h"
#include "ui/editor/CameraModuleLoader.h"
#include "ui/editor/ScreenCodeChooser.h"
#include "ui/shell/InterfaceLocale.h"
#include "ui/theme/KestrovaMark.h"

namespace kestrova {
namespace {

// The dialog may have been closed while the store or the scanner worked.
QCoro::Task<> whenSaved(QPointer<AccountEditor> editor, QCoro::Task<> saving, QUuid id,
                        bool nameIt) {
    co_await std::move(saving);
    if (editor) editor->saved(id, nameIt);
}

// Hands the result of a scan to the editor, which may be gone when it ends; a failure shows its
// text instead.
template <class Result>
QCoro::Task<> deliver(QPointer<AccountEditor> editor, QCoro::Task<Result> work,
                      void (AccountEditor::*then)(Result)) {
    Result result;
    std::optional<QString> failure;
    try {
        result = co_await std::move(work);
    } catch (const std::exception& error) {
        failure = AccountIntake::failureText(error);
    }
    if (!editor) co_return;
    editor->setWorking(false);
    if (failure) {
        editor->showError(failure);
        co_return;
    }
    (editor->*then)(std::move(result));
}

QPushButton* button(const QString& name, const QString& text, const char* style) {
    auto* result = new QPushButton(text);
    result->setObjectName(name);
    result->setProperty(style, true);
    // No button of the dialog is a default one: Return in a field does what that field is for.
    result->setAutoDefault(false);
    return result;
}

QLabel* errorLabel(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setProperty("errorText", true);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QLineEdit* field(const QString& name, const QString& placeholder) {
    auto* result = new QLineEdit;
    result->setObjectName(name);
    result->setPlaceholderText(placeholder);
    return result;
}

QVBoxLayout* group(const QString& caption, QWidget* control) {
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    auto* label = new QLabel(caption);
    label->setProperty("caption", true);
    column->addWidget(label);
    column->addWidget(control);
    return column;
}

// The local image file a drop or the clipboard carries, if any.
std::optional<QString> localFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return std::nullopt;
}

QStringList imageNameFilters() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    }
    return {QStringLiteral("Изображения (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
            QStringLiteral("Все файлы (*)")};
}

}  // namespace

AccountEditor::AccountEditor(AppStore& store, std::optional<OTPAccount> account, QWidget* parent)
    : QDialog(parent),
      store_(store),
      draft_(account ? std::move(*account) : OTPAccount::newAccount()),
      phase_(account ? Phase::details : Phase::method),
      cameraPresent_(mayHaveCamera()),
      screens_(new QStackedWidget) {
    setObjectName(QStringLiteral("accountEditor"));
    setWindowTitle(phase_ == Phase::method ? QStringLiteral("Добавить код подтверждения")
                                           : QStringLiteral("Код подтверждения"));
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("kept"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->addWidget(screens_);
    screens_->addWidget(phase_ == Phase::method ? buildMethodScreen() : buildDetailsScreen());
    setAcceptDrops(phase_ == Phase::method);
    refresh();
}

AccountEditor::~AccountEditor() {
    // The typed key goes with the dialog; the field's own copy is emptied too.
    if (setupKey_) setupKey_->clear();
}

QFileDialog* AccountEditor::imageDialog() const {
    return imageDialog_;
}

QDialog* AccountEditor::cameraDialog() const {
    return cameraDialog_;
}

ScreenCodeChooser* AccountEditor::codeChooser() const {
    return chooser_;
}

QMessageBox* AccountEditor::duplicateWarning() const {
    return duplicateWarning_;
}

void AccountEditor::setCameraProbe(CameraProbe probe) {
    cameraPresent_ = probe();
    refresh();
}

QWidget* AccountEditor::buildMethodScreen() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("methodScreen"));
    auto* title = new QLabel(QStringLiteral("Добавить код подтверждения"));
    title->setProperty("screenTitle", true);
    auto* hint =
        new QLabel(QStringLiteral("Введите секретный ключ, полученный от сервиса, или "
                                  "выберите изображение с QR-кодом."));
    hint->setProperty("secondary", true);
    hint->setWordWrap(true);

    setupKey_ = field(QStringLiteral("setupKeyField"), QStringLiteral("Секретный ключ"));
    setupKey_->setEchoMode(QLineEdit::Password);
    setupKey_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                   Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);
    // A picture dropped over the field goes to the dialog; text is typed or pasted.
    setupKey_->setAcceptDrops(false);
    setupKey_->installEventFilter(this);
    reveal_ = new QToolButton;
    reveal_->setObjectName(QStringLiteral("revealKeyButton"));
    reveal_->setCheckable(true);
    reveal_->setText(QStringLiteral("Показать"));
    reveal_->setToolTip(QStringLiteral("Показать секретный ключ"));

    continue_ =
        button(QStringLiteral("continueButton"), QStringLiteral("Продолжить"), "primaryButton");
    image_ = button(QStringLiteral("chooseImageButton"),
                    QStringLiteral("Выбрать изображение QR-кода…"), "secondaryButton");
    image_->setIcon(QIcon::fromTheme(QStringLiteral("image-x-generic")));
    camera_ = button(QStringLiteral("scanCameraButton"), QStringLiteral("Сканировать камерой"),
                     "secondaryButton");
    camera_->setIcon(QIcon::fromTheme(QStringLiteral("camera-photo")));
    cameraMissing_ = new QLabel(QStringLiteral("Камера не найдена"));
    cameraMissing_->setObjectName(QStringLiteral("cameraMissing"));
    cameraMissing_->setProperty("caption", true);
    screen_ = button(QStringLiteral("scanScreenButton"),
                     QStringLiteral("Сканировать QR-код с экрана"), "secondaryButton");
    screen_->setIcon(QIcon::fromTheme(QStringLiteral("video-display")));
    auto* cancel =
        button(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), "secondaryButton");
    methodError_ = errorLabel(QStringLiteral("methodError"));

    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    keyRow->addWidget(setupKey_, 1);
    keyRow->addWidget(reveal_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new KestrovaMark(48), 0, Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(hint);
    column->addLayout(keyRow);
    column->addWidget(continue_);
    column->addWidget(image_);
    column->addWidget(camera_);
    column->addWidget(cameraMissing_, 0, Qt::AlignHCenter);
    column->addWidget(screen_);
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addWidget(methodError_);

    connect(setupKey_, &QLineEdit::textChanged, this, &AccountEditor::refresh);
    connect(setupKey_, &QLineEdit::returnPressed, this, &AccountEditor::useSetupKey);
    connect(reveal_, &QToolButton::toggled, this, [this](bool shown) {
        setupKey_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        reveal_->setText(shown ? QStringLiteral("Скрыть") : QStringLiteral("Показать"));
        reveal_->setToolTip(shown ? QStringLiteral("Скрыть секретный ключ")
                                  : QStringLiteral("Показать секретный ключ"));
    });
    // A revealed key is masked again whenever the codes are covered (the application left the
    // foreground), so it is not left readable on screen behind another program.
    connect(&store_, &AppStore::privacyCoveredChanged, this, [this] {
        if (reveal_ && store_.privacyCovered()) reveal_->setChecked(false);
    });
    connect(continue_, &QPushButton::clicked, this, &AccountEditor::useSetupKey);
    connect(image_, &QPushButton::clicked, this, &AccountEditor::chooseImage);
    connect(camera_, &QPushButton::clicked, this, &AccountEditor::scanCamera);
    connect(screen_, &QPushButton::clicked, this, &AccountEditor::scanScreen);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

QWidget* AccountEditor::buildDetailsScreen() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("detailsScreen"));
    logo_ = new BrandLogo(QString(), QString(), 48);
    logo_->setObjectName(QStringLiteral("issuerLogo"));
    detailsTitle_ = new QLabel;
    detailsTitle_->setObjectName(QStringLiteral("detailsTitle"));
    detailsTitle_->setProperty("screenTitle", true);
    auto* hint = new QLabel(phase_ == Phase::method
                                ? QStringLiteral("Код добавлен. Укажите, где он используется.")
                                : QStringLiteral("Укажите, где используется этот код."));
    hint->setObjectName(QStringLiteral("detailsHint"));
    hint->setProperty("secondary", true);
    hint->setWordWrap(true);
    issuer_ = field(QStringLiteral("issuerField"), QStringLiteral("Например, GitHub"));
    issuer_->setText(draft_.issuer.value_or(QString()));
    label_ = field(QStringLiteral("labelField"), QStringLiteral("Email или имя аккаунта"));
    label_->setText(draft_.label);
    detailsError_ = errorLabel(QStringLiteral("detailsError"));
    save_ = button(QStringLiteral("saveButton"), QStringLiteral("Сохранить"), "primaryButton");
    auto* cancel =
        button(QStringLiteral("cancelButton"), QStringLiteral("Отмена"), "secondaryButton");

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(logo_);
    titleRow->addWidget(detailsTitle_, 1);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addLayout(titleRow);
    column->addWidget(hint);
    column->addLayout(group(QStringLiteral("Сервис"), issuer_));
    column->addLayout(group(QStringLiteral("Аккаунт"), label_));
    column->addWidget(detailsError_);
    column->addWidget(save_);
    column->addWidget(cancel, 0, Qt::AlignHCenter);

    connect(issuer_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Blank means no issuer; anything else is kept as typed.
        draft_.issuer = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
        refresh();
    });
    connect(label_, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.label = text;
        refresh();
    });
    connect(save_, &QPushButton::clicked, this, &AccountEditor::validateAndSave);
    for (QLineEdit* name : {issuer_, label_}) {
        connect(name, &QLineEdit::returnPressed, this, &AccountEditor::validateAndSave);
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

void AccountEditor::refresh() {
    if (phase_ == Phase::method) {
        continue_->setEnabled(!working_ && AccountIntake::hasSetupKey(setupKey_->text()));
        for (QPushButton* source : {image_, camera_, screen_}) source->setEnabled(!working_);
        // Without a camera its dialog would only say so, in a large empty window.
        camera_->setEnabled(!working_ && cameraPresent_);
        camera_->setToolTip(cameraPresent_ ? QString() : QStringLiteral("Камера не найдена"));
        cameraMissing_->setVisible(!cameraPresent_);
        methodError_->setText(localError_.value_or(QString()));
        methodError_->setVisible(localError_.has_value());
        return;
    }
    detailsTitle_->setText(draft_.label.isEmpty() ? QStringLiteral("Новый код")
                                                  : QStringLiteral("Код подтверждения"));
    // Looked up by the issuer, or by the display name when there is none, as in the list.
    // The draft holds the fields as typed: spaces around a name are not part of it.
    const QString shownName = draft_.displayName().trimmed();
    logo_->setBrand(draft_.issuer.value_or(shownName).trimmed(), shownName);
    save_->setEnabled(!working_ && !draft_.label.trimmed().isEmpty());
    detailsError_->setText(localError_.value_or(QString()));
    detailsError_->setVisible(localError_.has_value());
}

void AccountEditor::showError(std::optional<QString> message) {
    localError_ = std::move(message);
    refresh();
}

void AccountEditor::setWorking(bool working) {
    working_ = working;
    refresh();
}

void AccountEditor::useSetupKey() {
    if (working_) return;
    std::optional<OTPAccount> account;
    try {
        account = AccountIntake::fromSetupKey(setupKey_->text());
    } catch (const LocalizedError& error) {
        showError(error.description());
        return;
    }
    if (!account) return;
    showError(std::nullopt);
    // Saved before it has names, so closing the dialog now loses nothing; the names come next.
    if (std::optional<OTPAccount> existing = store_.accountWithSameSecret(*account)) {
        warnDuplicate(std::move(*account), *existing, true);
        return;
    }
    commit(std::move(*account), true);
}

void AccountEditor::chooseImage() {
    if (working_ || imageDialog_) return;
    imageDialog_ = new QFileDialog(this, QStringLiteral("Выбрать изображение QR-кода"));
    imageDialog_->setObjectName(QStringLiteral("imageDialog"));
    imageDialog_->setAttribute(Qt::WA_DeleteOnClose);
    imageDialog_->setAcceptMode(QFileDialog::AcceptOpen);
    imageDialog_->setFileMode(QFileDialog::ExistingFile);
    imageDialog_->setNameFilters(imageNameFilters());
    InterfaceLocale::localize(imageDialog_);
    connect(imageDialog_, &QFileDialog::fileSelected, this, &AccountEditor::scanImage);
    imageDialog_->open();
}

void AccountEditor::scanImage(const QString& path) {
    if (working_) return;
    setWorking(true);
    deliver(this, store_.intake().fromImageFile(path), &AccountEditor::saveScanned);
}

void AccountEditor::scanPicture(const QImage& picture) {
    if (working_) return;
    setWorking(true);
    deliver(this, store_.intake().fromPicture(picture), &AccountEditor::saveScanned);
}

void AccountEditor::scanCamera() {
    if (working_ || cameraDialog_) return;
    CameraModule* camera = cameraModule();
    // Without its module this computer has no camera the program can use.
    if (!camera) {
        showError(QStringLiteral("Камера не найдена."));
        return;
    }
    // Saved once the camera dialog has closed, from the event loop, as its own step.
    cameraDialog_ = camera->createDialog(this, [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { saveScannedCode(text); }, Qt::QueuedConnection);
    });
    cameraDialog_->setAttribute(Qt::WA_DeleteOnClose);
    cameraDialog_->open();
}

void AccountEditor::scanScreen() {
    if (working_) return;
    setWorking(true);
    deliver(this, store_.intake().fromScreens(), &AccountEditor::saveFromScreens);
}

void AccountEditor::saveFromScreens(std::vector<OTPAccount> accounts) {
    // Several codes: the user picks one.
    showError(std::nullopt);
    if (accounts.size() == 1) {
        save(std::move(accounts.front()));
    } else {
        chooseAmong(std::move(accounts));
    }
}

void AccountEditor::chooseAmong(std::vector<OTPAccount> accounts) {
    chooser_ = new ScreenCodeChooser(std::move(accounts), this);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    connect(chooser_, &QDialog::accepted, this, [this] {
        if (std::optional<OTPAccount> account = chooser_->chosen()) save(std::move(*account));
    });
    chooser_->open();
}

void AccountEditor::saveScannedCode(const QString& text) {
    OTPAccount account;
    try {
        account = AccountIntake::fromLink(text);
    } catch (const LocalizedError& error) {
        showError(error.description());
        return;
    }
    saveScanned(std::move(account));
}

void AccountEditor::saveScanned(OTPAccount account) {
    showError(std::nullopt);
    save(std::move(account));
}

void AccountEditor::validateAndSave() {
    if (working_ || !save_->isEnabled()) return;
    try {
        AccountIntake::checkNames(draft_);
    } catch (const LocalizedError& error) {
        showError(error.description());
        return;
    }
    showError(std::nullopt);
    // Only the names are this dialog's: a synchronisation may have changed the rest since the
    // dialog opened (a code just added gets its service identity).
    commit(AccountIntake::named(store_.accounts(), draft_), false);
}

void AccountEditor::save(OTPAccount account) {
    if (working_) return;
    if (phase_ == Phase::method) {
        if (std::optional<OTPAccount> existing = store_.accountWithSameSecret(account)) {
            warnDuplicate(std::move(account), *existing, false);
            return;
        }
    }
    commit(std::move(account), false);
}

void AccountEditor::warnDuplicate(OTPAccount account, const OTPAccount& existing, bool nameIt) {
    if (duplicateWarning_) return;
    duplicateWarning_ =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Этот код уже добавлен"),
                        QStringLiteral("В списке уже есть код с этим секретным ключом: ") +
                            AccountTitle::of(existing) + QStringLiteral(". Добавить ещё один?"),
                        QMessageBox::NoButton, this);
    duplicateWarning_->setObjectName(QStringLiteral("duplicateWarning"));
    duplicateWarning_->setAttribute(Qt::WA_DeleteOnClose);
    // Closed by the lock screen like the other passing dialogs (ContentView::followCover).
    duplicateWarning_->setProperty("dialog", QStringLiteral("transient"));
    QPushButton* add =
        duplicateWarning_->addButton(QStringLiteral("Добавить всё равно"), QMessageBox::AcceptRole);
    add->setObjectName(QStringLiteral("addAnywayButton"));
    QPushButton* cancel =
        duplicateWarning_->addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDuplicateButton"));
    duplicateWarning_->setDefaultButton(cancel);
    duplicateWarning_->setEscapeButton(cancel);
    connect(add, &QPushButton::clicked, this, [this, account, nameIt] { commit(account, nameIt); });
    duplicateWarning_->open();
}

void AccountEditor::commit(OTPAccount account, bool nameIt) {
    // One account per dialog: a second success while the first is being saved is dropped.
    if (working_) return;
    setWorking(true);
    const QUuid id = account.id;
    whenSaved(this, store_.save(std::move(account)), id, nameIt);
}

void AccountEditor::saved(const QUuid& id, bool nameIt) {
    if (nameIt && phase_ == Phase::method) {
        for (const OTPAccount& account : store_.accounts()) {
            if (account.id == id && !account.deletedAt) {
                showDetails(account);
                return;
            }
        }
    }
    accept();
}

void AccountEditor::showDetails(const OTPAccount& account) {
    // The key leaves the dialog with the first screen.
    setupKey_->clear();
    QWidget* method = screens_->currentWidget();
    draft_ = account;
    // Built while the phase is still the first screen's, which words the hint for a new code.
    QWidget* details = buildDetailsScreen();
    phase_ = Phase::details;
    localError_.reset();
    working_ = false;
    screens_->addWidget(details);
    screens_->setCurrentWidget(details);
    screens_->removeWidget(method);
    method->hide();
    method->deleteLater();
    setupKey_ = nullptr;
    reveal_ = nullptr;
    continue_ = image_ = camera_ = screen_ = nullptr;
    cameraMissing_ = methodError_ = nullptr;
    setAcceptDrops(false);
    setWindowTitle(QStringLiteral("Код подтверждения"));
    refresh();
    issuer_->setFocus();
    // The dialog shrinks to the names at once: laid out anew now (the sizes of the first screen
    // would otherwise be kept until the next turn of the event loop) and measured at its own
    // width, where adjustSize() would ask the wrapped hint for its height at a narrower one.
    details->layout()->activate();
    screens_->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                  : sizeHint().height());
}

bool AccountEditor::pastePicture() {
    if (phase_ != Phase::method || working_) return false;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return false;
    if (mime->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(mime->imageData());
        if (!picture.isNull()) {
            scanPicture(picture);
            return true;
        }
    }
    if (std::optional<QString> path = localFile(mime)) {
        scanImage(*path);
        return true;
    }
    return false;
}

bool AccountEditor::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+V in the key field pastes a picture when the clipboard holds one, text otherwise.
    if (watched == setupKey_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && pastePicture()) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AccountEditor::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && pastePicture()) return;
    // Return belongs to the field it was typed in (the key, a name), which has acted on it.
    // Passed on, QDialog would press the default button of any dialog this dialog has open: the
    // duplicate warning's "Отмена", the moment the key's Return opened it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
}

void AccountEditor::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (phase_ == Phase::method && !working_ && (mime->hasImage() || localFile(mime))) {
        event->acceptProposedAction();
    }
}

void AccountEditor::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (phase_ != Phase::method || working_) return;
    if (mime->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(mime->imageData());
        if (!picture.isNull()) {
            event->acceptProposedAction();
            scanPicture(picture);
            return;
        }
    }
    if (std::optional<QString> path = localFile(mime)) {
        event->acceptProposedAction();
        scanImage(*path);
    }
}

}  // namespace kestrova
