#pragma once

#include <QDialog>

namespace kestrova {

class AppStore;
class SettingsView;

// A window showing the settings: the dialog of the main window (window-modal, open while the
// store's presentSettings is set) or the settings window of the menu command (modeless). Both
// hold their own SettingsView on the one store; the backup password goes with the window.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    enum class Kind { dialog, window };

    SettingsDialog(AppStore& store, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    SettingsView* view() const { return view_; }

private:
    Kind kind_;
    SettingsView* view_;
};

}  // namespace kestrova
