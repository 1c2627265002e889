#include <gtest/gtest.h>

#include <memory>

#include "app/lock/LockController.h"
#include "support/AwaitTask.h"
#include "support/MemoryPreferences.h"
#include "support/ScriptedBiometrics.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using test::await;

const QString pin = QStringLiteral("2468");
const QString biometricsKey = QStringLiteral("kestrova.lock.biometrics");

// The lock state while lock-manager calls are still running: other work runs on the main thread
// in between, and the result of a call must not undo what happened meanwhile.
class LockControllerTest : public ::testing::Test {
protected:
    void SetUp() override { await(lock.setPIN(pin)); }

    test::MemoryKeychainSetup setup;
    std::shared_ptr<test::ScriptedBiometrics> biometrics =
        std::make_shared<test::ScriptedBiometrics>();
    std::shared_ptr<LocalLockManager> manager =
        std::make_shared<LocalLockManager>(setup.keychain, biometrics);
    std::shared_ptr<test::MemoryPreferences> preferences =
        std::make_shared<test::MemoryPreferences>();
    LockController lock{manager, preferences};
};

TEST_F(LockControllerTest, AFingerprintConfirmedAfterThePINWasRemovedStaysOff) {
    biometrics->hold();
    auto enabling = lock.setBiometrics(true);
    await(lock.disablePIN(pin));  // runs after the reader check, so the prompt is open by now
    ASSERT_EQ(biometrics->prompts(), 1);
    biometrics->release();
    await(std::move(enabling));

    EXPECT_FALSE(lock.pinEnabled());
    EXPECT_FALSE(lock.biometricsEnabled());
    EXPECT_FALSE(preferences->boolValue(biometricsKey));
}

// Storing a PIN takes a slow derivation; leaving the application meanwhile locks it, and the
// finished change must not open the lock again.
TEST_F(LockControllerTest, ALockThatFallsWhileThePINIsChangedStays) {
    auto changing = lock.setPIN(QStringLiteral("1357"));
    lock.becameHidden();
    await(std::move(changing));

    EXPECT_TRUE(lock.pinEnabled());
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(lock.privacyCovered());
    EXPECT_TRUE(await(manager->verify(QStringLiteral("1357"))));
}

}  // namespace
}  // namespace kestrova
