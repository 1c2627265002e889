#pragma once

#include <QDialog>

class QPushButton;

namespace kestrova {

class AppStore;
class RevealingSecureField;

// Deletes the cloud account for good, after the user enters its password; this computer's
// vault is emptied with it.
class DeleteAccountView : public QDialog {
    Q_OBJECT

public:
    explicit DeleteAccountView(AppStore& store, QWidget* parent = nullptr);
    ~DeleteAccountView() override;

    bool isWorking() const { return working_; }
    void submit();
    void callEnded(bool succeeded);

    void done(int result) override;

private:
    void refresh();

    AppStore& store_;
    bool working_ = false;
    RevealingSecureField* password_;
    QPushButton* delete_;
};

}  // namespace kestrova
