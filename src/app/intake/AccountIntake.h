#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/otp/OTPAccount.h"

namespace kestrova {

class QRImageScanner;

// Turns what the user hands over into accounts to add: a typed setup key, an otpauth link (read
// from a QR code in an image file, a pasted or dropped picture, the camera or the screens), and
// checks the names given to one. Every refusal is a LocalizedError whose description says why;
// nothing here saves anything.
class AccountIntake {
public:
    // Pictures of the screens; the real one grabs them, tests hand in their own.
    using ScreenGrabber = std::function<QCoro::Task<std::vector<QImage>>()>;

    AccountIntake();
    ~AccountIntake();
    AccountIntake(const AccountIntake&) = delete;
    AccountIntake& operator=(const AccountIntake&) = delete;

    void setScreenGrabber(ScreenGrabber grabber);

    // Whether anything but separators was typed as a key.
    static bool hasSetupKey(const QString& typed);
    // A new account for a typed key, under the label "Новый код" until the user names it. None
    // when nothing but separators was typed; throws Base32Error for a key that does not decode.
    static std::optional<OTPAccount> fromSetupKey(const QString& typed);
    // The account an otpauth link describes; throws the parser's error for any other text.
    static OTPAccount fromLink(const QString& text);

    // The account of the first otpauth link among the QR codes of an image file or a picture.
    // Throws QRScanError when there is none, and ImageReadError, FileError or
    // QRDecoderMissingError when the picture cannot be read.
    QCoro::Task<OTPAccount> fromImageFile(QString path);
    QCoro::Task<OTPAccount> fromPicture(QImage picture);
    // Every account the QR codes on the screens describe, in order; at least one. Throws
    // AccountIntakeError when no picture of the screens could be had, QRScanError when none
    // shows an otpauth link, and the first link's own error when no link makes an account.
    QCoro::Task<std::vector<OTPAccount>> fromScreens();

    // What the user reads when a scan failed: a LocalizedError's own text, and for anything
    // else that of a picture that could not be read.
    static QString failureText(const std::exception& error);

    // Checks the names the user gave `draft`: throws when the label is blank, or when the key
    // does not decode.
    static void checkNames(const OTPAccount& draft);
    // The account with the names of `draft` and everything else as the list holds it now (a
    // synchronisation may have changed it since it was opened); `draft` itself when the list
    // no longer has it.
    static OTPAccount named(const std::vector<OTPAccount>& accounts, const OTPAccount& draft);

private:
    std::shared_ptr<QRImageScanner> scanner_;
    ScreenGrabber grabScreens_;
};

}  // namespace kestrova
