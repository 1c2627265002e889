#pragma once

#include "LocalizedError.h"

namespace kestrova {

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
