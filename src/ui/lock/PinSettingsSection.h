#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrova {

class AppStore;
class PINDialog;

// The "Блокировка приложения" block of the security settings: set up the PIN, or with one
// switch the fingerprint, change the PIN or remove it. The fingerprint switch is off, with the
// reason beneath it, on a computer without a usable fingerprint reader.
class PinSettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit PinSettingsSection(AppStore& store, QWidget* parent = nullptr);

    // The dialog the last button opened, while it is open.
    PINDialog* openDialog() const { return dialog_; }

private:
    void refresh();
    void openPINDialog(bool disabling);

    AppStore& store_;
    QPushButton* setUp_;
    QLabel* note_;
    QCheckBox* biometrics_;
    QLabel* biometricsMissing_;
    QPushButton* change_;
    QPushButton* disable_;
    // Cleared by Qt when the dialog goes, also while this section is itself being destroyed
    // (a destroyed() handler would then run on a half-destroyed section).
    QPointer<PINDialog> dialog_;
};

}  // namespace kestrova
