#pragma once

#include <QDateTime>

#include "otp/OTPAccount.h"
#include "otp/OTPConflictSnapshot.h"

namespace kestrova {

// The two ways the user settles an account edited here and on another device before either edit
// reached the other: the whole account is kept or replaced, never merged field by field.
namespace SyncConflictResolver {

// A copy queued for re-upload as an update, its version above anything either side has seen.
OTPAccount keepingLocal(const OTPAccount& account);

// A copy that carries the service's version, taken from it at `now`. A snapshot without a
// secret keeps the local one; position, favourite mark and ids stay the account's.
OTPAccount acceptingRemote(const OTPConflictSnapshot& remote, const OTPAccount& account,
                           const QDateTime& now);

}  // namespace SyncConflictResolver
}  // namespace kestrova
