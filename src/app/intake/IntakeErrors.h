#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova {

// What the user handed over makes no account: a code without an account name, or a scan of the
// screens that got no picture of them.
class AccountIntakeError : public LocalizedError {
public:
    enum class Code { labelMissing, noScreenPicture };

    explicit AccountIntakeError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const AccountIntakeError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

}  // namespace kestrova
