#pragma once

#include <QString>

#include <utility>

#include "core/errors/LocalizedError.h"
#include "core/storage/KeychainBackend.h"

namespace kestrova {

// A failure of the local secure storage: the keychain container and the encrypted vault.
class SecureStoreError : public LocalizedError {
public:
    enum class Code {
        keychain,           // the keychain failed or did not answer as expected
        invalidCiphertext,  // the sealed vault could not be formed
        missingMasterKey,   // a vault file exists but the keychain holds no key for it
        vaultInUse,         // another store, in this process or another, holds the vault
    };

    static SecureStoreError keychain(KeychainResult failure) {
        return {Code::keychain, std::move(failure)};
    }
    static SecureStoreError invalidCiphertext() { return {Code::invalidCiphertext, {}}; }
    static SecureStoreError missingMasterKey() { return {Code::missingMasterKey, {}}; }
    static SecureStoreError vaultInUse() { return {Code::vaultInUse, {}}; }

    Code code() const { return code_; }
    // What the keychain answered, for a `keychain` error.
    const KeychainResult& keychainFailure() const { return keychain_; }
    QString description() const override;
    bool operator==(const SecureStoreError& other) const {
        return code_ == other.code_ && keychain_.status == other.keychain_.status &&
               keychain_.detail == other.keychain_.detail;
    }

private:
    SecureStoreError(Code code, KeychainResult keychain)
        : code_(code), keychain_(std::move(keychain)) {}
    Code code_;
    KeychainResult keychain_;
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
