#pragma once

#include "LocalizedError.h"

namespace kestrova {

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

}  // namespace kestrova
