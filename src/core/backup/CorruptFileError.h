#pragma once

#include "LocalizedError.h"

namespace kestrova {

// A document whose contents are not a regular file of UTF-8 text.
class CorruptFileError : public LocalizedError {
public:
    QString description() const override;
    bool operator==(const CorruptFileError&) const { return true; }
};

}  // namespace kestrova
