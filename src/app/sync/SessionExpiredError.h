#pragma once

#include <exception>

namespace kestrova {

// The refresh token was refused and the user has been signed out on this computer. It has no
// text of its own: a synchronisation ends silently on it, and any other operation shows the
// generic "the operation failed".
class SessionExpiredError : public std::exception {
public:
    const char* what() const noexcept override { return "session expired"; }
};

}  // namespace kestrova
