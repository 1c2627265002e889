#pragma once

#include <QtGlobal>

#include "errors/LocalizedError.h"

namespace kestrova {

// A failure of the local secure storage: the keychain container and the encrypted vault.
class SecureStoreError : public LocalizedError {
public:
    enum class Code {
        keychain,           // the keychain answered with a status other than success
        invalidCiphertext,  // the sealed vault could not be formed
        missingMasterKey,   // a vault file exists but the keychain holds no key for it
        vaultInUse,         // another store, in this process or another, holds the vault
    };

    static SecureStoreError keychain(qint32 status) { return {Code::keychain, status}; }
    static SecureStoreError invalidCiphertext() { return {Code::invalidCiphertext, 0}; }
    static SecureStoreError missingMasterKey() { return {Code::missingMasterKey, 0}; }
    static SecureStoreError vaultInUse() { return {Code::vaultInUse, 0}; }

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

// A refusal of the local lock: a PIN too weak to set, a wrong PIN, or no fingerprint reader.
class LocalLockError : public LocalizedError {
public:
    enum class Code { weakPIN, invalidPIN, biometricsUnavailable };

    explicit LocalLockError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const LocalLockError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// The answer of a fingerprint check that did not end in a match.
class BiometricError : public LocalizedError {
public:
    enum class Code {
        failed,     // the finger did not match
        cancelled,  // the check was cancelled or ran out of time
        fallback,   // the user chose to enter the PIN instead
        device,     // the reader failed or went away
    };

    explicit BiometricError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const BiometricError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

}  // namespace kestrova
