#pragma once

#include <QDialog>

class QLabel;

namespace kestrova {

class AppStore;

// The window's prompt while a fingerprint check is open: the reader has no screen of its own, so
// the window says why it asks and offers the PIN instead. It follows the store's
// biometricPrompt; "Использовать PIN" (and Escape, or closing it) cancels the check.
class FingerprintPrompt : public QDialog {
    Q_OBJECT

public:
    explicit FingerprintPrompt(AppStore& store, QWidget* parent = nullptr);

    void reject() override;

private:
    void follow();

    AppStore& store_;
    QLabel* reason_;
};

}  // namespace kestrova
