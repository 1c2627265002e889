/*
 * Tests the store's local lock: setting, changing and removing the PIN, unlocking with the PIN or
 * a fingerprint, and turning the fingerprint on or off with its prompt and cancel. Each case seeds
 * a stored PIN and the fingerprint preference in a harness before the store exists, makes the
 * store, awaits bootstrap, then awaits one store call. It then checks the published state, the
 * stored preference and how often the scripted reader was asked. Table cases build a fresh harness
 * per row, so no row sees another row's PIN, preference or prompt count.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppStoreHarness.h"
#include "core/storage/StorageErrors.h"

namespace kestrova {
namespace {

using test::await;
using Answer = test::ScriptedBiometrics::Answer;

// Exact texts the store is expected to publish in errorMessage; they are compared character for
// character, so a change in the store's wording has to be made here as well.
const QString weakPINText = QStringLiteral("PIN должен содержать минимум 4 цифры.");
const QString wrongPINText = QStringLiteral("Неверный PIN.");

// Fixture for cases that share one harness; the table cases below build their own harness per row
// instead.
class AppStoreLockTest : public ::testing::Test {
protected:
    // A started store; with a PIN it is locked, and `fingerprint` is the stored preference.
    void start(bool pin, bool fingerprint = false) {
        // The PIN and the preference go into the harness before makeStore, so bootstrap reads
        // them; calling start again on the same harness after resetting the store acts as a
        // restart over the same stored data.
        if (pin) harness.storePIN();
        if (fingerprint) harness.preferences->setBool(test::biometricsKey, true);
        store = harness.makeStore();
        // Awaited, so the lock state is settled before a case reads isLocked.
        await(store->bootstrap());
    }

    test::StoreHarness harness;
    // Owned by the fixture; a case resets it to start a second store over the same harness.
    std::unique_ptr<AppStore> store;
};

TEST_F(AppStoreLockTest, AWeakPINIsRefusedWithItsMessage) {
    start(false);
    // The first text is too short and the second contains a non-digit; both must give the weak-PIN
    // text and leave the PIN off.
    for (const QString& pin : {QStringLiteral("123"), QStringLiteral("12a4")}) {
        SCOPED_TRACE(pin.toStdString());
        // Cleared each round, so the check below sees this round's message and not the previous
        // one's.
        store->setErrorMessage(std::nullopt);
        EXPECT_FALSE(await(store->setPIN(pin)));
        EXPECT_EQ(store->errorMessage(), weakPINText);
        EXPECT_FALSE(store->pinEnabled());
    }
}

TEST_F(AppStoreLockTest, SettingAndChangingThePINKeepTheFingerprintAsItWas) {
    start(false);
    // A PIN set on an unlocked store leaves it unlocked and does not switch the fingerprint on by
    // itself.
    EXPECT_TRUE(await(store->setPIN(QStringLiteral("1357"))));
    EXPECT_TRUE(store->pinEnabled());
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->biometricsEnabled());

    await(store->setBiometrics(true));
    ASSERT_TRUE(store->biometricsEnabled());
    // Changing the PIN while the fingerprint is on must keep it on; the lock manager is then asked
    // directly, so the new PIN is proved stored and not only reported.
    EXPECT_TRUE(await(store->setPIN(QStringLiteral("8642"))));
    EXPECT_TRUE(store->biometricsEnabled());
    EXPECT_TRUE(await(harness.lockManager->verify(QStringLiteral("8642"))));
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(AppStoreLockTest, AWrongPINRemovesNothing) {
    start(true, true);
    ASSERT_TRUE(await(store->unlock(test::storedPIN)));
    // A wrong PIN must leave everything in place: the store's flags, the stored preference and the
    // PIN in the lock manager.
    EXPECT_FALSE(await(store->disablePIN(QStringLiteral("0000"))));

    EXPECT_EQ(store->errorMessage(), wrongPINText);
    EXPECT_TRUE(store->pinEnabled());
    EXPECT_TRUE(store->biometricsEnabled());
    EXPECT_TRUE(harness.preferences->boolValue(test::biometricsKey));
    EXPECT_TRUE(await(harness.lockManager->hasPIN()));
}

// Removing the PIN takes the fingerprint with it, also for the next start.
TEST_F(AppStoreLockTest, WithoutThePINTheNextStartIsUnlockedAndWithoutFingerprint) {
    start(true, true);
    ASSERT_TRUE(await(store->unlock(test::storedPIN)));
    // Removing the PIN also writes false to the fingerprint preference, which the restart below
    // depends on.
    EXPECT_TRUE(await(store->disablePIN(test::storedPIN)));
    EXPECT_FALSE(store->pinEnabled());
    EXPECT_FALSE(store->biometricsEnabled());
    EXPECT_FALSE(store->isLocked());
    EXPECT_EQ(harness.preferences->get(test::biometricsKey), QVariant(false));

    // The store is destroyed and a new one started on the same harness without storing a PIN, to
    // show the removal reached storage.
    store.reset();
    start(false);
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->biometricsEnabled());
}

TEST_F(AppStoreLockTest, TheFingerprintSwitchAsksFirstAndReportsFailures) {
    struct Case {
        const char* name;
        bool pin;
        bool readerAvailable;
        Answer answer;
        bool enabled;
        std::optional<QVariant> preference;
        std::optional<QString> message;
        int prompts;
    };
    // A match, a decline and a failure each ask the reader once; with no reader or no PIN nothing
    // is asked. Only a match stores the preference; every other row leaves the key absent.
    const Case cases[] = {
        {"confirmed", true, true, Answer::match, true, QVariant(true), std::nullopt, 1},
        {"declined", true, true, Answer::decline, false, std::nullopt, std::nullopt, 1},
        {"failed", true, true, Answer::fail, false, std::nullopt,
         QStringLiteral("Отпечаток не распознан."), 1},
        {"no reader", true, false, Answer::match, false, std::nullopt,
         LocalLockError(LocalLockError::Code::biometricsUnavailable).description(), 0},
        {"no PIN", false, true, Answer::match, false, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreHarness h;
        if (c.pin) h.storePIN();
        // Reader availability and its scripted answer are set before makeStore, so the store sees
        // them from the start.
        h.biometrics->setAvailable(c.readerAvailable);
        h.biometrics->answerWith(c.answer);
        auto s = h.makeStore();
        await(s->bootstrap());

        await(s->setBiometrics(true));

        EXPECT_EQ(s->biometricsEnabled(), c.enabled);
        // Presence is checked apart from the value, so an absent key and a stored false are told
        // apart.
        EXPECT_EQ(h.preferences->contains(test::biometricsKey), c.preference.has_value());
        if (c.preference) {
            EXPECT_EQ(h.preferences->get(test::biometricsKey), *c.preference);
        }
        // Optionals are compared: a decline or a missing PIN must leave no message at all, while a
        // failure or a missing reader must publish its text.
        EXPECT_EQ(s->errorMessage(), c.message);
        EXPECT_EQ(h.biometrics->prompts(), c.prompts);
        // Every reason handed to the reader here must be the enable-fingerprint text, not the
        // unlock one.
        for (const QString& reason : h.biometrics->reasons()) {
            EXPECT_EQ(reason, QStringLiteral(
                                  "Разрешить вход по отпечатку пальца для разблокировки Kestrova"));
        }
    }
}

TEST_F(AppStoreLockTest, SwitchingTheFingerprintOffNeedsNoPrompt) {
    start(true, true);
    // Turning the fingerprint off stores false and leaves the prompt count at 0.
    await(store->setBiometrics(false));
    EXPECT_FALSE(store->biometricsEnabled());
    EXPECT_EQ(harness.preferences->get(test::biometricsKey), QVariant(false));
    EXPECT_EQ(harness.biometrics->prompts(), 0);
}

TEST_F(AppStoreLockTest, TheRightPINUnlocksAndAWrongOneSaysSo) {
    start(true);
    // Going inactive while locked raises the privacy cover; a wrong PIN keeps both lock and cover,
    // and the right one drops both.
    store->applicationBecameInactive();
    EXPECT_FALSE(await(store->unlock(QStringLiteral("0000"))));
    EXPECT_EQ(store->errorMessage(), wrongPINText);
    EXPECT_TRUE(store->isLocked());
    EXPECT_TRUE(store->privacyCovered());

    EXPECT_TRUE(await(store->unlock(test::storedPIN)));
    EXPECT_FALSE(store->isLocked());
    EXPECT_FALSE(store->privacyCovered());
}

// The lock screen stays, without an alert, when the fingerprint is declined or fails; with the
// fingerprint off nothing is asked at all.
TEST_F(AppStoreLockTest, AFingerprintUnlockThatDoesNotMatchIsSilent) {
    struct Case {
        const char* name;
        bool fingerprint;
        Answer answer;
        int prompts;
    };
    // Neither a failed nor a declined answer may set errorMessage; with the preference off the
    // reader is never asked, giving 0 prompts.
    const Case cases[] = {
        {"failed", true, Answer::fail, 1},
        {"declined", true, Answer::decline, 1},
        {"fingerprint off", false, Answer::match, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StoreHarness h;
        h.storePIN();
        if (c.fingerprint) h.preferences->setBool(test::biometricsKey, true);
        h.biometrics->answerWith(c.answer);
        auto s = h.makeStore();
        await(s->bootstrap());

        // Called right after bootstrap, while the stored PIN still keeps the store locked.
        await(s->unlockWithBiometrics());

        EXPECT_TRUE(s->isLocked());
        EXPECT_FALSE(s->errorMessage());
        EXPECT_EQ(h.biometrics->prompts(), c.prompts);
    }
}

// The window's prompt follows the open check; its "use the PIN" ends an unlock quietly (usually
// before the reader was asked) and the lock stays; while switching the fingerprint on reports the
// cancel and stays off.
TEST_F(AppStoreLockTest, TheFingerprintPromptIsAnnouncedAndCanBeCancelled) {
    start(true, true);
    // hold keeps the scripted reader from answering, so the prompt is still open when
    // biometricPrompt is read and the cancel arrives.
    harness.biometrics->hold();
    auto unlocking = store->unlockWithBiometrics();
    EXPECT_EQ(store->biometricPrompt(), LockController::unlockReason());
    // Cancelling an unlock must clear biometricPrompt, keep the lock and set no message.
    store->cancelBiometricPrompt();
    await(std::move(unlocking));
    EXPECT_TRUE(store->biometricPrompt().isEmpty());
    EXPECT_TRUE(store->isLocked());
    EXPECT_FALSE(store->errorMessage());

    // Unlocking with the PIN and switching the fingerprint off makes the next setBiometrics(true)
    // a real enable with its own prompt.
    ASSERT_TRUE(await(store->unlock(test::storedPIN)));
    await(store->setBiometrics(false));
    // The first cancel may have come before or after the reader was asked, as the threads ran.
    const int promptsBefore = harness.biometrics->prompts();
    auto enabling = store->setBiometrics(true);
    EXPECT_EQ(store->biometricPrompt(), LockController::enableBiometricsReason());
    // This time the reader is asked first: the cancel reaches the open check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.biometrics->prompts() == promptsBefore + 1; },
                                30'000));
    // Cancelling an open enable, unlike cancelling an unlock, publishes the fallback error and
    // leaves the fingerprint off.
    store->cancelBiometricPrompt();
    await(std::move(enabling));
    EXPECT_TRUE(store->biometricPrompt().isEmpty());
    EXPECT_FALSE(store->biometricsEnabled());
    EXPECT_EQ(store->errorMessage(), BiometricError(BiometricError::Code::fallback).description());

    store->cancelBiometricPrompt();  // none open: nothing happens
    EXPECT_FALSE(store->biometricsEnabled());
}

}  // namespace
}  // namespace kestrova
