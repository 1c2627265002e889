#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "backup/BackupDocument.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestrova {

class AppStore;

// The "Резервная копия" block of the settings: the backup password, the export through the save
// panel and the import through the open panel. The store does the work (the key derivation
// away from the main thread); both buttons are off while an export or import runs, and every
// failure shows in the window's alert.
class BackupSettingsSection : public QWidget {
    Q_OBJECT

public:
    // The file panels, each answering a path or none when cancelled. The real ones are the
    // desktop's panels (FilePanels); tests answer for the user.
    using SavePanel = std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)>;
    using OpenPanel = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit BackupSettingsSection(AppStore& store, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    void setSavePanel(SavePanel panel) { savePanel_ = std::move(panel); }
    void setOpenPanel(OpenPanel panel) { openPanel_ = std::move(panel); }

    // The two buttons' actions.
    QCoro::Task<> exportBackup();
    QCoro::Task<> importBackup();

private:
    void setBusy(bool busy);
    void refresh();

    AppStore& store_;
    QLineEdit* password_;
    QToolButton* reveal_;
    QPushButton* export_;
    QPushButton* import_;
    SavePanel savePanel_;
    OpenPanel openPanel_;
    // The backup text between the export and the save panel's answer.
    BackupDocument exportDocument_;
    bool busy_ = false;
};

}  // namespace kestrova
