#pragma once

#include <QString>

namespace kestrova {

// The service's profile of the signed-in user. hasPassword is false for an account that has
// no password yet (signed up by e-mail code): the password screen then offers to set one.
struct AccountProfile {
    QString email;
    bool hasPassword = false;

    bool operator==(const AccountProfile&) const = default;
};

}  // namespace kestrova
