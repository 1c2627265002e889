#pragma once

#include "LocalizedError.h"

namespace kestrova {

class TOTPError : public LocalizedError {
public:
    // invalidTime: an instant before 1970, which has no counter.
    enum class Code { invalidDigits, invalidPeriod, invalidTime };

    explicit TOTPError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const TOTPError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

}  // namespace kestrova
