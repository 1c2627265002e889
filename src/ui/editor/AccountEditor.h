#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "otp/OTPAccount.h"

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kestrova {

class AppStore;
class MacBrandLogo;
class QRImageScanner;
class ScreenCodeChooser;

// The sheet that adds a code or renames one. A new code comes from a typed setup key, a QR code
// in a picture (chosen in the open dialog, dropped on the sheet or pasted), the camera or the
// screens; each is saved at once. An existing code only has its issuer and account name edited.
// Every success hands one account to AppStore::save and closes the sheet.
class AccountEditor : public QDialog {
    Q_OBJECT

public:
    enum class Phase { method, details };
    // Pictures of the screens; the real one grabs them, tests hand in their own.
    using ScreenGrabber = std::function<QCoro::Task<std::vector<QImage>>()>;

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

    void setScreenGrabber(ScreenGrabber grabber) { grabScreens_ = std::move(grabber); }

    // The sheets and dialogs this one has open, if any.
    QFileDialog* imageDialog() const;
    QDialog* cameraSheet() const;
    ScreenCodeChooser* codeChooser() const;

    // Saves `account` and closes once the store has it (used by the tasks of this sheet).
    void save(OTPAccount account);
    void showError(std::optional<QString> message);
    void setWorking(bool working);
    void chooseAmong(std::vector<OTPAccount> accounts);
    void screenCodesRead(const QStringList& texts);
    void screensGrabbed(std::vector<QImage> pictures);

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

    AppStore& store_;
    OTPAccount draft_;
    Phase phase_;
    std::optional<QString> localError_;
    bool working_ = false;
    std::shared_ptr<QRImageScanner> scanner_;
    ScreenGrabber grabScreens_;

    QStackedWidget* screens_;
    QLineEdit* setupKey_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QPushButton* continue_ = nullptr;
    QPushButton* image_ = nullptr;
    QPushButton* camera_ = nullptr;
    QPushButton* screen_ = nullptr;
    QLabel* detailsTitle_ = nullptr;
    MacBrandLogo* logo_ = nullptr;
    QLineEdit* issuer_ = nullptr;
    QLineEdit* label_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* methodError_ = nullptr;
    QLabel* detailsError_ = nullptr;
    QPointer<QFileDialog> imageDialog_;
    QPointer<QDialog> cameraSheet_;
    QPointer<ScreenCodeChooser> chooser_;
};

}  // namespace kestrova
