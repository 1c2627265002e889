#pragma once

#include "LocalizedError.h"

namespace kestrova {

// Why an otpauth link could not become an account.
class OTPAuthError : public LocalizedError {
public:
    enum class Code {
        malformedURI,
        unsupportedType,
        missingSecret,
        missingLabel,
        invalidAlgorithm
    };

    explicit OTPAuthError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const OTPAuthError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

}  // namespace kestrova
