#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "app/platform/Preferences.h"
#include "core/storage/LocalLockManager.h"

namespace kestrova {

// The lock state of the window: whether a PIN is set, whether the fingerprint may unlock,
// whether the lock screen is up and whether the privacy cover hides the codes; and every change
// of it, from the PIN dialogs, the fingerprint switch, the lock screen and the application's
// activity. Runs on the main thread; each lock-manager call is awaited and the state changes
// only after it returns.
//
// Invariants: the fingerprint is enabled only while a PIN is set; the preference
// "kestrova.lock.biometrics" becomes true only when the user confirmed a fingerprint while a PIN
// was set, and false whenever the fingerprint is switched off or the PIN removed.
//
// Failures are thrown, LocalLockError::invalidPIN for a PIN that does not match; the state is
// then unchanged.
class LockController : public QObject {
    Q_OBJECT

public:
    static constexpr const char* biometricsKey = "kestrova.lock.biometrics";
    static QString enableBiometricsReason();
    static QString unlockReason();

    LockController(std::shared_ptr<LocalLockManager> manager,
                   std::shared_ptr<Preferences> preferences, QObject* parent = nullptr);

    bool pinEnabled() const { return pinEnabled_; }
    bool biometricsEnabled() const { return biometricsEnabled_; }
    bool isLocked() const { return isLocked_; }
    bool privacyCovered() const { return privacyCovered_; }
    // Whether this computer has a fingerprint reader the lock can use; none until asked.
    const std::optional<bool>& biometricsAvailable() const { return biometricsAvailable_; }
    // The reason of the fingerprint check that is open, for the window's prompt; empty when none.
    const QString& biometricPrompt() const { return biometricPrompt_; }

    // At start-up, before any account is loaded: a stored PIN starts the application locked,
    // with the fingerprint as the preference says. A failure leaves the state as it was.
    QCoro::Task<> load();

    // Asks whether a fingerprint reader can be used now (one may have been plugged in or
    // enrolled since the last time); the answer goes to biometricsAvailable.
    QCoro::Task<> checkBiometricsAvailable();

    // Sets or changes the PIN. It never unlocks: it is set from the unlocked application, and a
    // lock that fell while the PIN was being stored stays. The fingerprint keeps its setting.
    QCoro::Task<> setPIN(QString pin);
    // Removes the PIN after checking `currentPIN`; the fingerprint goes with it.
    QCoro::Task<> disablePIN(QString currentPIN);
    // Switching on asks for a fingerprint first and changes nothing when it is declined; without
    // a PIN it only makes sure the fingerprint is off.
    QCoro::Task<> setBiometrics(bool enabled);
    QCoro::Task<> unlock(QString pin);
    // True when a fingerprint unlocked the window; false when the fingerprint is off or the
    // check was declined. Errors of the check are thrown.
    QCoro::Task<bool> unlockWithBiometrics();

    // The window lost the focus (another program took it): the cover goes up, the lock does not.
    void becameInactive();
    // The window was minimised or hidden: the cover goes up, and with a PIN the lock too.
    void becameHidden();
    // The application returned: without a lock the cover goes; with one it stays. True when a
    // fingerprint unlock should start.
    bool becameActive();
    // The lock command: with a PIN, lock and cover; without one, nothing.
    void lockNow();
    // The prompt's "use the PIN": the open check ends as declined by the user.
    void cancelBiometricPrompt();

signals:
    void pinEnabledChanged();
    void biometricsEnabledChanged();
    void isLockedChanged();
    void privacyCoveredChanged();
    void biometricPromptChanged();
    void biometricsAvailableChanged();

private:
    // The lock manager's check with `reason`, announced through biometricPrompt while it is open.
    QCoro::Task<bool> askForFingerprint(QString reason);
    void setPinEnabled(bool value);
    void setBiometricsEnabled(bool value);
    void setLocked(bool value);
    void setPrivacyCovered(bool value);
    void rememberBiometrics(bool value);
    void setBiometricPrompt(const QString& reason);

    std::shared_ptr<LocalLockManager> manager_;
    std::shared_ptr<Preferences> preferences_;
    bool pinEnabled_ = false;
    bool biometricsEnabled_ = false;
    bool isLocked_ = false;
    bool privacyCovered_ = false;
    std::optional<bool> biometricsAvailable_;
    QString biometricPrompt_;
};

}  // namespace kestrova
