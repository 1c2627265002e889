#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "backup/BackupDocument.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrova {

class AppStore;

// The "Резервная копия" block of the settings: the backup password, the export through the save
// panel and the import through the open panel. The store does the work (the key derivation
// away from the main thread); both buttons are off while an export or import runs, every failure
// shows in the window's alert, and a success is told quietly in a line beneath the buttons.
class BackupSettingsSection : public QWidget {
    Q_OBJECT

public:
    // The file panels, each answering a path or none when cancelled. The real ones are the
    // desktop's panels (FilePanels); tests answer for the user.
    using SavePanel = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;
    using OpenPanel = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit BackupSettingsSection(AppStore& store, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    // What the last export or import did; empty after a failure or before the first.
    QString status() const;
    void setSavePanel(SavePanel panel) { savePanel_ = std::move(panel); }
    void setOpenPanel(OpenPanel panel) { openPanel_ = std::move(panel); }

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
    SavePanel savePanel_;
    OpenPanel openPanel_;
    // The backup text between the export and the save panel's answer.
    BackupDocument exportDocument_;
    bool busy_ = false;
};

}  // namespace kestrova
