#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <vector>

#include "auth/AccountMessages.h"
#include "auth/HashingGate.h"
#include "auth/PasswordHasher.h"
#include "http/HttpFailure.h"

namespace kestrova::server {
namespace {

// Each hash holds its memory while it runs: a burst of sign-ins runs as many at once as the
// budget holds, however many arrive.
TEST(PasswordHasher, RunsNoMoreHashesAtOnceThanTheMemoryBudgetHolds) {
    AccountsSettings settings;
    settings.argon2TimeCost = 4;
    settings.argon2MemoryKiB = 1024;
    settings.argon2MemoryBudgetKiB = 2 * 1024 + 1023;  // room for two
    settings.argon2WaitMs = 60'000;
    const PasswordHasher hasher(settings);
    ASSERT_EQ(hasher.gate().capacity(), 2);

    std::atomic<int> verified{0};
    std::vector<QThread*> burst;
    for (int i = 0; i < 8; ++i) {
        burst.push_back(QThread::create([&] {
            for (int round = 0; round < 3; ++round) {
                const QString password = QStringLiteral("password %1").arg(round);
                if (hasher.verify(hasher.hash(password), password) &&
                    !hasher.verifyNothing(password))
                    ++verified;
            }
        }));
        burst.back()->start();
    }
    for (QThread* thread : burst) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(verified, 8 * 3);
    EXPECT_GE(hasher.gate().peak(), 1);
    EXPECT_LE(hasher.gate().peak(), 2);
}

TEST(PasswordHasher, ACallerThatWaitsTooLongIsToldToComeBackLater) {
    HashingGate gate(1, 20);
    {
        const HashingGate::Slot held = gate.enter();
        try {
            const HashingGate::Slot second = gate.enter();
            ADD_FAILURE() << "entered a full gate";
        } catch (const HttpFailure& failure) {
            EXPECT_EQ(failure.status(), 503);
            EXPECT_EQ(failure.message(), AccountMessages::busy);
        }
    }
    EXPECT_NO_THROW({ const HashingGate::Slot again = gate.enter(); });
    // A budget smaller than one hash still lets one through.
    EXPECT_EQ(HashingGate(0, 0).capacity(), 1);
}

}  // namespace
}  // namespace kestrova::server
