#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova {

// No QR code holding an otpauth link was found: in a picture (notFound), or on the screens
// (notFoundOnScreen), which the user never saw as a picture.
class QRScanError : public LocalizedError {
public:
    enum class Code { notFound, notFoundOnScreen };

    explicit QRScanError(Code code = Code::notFound) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const QRScanError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// A picture that could not be read: not an image at all, a damaged one, or one too large to
// hold in memory even scaled down.
class ImageReadError : public LocalizedError {
public:
    enum class Code { unsupportedFormat, unreadable, tooLarge };

    explicit ImageReadError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const ImageReadError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// The QR module (QRDecoder.h) is missing or does not load: the installation is incomplete, and no
// picture or camera can be scanned.
class QRDecoderMissingError : public LocalizedError {
public:
    QString description() const override;
};

}  // namespace kestrova
