#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/otp/OTPAccount.h"

class QFileDialog;
class QLabel;
class QMessageBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kestrova {

class AppStore;
class BrandLogo;
class ScreenCodeChooser;

// The dialog that adds a code or renames one. A new code comes from a typed setup key, a QR code
// in a picture (chosen in the open dialog, dropped on the dialog or pasted), the camera or the
// screens; each is saved at once, after a warning when the list already has its key. A code from
// a link carries its names and closes the dialog; a typed key has none, so the dialog goes on to
// the names of the code it saved (closing it then keeps the code as it was saved). An existing
// code only has its issuer and account name edited.
class AccountEditor : public QDialog {
    Q_OBJECT

public:
    enum class Phase { method, details };
    // Whether the computer may have a camera; the real one looks for a video device.
    using CameraProbe = std::function<bool()>;

    // No account: the first screen, for a new code. An account: its details.
    AccountEditor(AppStore& store, std::optional<OTPAccount> account, QWidget* parent = nullptr);
    ~AccountEditor() override;

    Phase phase() const { return phase_; }
    const OTPAccount& draft() const { return draft_; }
    // The message under the controls, when there is one.
    const std::optional<QString>& localError() const { return localError_; }
    // A scan or a save is under way; the controls are off meanwhile.
    bool isWorking() const { return working_; }

    // The actions of the two screens.
    void useSetupKey();
    void chooseImage();
    void scanImage(const QString& path);
    void scanPicture(const QImage& picture);
    void scanCamera();
    void scanScreen();
    void saveScannedCode(const QString& text);
    void validateAndSave();

    // Asks `probe` now and from then on whether the camera button is offered.
    void setCameraProbe(CameraProbe probe);

    // The dialogs and dialogs this one has open, if any.
    QFileDialog* imageDialog() const;
    QDialog* cameraDialog() const;
    ScreenCodeChooser* codeChooser() const;
    // The warning that the list already has the key of the code being added, while it is up.
    QMessageBox* duplicateWarning() const;

    // Saves `account` (a new one after the duplicate check) and closes once the store has it,
    // or, for a typed key, goes on to its names (used by the tasks of this dialog).
    void save(OTPAccount account);
    // The store has the account with this id: the dialog closes, or shows the account's names.
    void saved(const QUuid& id, bool nameIt);
    void showError(std::optional<QString> message);
    void setWorking(bool working);
    void chooseAmong(std::vector<OTPAccount> accounts);
    void saveScanned(OTPAccount account);
    void saveFromScreens(std::vector<OTPAccount> accounts);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* buildMethodScreen();
    QWidget* buildDetailsScreen();
    void refresh();
    // Ctrl+V on the first screen with a picture or an image file on the clipboard.
    bool pastePicture();
    // Asks whether to add `account` although `existing` has its key.
    void warnDuplicate(OTPAccount account, const OTPAccount& existing, bool nameIt);
    // Hands `account` to the store; `nameIt`: the dialog goes on to its names afterwards.
    void commit(OTPAccount account, bool nameIt);
    // From the first screen to the names of the saved account `account`.
    void showDetails(const OTPAccount& account);

    AppStore& store_;
    OTPAccount draft_;
    Phase phase_;
    std::optional<QString> localError_;
    bool working_ = false;
    bool cameraPresent_ = true;

    QStackedWidget* screens_;
    QLineEdit* setupKey_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* image_ = nullptr;
    QPushButton* camera_ = nullptr;
    QLabel* cameraMissing_ = nullptr;
    QPushButton* screen_ = nullptr;
    QLabel* detailsTitle_ = nullptr;
    BrandLogo* logo_ = nullptr;
    QLineEdit* issuer_ = nullptr;
    QLineEdit* label_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* methodError_ = nullptr;
    QLabel* detailsError_ = nullptr;
    QPointer<QFileDialog> imageDialog_;
    QPointer<QDialog> cameraDialog_;
    QPointer<ScreenCodeChooser> chooser_;
    QPointer<QMessageBox> duplicateWarning_;
};

}  // namespace kestrova
