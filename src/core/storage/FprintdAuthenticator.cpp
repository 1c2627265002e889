/*
 * Fingerprint checks against the fprintd service over the system D-Bus. isAvailable makes two
 * blocking calls: it finds the default reader and requires at least one enrolled finger.
 * authenticate runs GetDefaultDevice, Claim, VerifyStart, a wait for VerifyStatus signals,
 * VerifyStop and Release as awaited async calls. A local FprintdStatusListener gathers the
 * statuses, and open_ points to it so that cancel can reach it during the check.
 */
#include "FprintdAuthenticator.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

#include <QCoro/QCoroDBus>
#include <QCoro/QCoroSignal>

#include "core/storage/FprintdStatusListener.h"
#include "core/storage/StorageErrors.h"

namespace kestrova {
namespace {

const QString service = QStringLiteral("net.reactivated.Fprint");
const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");
const QString currentUser;  // fprintd reads an empty user name as the caller

QDBusMessage deviceCall(const QString& device, const QString& method,
                        const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, device, deviceInterface, method);
    message.setArguments(arguments);
    return message;
}

// Error replies and invalid messages, such as a timeout or a start that was never sent, all count
// as failures.
bool failed(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

}  // namespace

// QtDBus takes timeouts as int milliseconds.
FprintdAuthenticator::FprintdAuthenticator(std::chrono::milliseconds callTimeout,
                                           std::chrono::milliseconds verifyTimeout)
    : callTimeoutMs_(static_cast<int>(callTimeout.count())), verifyTimeout_(verifyTimeout) {}

// Each blocking call waits at most callTimeout, so the check can take up to two timeouts.
std::optional<QString> FprintdAuthenticator::usableDevice(QDBusConnection bus) const {
    if (!bus.isConnected()) return std::nullopt;
    const QDBusMessage deviceReply =
        bus.call(QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                QStringLiteral("GetDefaultDevice")),
                 QDBus::Block, callTimeoutMs_);
    if (failed(deviceReply) || deviceReply.arguments().isEmpty()) return std::nullopt;
    const QString device = deviceReply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (device.isEmpty()) return std::nullopt;

    const QDBusMessage fingers =
        bus.call(deviceCall(device, QStringLiteral("ListEnrolledFingers"), {currentUser}),
                 QDBus::Block, callTimeoutMs_);
    if (failed(fingers) || fingers.arguments().isEmpty()) return std::nullopt;
    // An empty list means no finger is enrolled for the calling user, which makes the reader
    // unusable.
    if (fingers.arguments().constFirst().toStringList().isEmpty()) return std::nullopt;
    return device;
}

bool FprintdAuthenticator::isAvailable() {
    return usableDevice(QDBusConnection::systemBus()).has_value();
}

QCoro::Task<bool> FprintdAuthenticator::authenticate(QString reason) {
    // fprintd shows nothing of its own; the window that asks shows `reason` beside the prompt.
    Q_UNUSED(reason);
    // A cancel left over from an earlier check must not end this one.
    cancelRequested_ = false;
    QDBusConnection bus = QDBusConnection::systemBus();
    // The D-Bus messages are built in statements of their own: a QVariantList{…} inside an
    // awaiting expression does not compile with g++ 12 (CONTRIBUTING.md, coroutines).
    const QDBusMessage getDevice = QDBusMessage::createMethodCall(
        service, managerPath, managerInterface, QStringLiteral("GetDefaultDevice"));
    QDBusPendingCall deviceReplyCall = bus.asyncCall(getDevice, callTimeoutMs_);
    const QDBusMessage deviceReply = co_await deviceReplyCall;
    if (failed(deviceReply) || deviceReply.arguments().isEmpty()) {
        throw BiometricError(BiometricError::Code::device);
    }
    // A cancel that arrived while the reader was being looked up ends the check before anything is
    // claimed, so there is nothing to release.
    if (cancelRequested_) throw BiometricError(BiometricError::Code::fallback);
    const QString devicePath = deviceReply.arguments().constFirst().value<QDBusObjectPath>().path();
    const QString* device = &devicePath;

    const QDBusMessage claim =
        deviceCall(*device, QStringLiteral("Claim"), QVariantList{currentUser});
    QDBusPendingCall claimedCall = bus.asyncCall(claim, callTimeoutMs_);
    const QDBusMessage claimed = co_await claimedCall;
    // When the claim fails the reader is not held, so this path skips VerifyStop and Release.
    if (failed(claimed)) throw BiometricError(BiometricError::Code::device);

    // The listener lives in the coroutine frame; open_ must be cleared before the frame ends so
    // that cancel never touches a destroyed listener.
    FprintdStatusListener listener;
    listener.cancelled = cancelRequested_;  // given up on while the reader was being claimed
    open_ = &listener;
    // Connected before VerifyStart so that no status sent right after the start is missed.
    bus.connect(service, *device, deviceInterface, QStringLiteral("VerifyStatus"), &listener,
                SLOT(onVerifyStatus(QString, bool)));
    std::optional<BiometricError> error;
    bool matched = false;
    QDBusMessage started;
    if (!listener.cancelled) {
        const QDBusMessage start =
            deviceCall(*device, QStringLiteral("VerifyStart"), QVariantList{QStringLiteral("any")});
        QDBusPendingCall startedCall = bus.asyncCall(start, callTimeoutMs_);
        started = co_await startedCall;
    }
    // A check cancelled before or during VerifyStart, with no successful start, ends as a
    // fallback. A start that did succeed goes on to the loop, which sees the cancel and still
    // sends VerifyStop.
    if (listener.cancelled && started.type() != QDBusMessage::ReplyMessage) {
        error = BiometricError(BiometricError::Code::fallback);  // nothing to stop
    } else if (failed(started)) {
        error = BiometricError(BiometricError::Code::device);
    } else {
        // Handles queued statuses one by one and waits only when none are queued. The timeout
        // restarts with each wait, so it limits the gap between statuses rather than the whole
        // check.
        for (;;) {
            if (listener.cancelled) {
                error = BiometricError(BiometricError::Code::fallback);
                break;
            }
            if (listener.pending.empty()) {
                auto wait = qCoro(&listener, &FprintdStatusListener::received, verifyTimeout_);
                const auto signal = co_await std::move(wait);
                if (!signal) {
                    // No status within verifyTimeout ends the check as cancelled, not as a device
                    // failure.
                    error = BiometricError(BiometricError::Code::cancelled);
                    break;
                }
                continue;
            }
            const auto status = listener.pending.front();
            listener.pending.pop_front();
            if (status.result == QLatin1String("verify-match")) {
                matched = true;
                break;
            }
            if (status.result == QLatin1String("verify-no-match")) {
                error = BiometricError(BiometricError::Code::failed);
                break;
            }
            // Any other status that is not final is skipped, and the loop waits for the next one.
            if (status.done) {  // disconnected, unknown error
                error = BiometricError(BiometricError::Code::device);
                break;
            }
        }
        // Sent on every path where verification started; its reply is not checked.
        const QDBusMessage stop = deviceCall(*device, QStringLiteral("VerifyStop"));
        QDBusPendingCall stopCall = bus.asyncCall(stop, callTimeoutMs_);
        co_await stopCall;
    }
    open_ = nullptr;
    // Disconnecting before the listener goes away stops later signals from reaching it.
    bus.disconnect(service, *device, deviceInterface, QStringLiteral("VerifyStatus"), &listener,
                   SLOT(onVerifyStatus(QString, bool)));
    // Release follows every successful Claim, whatever the outcome; its reply is ignored.
    const QDBusMessage release = deviceCall(*device, QStringLiteral("Release"));
    QDBusPendingCall releaseCall = bus.asyncCall(release, callTimeoutMs_);
    co_await releaseCall;
    // The error is thrown only after the reader has been stopped and released.
    if (error) throw *error;
    co_return matched;
}

void FprintdAuthenticator::cancel() {
    // The flag covers a cancel before the listener exists; the listener covers one during
    // verification.
    cancelRequested_ = true;
    if (open_) open_->cancel();
}

}  // namespace kestrova
