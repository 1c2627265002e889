#pragma once

#include <gtest/gtest.h>

#include "crypto/ShaExtensions.h"

namespace kestrova::crypto::test {

// Runs `body` on every implementation of the hot HMAC and PBKDF2 loops this CPU can run: the SHA
// extension paths where it has them, and always the portable block-function paths.
template <class Body>
void forEachShaPath(Body body) {
    struct Restore {
        ~Restore() { detail::setShaExtensionsAllowed(true); }
    } restore;
    detail::setShaExtensionsAllowed(true);
    if (detail::shaExtensionsEnabled()) {
        SCOPED_TRACE("SHA extensions");
        body();
    } else {
        std::printf("This CPU has no SHA extensions: only the portable paths are tested.\n");
    }
    detail::setShaExtensionsAllowed(false);
    SCOPED_TRACE("block functions");
    body();
}

}  // namespace kestrova::crypto::test
