#pragma once

#include <QDBusConnection>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

#include "core/storage/BiometricAuthenticator.h"

namespace kestrova {

class FprintdStatusListener;

// The fingerprint check through fprintd on the system bus: the default reader, the current
// user's enrolled fingers; claim, verify any finger, release.
//
// No system bus, no fprintd, no reader or no enrolled finger → not available, decided within
// `callTimeout` per bus call, never a hang. A match → true; a no-match → BiometricError::failed;
// no answer within `verifyTimeout` → cancelled; a reader failure → device.
class FprintdAuthenticator : public BiometricAuthenticator {
public:
    explicit FprintdAuthenticator(
        std::chrono::milliseconds callTimeout = std::chrono::seconds(3),
        std::chrono::milliseconds verifyTimeout = std::chrono::seconds(60));

    bool isAvailable() override;
    QCoro::Task<bool> authenticate(QString reason) override;
    void cancel() override;

private:
    std::optional<QString> usableDevice(QDBusConnection bus) const;

    int callTimeoutMs_;
    std::chrono::milliseconds verifyTimeout_;
    // The listener of the check that is open, if any, and whether the user gave up on the check
    // before it had one (while the reader was being found and claimed).
    QPointer<FprintdStatusListener> open_;
    bool cancelRequested_ = false;
};

}  // namespace kestrova
