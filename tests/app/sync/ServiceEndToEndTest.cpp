#include <gtest/gtest.h>

#include "app/AppStoreHarness.h"
#include "app/sync/SyncExpectations.h"
#include "support/PostgresCluster.h"
#include "support/RealServiceDriver.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

using test::await;
using test::FakeSyncService;
using test::PostgresCluster;

const QString email = QStringLiteral("me@example.org");

// Two computers of one user, each talking to its own `kestrova-sync` process; both processes
// share one PostgreSQL database, as two instances behind a load balancer would.
class ServiceEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString skip = PostgresCluster::skipReason();
        if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
        QString reason;
        PostgresCluster* cluster = PostgresCluster::shared(&reason);
        ASSERT_NE(cluster, nullptr) << reason.toStdString();
        static int databases = 0;
        const QString name = QStringLiteral("end_to_end_%1").arg(++databases);
        ASSERT_TRUE(cluster->createDatabase(name)) << cluster->error().toStdString();
        test::SyncServiceProcess::Options options;
        options.postgres = test::PostgresTarget{cluster->host(), cluster->port(), name,
                                                cluster->user(), cluster->password()};
        first_ = std::make_unique<FakeSyncService>(options);
        // The second process seals and opens items with the first one's key.
        options.settings.insert(QStringLiteral("vault/sealing_key"),
                                first_->real()->process().sealingKeyFile());
        second_ = std::make_unique<FakeSyncService>(options);
        here_ = std::make_unique<test::StoreHarness>(*first_);
        there_ = std::make_unique<test::StoreHarness>(*second_);
        for (test::StoreHarness* harness : {here_.get(), there_.get()}) {
            // The service stamps items with the real time; the computers' clocks agree with it.
            harness->clock = std::make_shared<test::ManualClock>(QDateTime::currentDateTimeUtc());
            harness->storeSession();
        }
    }

    static OTPAccount find(AppStore& store, const QUuid& id) {
        for (const OTPAccount& a : store.accounts()) {
            if (a.id == id) return a;
        }
        return OTPAccount();
    }
    static QCoro::Task<> edit(AppStore& store, const QUuid& id, const QString& label) {
        OTPAccount changed = find(store, id);
        changed.label = label;
        return store.save(changed);
    }

    std::unique_ptr<FakeSyncService> first_;
    std::unique_ptr<FakeSyncService> second_;
    std::unique_ptr<test::StoreHarness> here_;
    std::unique_ptr<test::StoreHarness> there_;
};

// Each computer edits an account while its own run is pulling, after the other computer changed
// that account through the other process: each holds one conflict. This one keeps its version,
// that one takes the service's. Afterwards both hold what the service holds, whichever process
// they ask.
TEST_F(ServiceEndToEndTest, TwoComputersOnTwoProcessesConvergeAfterTheirConflicts) {
    const OTPAccount x = test::sampleAccount(0);
    const OTPAccount y = test::sampleAccount(1);
    here_->storeVault({x, y, test::sampleAccount(2)});
    auto here = here_->makeStore();
    await(here->bootstrap());
    auto there = there_->makeStore();
    await(there->bootstrap());
    test::expectInStep(there->accounts(), *first_, email);

    // A run with nothing to upload goes straight to the pull; the edit lands before its answer.
    const auto editDuringRun = [](AppStore& store, const QUuid& id, const QString& label) {
        auto run = store.sync();
        await(edit(store, id, label));
        await(std::move(run));
    };
    await(edit(*there, x.id, QStringLiteral("x there")));  // uploaded through the second process
    editDuringRun(*here, x.id, QStringLiteral("x here"));
    await(edit(*here, y.id, QStringLiteral("y here")));  // uploaded through the first
    editDuringRun(*there, y.id, QStringLiteral("y there"));

    ASSERT_EQ(find(*here, x.id).syncStatus, SyncStatus::conflict);
    ASSERT_EQ(find(*there, y.id).syncStatus, SyncStatus::conflict);
    ASSERT_TRUE(find(*here, x.id).conflictRemote);
    ASSERT_TRUE(find(*there, y.id).conflictRemote);
    EXPECT_EQ(find(*here, x.id).conflictRemote->payload.label, QStringLiteral("x there"));
    EXPECT_EQ(find(*there, y.id).conflictRemote->payload.label, QStringLiteral("y here"));

    await(here->keepLocalVersion(find(*here, x.id)));
    await(there->acceptRemoteVersion(find(*there, y.id)));
    await(here->sync());
    await(there->sync());
    await(here->sync());

    for (FakeSyncService* service : {first_.get(), second_.get()}) {
        test::expectInStep(here->accounts(), *service, email);
        test::expectInStep(there->accounts(), *service, email);
    }
    EXPECT_EQ(find(*there, x.id).label, QStringLiteral("x here"));
    EXPECT_EQ(find(*there, y.id).label, QStringLiteral("y here"));
    EXPECT_FALSE(here->errorMessage());
    EXPECT_FALSE(there->errorMessage());
}

}  // namespace
}  // namespace kestrova
