#include "FileDialogs.h"

#include <QFileDialog>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include "ui/shell/InterfaceLocale.h"

namespace kestrova::FileDialogs {
namespace {

QFileDialog* makeDialog(QWidget* parent, const QString& title, QFileDialog::AcceptMode mode) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(mode == QFileDialog::AcceptSave ? QStringLiteral("saveBackupDialog")
                                                          : QStringLiteral("openBackupDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                        : QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters(
        {QStringLiteral("text/plain"), QStringLiteral("application/octet-stream")});
    // Closed, not hidden, behind the lock screen (ContentView::followCover): the flow that
    // awaits it then ends as cancelled.
    dialog->setProperty("dialog", QStringLiteral("transient"));
    InterfaceLocale::localize(dialog);
    return dialog;
}

// The file dialog's answer once it is closed. A file dialog destroyed with its parent while open
// never answers; the flow that awaits it belongs to that parent and is gone with it.
QCoro::Task<std::optional<QString>> answer(QFileDialog* dialog) {
    const QPointer<QFileDialog> alive(dialog);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (!alive) co_return std::nullopt;
    // Deleted here rather than on close, so the answer is read from a file dialog that still
    // exists.
    dialog->deleteLater();
    const QStringList files = dialog->selectedFiles();
    if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files.constFirst();
}

}  // namespace

QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget* parent, QString title,
                                                   QString suggestedName) {
    QFileDialog* dialog = makeDialog(parent, title, QFileDialog::AcceptSave);
    // No default suffix: the file written is exactly the one the file dialog confirmed.
    dialog->selectFile(suggestedName);
    return answer(dialog);
}

QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget* parent, QString title) {
    return answer(makeDialog(parent, title, QFileDialog::AcceptOpen));
}

}  // namespace kestrova::FileDialogs
