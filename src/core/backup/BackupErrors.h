#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova {

// Why a backup could not be written or read. A wrong password and a damaged file cannot be told
// apart, so both are invalidData.
class BackupError : public LocalizedError {
public:
    enum class Code { weakPassword, invalidFormat, invalidData };

    explicit BackupError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const override;
    bool operator==(const BackupError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

// A document whose contents are not a regular file of UTF-8 text.
class CorruptFileError : public LocalizedError {
public:
    QString description() const override;
    bool operator==(const CorruptFileError&) const { return true; }
};

}  // namespace kestrova
