#include "LockController.h"

#include <QPointer>
#include <QScopeGuard>

#include "core/storage/StorageErrors.h"

namespace kestrova {

// The controller goes with its store, which may close while a call is in flight: after
// every await, a gone controller ends the call without touching its state.

QString LockController::enableBiometricsReason() {
    return QStringLiteral("Разрешить вход по отпечатку пальца для разблокировки Kestrova");
}

QString LockController::unlockReason() {
    return QStringLiteral("Разблокировать коды Kestrova");
}

LockController::LockController(std::shared_ptr<LocalLockManager> manager,
                               std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent), manager_(std::move(manager)), preferences_(std::move(preferences)) {}

QCoro::Task<> LockController::load() {
    const QPointer<LockController> alive(this);
    const bool hasPIN = co_await manager_->hasPIN();
    if (!alive) co_return;
    setPinEnabled(hasPIN);
    // A preference left true by an older PIN does not switch the fingerprint on without one.
    setBiometricsEnabled(hasPIN && preferences_->boolValue(QLatin1String(biometricsKey)));
    setLocked(hasPIN);
}

QCoro::Task<> LockController::checkBiometricsAvailable() {
    const QPointer<LockController> alive(this);
    const bool available = co_await manager_->isBiometricsAvailable();
    if (!alive || biometricsAvailable_ == available) co_return;
    biometricsAvailable_ = available;
    emit biometricsAvailableChanged();
}

QCoro::Task<> LockController::setPIN(QString pin) {
    const QPointer<LockController> alive(this);
    co_await manager_->setPIN(std::move(pin));
    if (!alive) co_return;
    setPinEnabled(true);
}

QCoro::Task<> LockController::disablePIN(QString currentPIN) {
    const QPointer<LockController> alive(this);
    if (!co_await manager_->verify(std::move(currentPIN)))
        throw LocalLockError(LocalLockError::Code::invalidPIN);
    if (!alive) co_return;
    co_await manager_->removePIN();
    if (!alive) co_return;
    setPinEnabled(false);
    setBiometricsEnabled(false);
    setLocked(false);
    rememberBiometrics(false);
}

QCoro::Task<> LockController::setBiometrics(bool enabled) {
    if (!pinEnabled_) {
        setBiometricsEnabled(false);
        co_return;
    }
    if (!enabled) {
        setBiometricsEnabled(false);
        rememberBiometrics(false);
        co_return;
    }
    if (!biometricPrompt_.isEmpty()) co_return;  // a check is already open
    const QPointer<LockController> alive(this);
    const bool confirmed = co_await askForFingerprint(enableBiometricsReason());
    if (!alive) co_return;
    // The PIN may have been removed while the prompt was open: no fingerprint without a PIN.
    if (!confirmed || !pinEnabled_) co_return;
    setBiometricsEnabled(true);
    rememberBiometrics(true);
}

QCoro::Task<> LockController::unlock(QString pin) {
    const QPointer<LockController> alive(this);
    if (!co_await manager_->verify(std::move(pin)))
        throw LocalLockError(LocalLockError::Code::invalidPIN);
    if (!alive) co_return;
    setLocked(false);
    setPrivacyCovered(false);
}

QCoro::Task<bool> LockController::unlockWithBiometrics() {
    // One check at a time: a second (the window activated again meanwhile) would fight the first
    // for the reader and close its prompt.
    if (!biometricsEnabled_ || !biometricPrompt_.isEmpty()) co_return false;
    const QPointer<LockController> alive(this);
    if (!co_await askForFingerprint(unlockReason()) || !alive) co_return false;
    setLocked(false);
    setPrivacyCovered(false);
    co_return true;
}

QCoro::Task<bool> LockController::askForFingerprint(QString reason) {
    setBiometricPrompt(reason);
    // The prompt goes however the check ends, thrown errors included.
    const auto closePrompt = qScopeGuard([alive = QPointer<LockController>(this)] {
        if (alive) alive->setBiometricPrompt(QString());
    });
    co_return co_await manager_->authenticateBiometrically(std::move(reason));
}

void LockController::cancelBiometricPrompt() {
    if (!biometricPrompt_.isEmpty()) manager_->cancelBiometricCheck();
}

void LockController::becameInactive() {
    setPrivacyCovered(true);
}

void LockController::becameHidden() {
    setPrivacyCovered(true);
    if (pinEnabled_) setLocked(true);
}

bool LockController::becameActive() {
    if (isLocked_) return biometricsEnabled_;
    setPrivacyCovered(false);
    return false;
}

void LockController::lockNow() {
    if (!pinEnabled_) return;
    setLocked(true);
    setPrivacyCovered(true);
}

void LockController::rememberBiometrics(bool value) {
    preferences_->setBool(QLatin1String(biometricsKey), value);
}

void LockController::setPinEnabled(bool value) {
    if (pinEnabled_ == value) return;
    pinEnabled_ = value;
    emit pinEnabledChanged();
}

void LockController::setBiometricsEnabled(bool value) {
    if (biometricsEnabled_ == value) return;
    biometricsEnabled_ = value;
    emit biometricsEnabledChanged();
}

void LockController::setBiometricPrompt(const QString& reason) {
    if (biometricPrompt_ == reason) return;
    biometricPrompt_ = reason;
    emit biometricPromptChanged();
}

void LockController::setLocked(bool value) {
    if (isLocked_ == value) return;
    isLocked_ = value;
    emit isLockedChanged();
}

void LockController::setPrivacyCovered(bool value) {
    if (privacyCovered_ == value) return;
    privacyCovered_ = value;
    emit privacyCoveredChanged();
}

}  // namespace kestrova
