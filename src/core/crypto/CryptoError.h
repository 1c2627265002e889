#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova::crypto {

// A failure of the cryptographic layer (libgcrypt and OpenSSL underneath).
class CryptoError : public LocalizedError {
public:
    enum class Code {
        authenticationFailed,  // the GCM tag did not match: wrong key or altered data
        dataTooShort,          // fewer bytes than a nonce and a tag
        invalidKey,            // a key of the wrong length
        operationFailed,       // the library refused an operation (allocation, random source …)
    };

    explicit CryptoError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const CryptoError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

}  // namespace kestrova::crypto
