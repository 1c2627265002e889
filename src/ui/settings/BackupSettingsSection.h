#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "core/backup/BackupDocument.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrova {

class AppStore;

// The "Резервная копия" block of the settings: the backup password, the export through the save
// file dialog and the import through the open dialog. The store does the work (the key derivation
// away from the main thread); both buttons are off while an export or import runs, every failure
// shows in the window's alert, and a success is told quietly in a line beneath the buttons.
class BackupSettingsSection : public QWidget {
    Q_OBJECT

public:
    // The file dialogs, each answering a path or none when cancelled. The real ones are the
    // desktop's file dialogs (FileDialogs); tests answer for the user.
    using SaveDialog = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;
    using OpenDialog = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit BackupSettingsSection(AppStore& store, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    // What the last export or import did; empty after a failure or before the first.
    QString status() const;
    void setSaveDialog(SaveDialog dialog) { saveDialog_ = std::move(dialog); }
    void setOpenDialog(OpenDialog dialog) { openDialog_ = std::move(dialog); }

    // The two buttons' actions.
    QCoro::Task<> exportBackup();
    QCoro::Task<> importBackup();

private:
    void setBusy(bool busy);
    void refresh();
    void setStatus(const QString& text);

    AppStore& store_;
    QLineEdit* password_;
    QToolButton* reveal_;
    QPushButton* export_;
    QPushButton* import_;
    QLabel* status_;
    SaveDialog saveDialog_;
    OpenDialog openDialog_;
    // The backup text between the export and the save dialog's answer.
    BackupDocument exportDocument_;
    bool busy_ = false;
};

}  // namespace kestrova
