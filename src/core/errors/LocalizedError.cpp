/*
 * what() re-encodes description() into the mutable cache on every call, and returns a fixed
 * literal if that throws, since what() is noexcept.
 */
#include "LocalizedError.h"

namespace kestrova {

const char* LocalizedError::what() const noexcept {
    try {
        whatCache_ = description().toUtf8();
    } catch (...) {
        return "error";
    }
    return whatCache_.constData();
}

}  // namespace kestrova
