#pragma once

#include <QtGlobal>

#include "LocalizedError.h"

namespace kestrova {

// A failure of the local secure storage: the keychain container and the encrypted vault.
class SecureStoreError : public LocalizedError {
public:
    enum class Code {
        keychain,           // the keychain answered with a status other than success
        invalidCiphertext,  // the sealed vault could not be formed
        missingMasterKey,   // a vault file exists but the keychain holds no key for it
    };

    static SecureStoreError keychain(qint32 status) { return {Code::keychain, status}; }
    static SecureStoreError invalidCiphertext() { return {Code::invalidCiphertext, 0}; }
    static SecureStoreError missingMasterKey() { return {Code::missingMasterKey, 0}; }

    Code code() const { return code_; }
    // The keychain status of a `keychain` error; 0 for the other cases.
    qint32 status() const { return status_; }
    QString description() const override;
    bool operator==(const SecureStoreError& other) const {
        return code_ == other.code_ && status_ == other.status_;
    }

private:
    SecureStoreError(Code code, qint32 status) : code_(code), status_(status) {}
    Code code_;
    qint32 status_;
};

}  // namespace kestrova
