#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace kestrova {

// The owner-authentication facility behind the fingerprint unlock.
class BiometricAuthenticator {
public:
    virtual ~BiometricAuthenticator() = default;
    // False when there is no usable reader or no enrolled finger; may block for a bounded time.
    virtual bool isAvailable() = 0;
    // True on a match; throws BiometricError for a no-match, a cancel, the PIN fallback or a
    // device failure.
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
    // The user chose the PIN instead: the open check ends with BiometricError::fallback. Nothing
    // happens when no check is open.
    virtual void cancel() = 0;
};

}  // namespace kestrova
