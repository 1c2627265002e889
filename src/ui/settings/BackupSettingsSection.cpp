/*
 * Exports and imports a password-protected backup. Export asks the store for the backup text, asks
 * saveDialog_ for a path, and then has the store write the file. Import asks openDialog_ for a
 * path, then has the store read that file with the typed password. Both are coroutines that set
 * busy_ around each store step, and refresh disables both buttons while busy_ is set. A finished
 * step reports in the status label; a failed one leaves the status cleared.
 */
#include "BackupSettingsSection.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/AppStore.h"
#include "app/Plural.h"
#include "ui/settings/FileDialogs.h"

namespace kestrova {
namespace {

// Counted as typed, like the store's rule for a backup password.
constexpr int minimumPasswordLength = 8;

}  // namespace

BackupSettingsSection::BackupSettingsSection(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      password_(new QLineEdit),
      reveal_(new QToolButton),
      export_(new QPushButton(QStringLiteral("Экспортировать…"))),
      import_(new QPushButton(QStringLiteral("Импортировать…"))),
      status_(new QLabel) {
    setObjectName(QStringLiteral("backupSettings"));
    password_->setObjectName(QStringLiteral("backupPasswordField"));
    password_->setPlaceholderText(QStringLiteral("Пароль резервной копии (минимум 8 символов)"));
    password_->setEchoMode(QLineEdit::Password);
    reveal_->setObjectName(QStringLiteral("revealBackupPasswordButton"));
    reveal_->setCheckable(true);
    reveal_->setAutoRaise(true);
    reveal_->setFixedSize(20, 20);
    export_->setObjectName(QStringLiteral("exportBackupButton"));
    import_->setObjectName(QStringLiteral("importBackupButton"));
    for (QPushButton* button : {export_, import_}) button->setProperty("secondaryButton", true);
    status_->setObjectName(QStringLiteral("backupStatus"));
    status_->setProperty("secondary", true);
    status_->setWordWrap(true);
    // As plain text, a file path with markup-like characters is shown exactly as it is.
    status_->setTextFormat(Qt::PlainText);
    // The status can be selected with the mouse, for example to copy the file path.
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label stays hidden until setStatus receives non-empty text.
    status_->hide();

    auto* title = new QLabel(QStringLiteral("Резервная копия"));
    title->setProperty("brandTitle", true);
    auto* field = new QHBoxLayout;
    field->addWidget(password_, 1);
    field->addWidget(reveal_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(export_);
    buttons->addWidget(import_);
    buttons->addStretch(1);
    auto* note = new QLabel(QStringLiteral(
        "Формат совместим с Android: PBKDF2-SHA256, 180 000 итераций, AES-256-GCM."));
    note->setProperty("secondary", true);
    note->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(title);
    column->addLayout(field);
    column->addLayout(buttons);
    column->addWidget(status_);
    column->addWidget(note);
    column->addStretch(1);

    // The file choosers are stored as callables, and the coroutines await copies of them.
    saveDialog_ = [this](QString suggestedName) {
        return FileDialogs::chooseSaveFile(this, QStringLiteral("Экспортировать…"),
                                           std::move(suggestedName));
    };
    openDialog_ = [this] {
        return FileDialogs::chooseOpenFile(this, QStringLiteral("Импортировать…"));
    };

    connect(password_, &QLineEdit::textChanged, this, &BackupSettingsSection::refresh);
    connect(reveal_, &QToolButton::toggled, this, &BackupSettingsSection::refresh);
    connect(export_, &QPushButton::clicked, this, [this] { exportBackup(); });
    connect(import_, &QPushButton::clicked, this, [this] { importBackup(); });
    refresh();
}

QString BackupSettingsSection::status() const {
    return status_->text();
}

void BackupSettingsSection::setStatus(const QString& text) {
    status_->setText(text);
    // Empty text hides the label, so it leaves no blank gap in the column.
    status_->setVisible(!text.isEmpty());
}

void BackupSettingsSection::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

void BackupSettingsSection::refresh() {
    const bool revealed = reveal_->isChecked();
    // The reveal toggle switches between plain and masked echo and updates the button's symbol and
    // tooltip.
    password_->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    reveal_->setText(revealed ? QStringLiteral("◡") : QStringLiteral("◉"));
    const QString hint =
        revealed ? QStringLiteral("Скрыть пароль") : QStringLiteral("Показать пароль");
    reveal_->setToolTip(hint);
    reveal_->setAccessibleName(hint);
    // Export needs at least 8 characters, while import needs only a non-empty password; for
    // example, 7 characters enable import only.
    export_->setEnabled(!busy_ && password_->text().size() >= minimumPasswordLength);
    import_->setEnabled(!busy_ && !password_->text().isEmpty());
}

// The section may go (the settings closed) while the store works or a file dialog is open: after
// every await, nothing of it is touched unless it is still there.

QCoro::Task<> BackupSettingsSection::exportBackup() {
    // busy_ also stops a second export or import from starting while a step is running.
    if (busy_) co_return;
    // self turns null if the section is destroyed, and it is checked after every await.
    const QPointer<BackupSettingsSection> self(this);
    // The store is reached through a local reference, so calls made after an await do not read a
    // member of this object.
    AppStore& store = store_;
    setBusy(true);
    setStatus(QString());
    // The codes the text is made of: exportBackup takes the list as it is at this call.
    const int count = store.backupAccountCount();
    // The password is read now, before the await.
    std::optional<QString> text = co_await store.exportBackup(password_->text());
    if (!self) co_return;
    setBusy(false);
    // No text means the store failed; busy_ is already cleared and the status stays empty.
    if (!text) co_return;
    // The text is held in exportDocument_ while the save dialog is open.
    exportDocument_.text = std::move(*text);

    // The copy lives in the coroutine frame, not in a member that would go away with the section.
    const SaveDialog ask = saveDialog_;
    const std::optional<QString> path = co_await ask(BackupDocument::defaultFileName());
    if (!self) co_return;
    // Cancelled: nothing is written anywhere.
    if (!path) {
        // Resetting exportDocument_ drops the backup text held since the export step.
        exportDocument_ = {};
        co_return;
    }
    setBusy(true);
    // std::exchange moves the document out and leaves the member empty, so the text is not kept
    // while the file is saved.
    BackupDocument document = std::exchange(exportDocument_, BackupDocument());
    const bool written = co_await store.saveBackup(std::move(document), *path);
    if (!self) co_return;
    setBusy(false);
    if (written) {
        // count was taken before the export, so the message describes the list as it was exported.
        setStatus(QStringLiteral("Экспорт завершён: %1 в файле %2.")
                      .arg(Plural::codes(count), QDir::toNativeSeparators(*path)));
    }
}

QCoro::Task<> BackupSettingsSection::importBackup() {
    if (busy_) co_return;
    const QPointer<BackupSettingsSection> self(this);
    AppStore& store = store_;
    const OpenDialog ask = openDialog_;
    const std::optional<QString> path = co_await ask();
    // If the dialog is cancelled or the section is gone, nothing changes: busy_ was never set and
    // the old status stays.
    if (!self || !path) co_return;
    setBusy(true);
    setStatus(QString());
    const std::optional<BackupImportSummary> summary =
        co_await store.importBackup(*path, password_->text());
    if (!self) co_return;
    setBusy(false);
    if (!summary) co_return;
    QString text =
        QStringLiteral("Импорт завершён. Добавлено: %1.").arg(Plural::codes(summary->added));
    // The second sentence is added only when some codes were already present; for example, 3 added
    // and 0 present gives the first sentence alone.
    if (summary->alreadyPresent > 0) {
        text +=
            QStringLiteral(" Уже были в списке: %1.").arg(Plural::codes(summary->alreadyPresent));
    }
    setStatus(text);
}

}  // namespace kestrova
