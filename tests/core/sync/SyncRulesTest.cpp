/*
 * Checks the sync rules that need no network or storage: how SyncConflictResolver settles a held
 * conflict and judges a pulled item, how VaultOrderNormalizer combines the local order with the
 * service's, and which errors SyncRetryPolicy retries and how long it waits. snapshot and
 * conflicting build a conflicted account whose held remote copy differs from the local account in
 * every payload field, so each field a resolver copies or keeps can be seen. Most tests are tables
 * of cases run in a loop, each under SCOPED_TRACE so a failure names its case.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include <stdexcept>
#include <vector>

#include "core/api/APIErrors.h"
#include "core/json/DecodingError.h"
#include "core/sync/SyncConflictResolver.h"
#include "core/sync/SyncRetryPolicy.h"
#include "core/sync/VaultOrderNormalizer.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

// Builds a UTC time from seconds since the epoch, so compared dates do not depend on the local
// time zone.
QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// With complete false the snapshot has neither issuer nor secret, like an item that lacks them;
// label, algorithm, digits, period, version and update time are set either way.
OTPConflictSnapshot snapshot(qint64 version, bool complete = true) {
    OTPConflictSnapshot remote;
    if (complete) {
        remote.payload.issuer = QStringLiteral("Remote issuer");
        remote.payload.secretBase32 = QStringLiteral("GEZDGNBVGY3TQOJQ");
    }
    remote.payload.label = QStringLiteral("remote@example.org");
    remote.payload.algorithm = OTPAlgorithm::SHA512;
    remote.payload.digits = 8;
    remote.payload.periodSeconds = 60;
    remote.version = version;
    // A fixed remote update time, apart from the 1700000000 last-sync time conflicting sets, so a
    // copied date can be told from a kept one.
    remote.updatedAt = at(1800000000);
    return remote;
}

// A sample remote account put into conflict at the given version, with favorite set and a fixed
// last-sync time, fields the resolver must leave alone while it changes others.
OTPAccount conflicting(qint64 version, std::optional<OTPConflictSnapshot> remote) {
    OTPAccount account = test::sampleRemoteAccount();
    account.version = version;
    account.syncStatus = SyncStatus::conflict;
    account.lastSyncedAt = at(1700000000);
    account.favorite = true;
    account.conflictRemote = std::move(remote);
    return account;
}

// The kept edit is uploaded as based on the newest version seen: the service accepts it over
// exactly the version the user compared, and refuses it if yet another change came meanwhile.
TEST(SyncConflictResolverTest, KeepingLocalBasesTheEditOnTheNewestSeenVersionAndRequeues) {
    struct Case {
        const char* name;
        qint64 local;
        std::optional<qint64> remote;
        qint64 expected;
    };
    // expected is the larger of the local version and the snapshot's, or the local one when no
    // snapshot is held: remote ahead gives max(3, 7) = 7, local ahead gives max(9, 7) = 9, and a
    // negative local version without a snapshot comes out as 0.
    const Case cases[] = {
        {"remote ahead", 3, 7, 7},
        {"local ahead", 9, 7, 9},
        {"no snapshot", 5, std::nullopt, 5},
        {"negative local, no snapshot", -4, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OTPConflictSnapshot> remote;
        if (c.remote) remote = snapshot(*c.remote);
        const OTPAccount account = conflicting(c.local, remote);

        const OTPAccount kept = SyncConflictResolver::keepingLocal(account);

        // Only version, syncStatus and the held snapshot may differ from the input; pendingUpdate
        // marks the kept edit for upload again.
        OTPAccount expected = account;
        expected.version = c.expected;
        expected.syncStatus = SyncStatus::pendingUpdate;
        expected.conflictRemote.reset();
        EXPECT_EQ(kept, expected);  // every other field, the dates included, unchanged
    }
}

// What a pulled item does to the account it matched is decided by versions alone: this
// computer's clock (ahead of the service's, or behind it) plays no part.
TEST(SyncConflictResolverTest, APulledItemIsNewerByItsVersionNotByAnyClock) {
    using Outcome = SyncConflictResolver::PulledItem;
    const OTPAccount base = test::sampleRemoteAccount();  // took version 4 of its item
    enum Item { older, same, newer, newerTombstone, newerSameContent, otherItem };
    struct Case {
        const char* name;
        SyncStatus status;
        std::optional<qint64> snapshotVersion;
        Item item;
        Outcome expected;
    };
    // In the two conflict cases with a snapshot the item is at version 6: a snapshot at 6 means
    // the user already holds that version, so keepLocalChange is expected, while one at 5 means a
    // still newer change came and a new conflict is expected.
    const Case cases[] = {
        {"synced takes anything", SyncStatus::synced, {}, older, Outcome::apply},
        {"created here takes its item", SyncStatus::pendingCreate, {}, same, Outcome::apply},
        {"edit meets a newer version",
         SyncStatus::pendingUpdate,
         {},
         newer,
         Outcome::holdAsConflict},
        {"edit meets what it is based on",
         SyncStatus::pendingUpdate,
         {},
         same,
         Outcome::keepLocalChange},
        {"edit meets an older version",
         SyncStatus::pendingUpdate,
         {},
         older,
         Outcome::keepLocalChange},
        {"edit meets the same change made there",
         SyncStatus::pendingUpdate,
         {},
         newerSameContent,
         Outcome::apply},
        {"edit meets a deletion",
         SyncStatus::pendingUpdate,
         {},
         newerTombstone,
         Outcome::reviveLocalEdit},
        {"edit meets another item by its client id",
         SyncStatus::pendingUpdate,
         {},
         otherItem,
         Outcome::holdAsConflict},
        {"conflict meets the held version again", SyncStatus::conflict, 6, newer,
         Outcome::keepLocalChange},
        {"conflict meets a still newer version", SyncStatus::conflict, 5, newer,
         Outcome::holdAsConflict},
        {"conflict without snapshot meets a newer version",
         SyncStatus::conflict,
         {},
         newer,
         Outcome::holdAsConflict},
        {"deletion meets what it is based on",
         SyncStatus::pendingDelete,
         {},
         same,
         Outcome::keepLocalChange},
        {"deletion meets a newer change", SyncStatus::pendingDelete, {}, newer, Outcome::apply},
        {"deletion meets a deletion",
         SyncStatus::pendingDelete,
         {},
         newerTombstone,
         Outcome::apply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTPAccount account = base;
        account.syncStatus = c.status;
        // Every account carries a local edit, so newerSameContent differs from plain newer only in
        // that the item carries that very edit.
        account.label = QStringLiteral("edited here");
        if (c.snapshotVersion) account.conflictRemote = snapshot(*c.snapshotVersion);
        RemoteVaultItem item;
        // A fresh id gives an item that is not the account's own remote item.
        item.id = c.item == otherItem ? QUuid::createUuid() : *account.remoteID;
        item.payload = base.payload();
        // Versions 3, 4 and 6 around base's version of 4 make the item older, the same, or newer
        // for every newer kind.
        item.version = c.item == older ? 3 : c.item == same ? 4 : 6;
        // The service's clock far behind this computer's: it must not matter.
        item.updatedAt = at(1000);
        // The last-sync time lies far after the item's update time, so an outcome that followed
        // the dates rather than the versions would differ here.
        account.lastSyncedAt = at(2000000000);
        if (c.item == newerTombstone) item.deletedAt = at(1000);
        if (c.item == newerSameContent) item.payload = account.payload();
        EXPECT_EQ(SyncConflictResolver::pulled(account, item), c.expected);
    }
}

TEST(SyncConflictResolverTest, AcceptingRemoteReplacesThePayloadAndKeepsLocalBookkeeping) {
    const OTPAccount account = conflicting(3, snapshot(7));
    const QDateTime now = at(1900000000);

    const OTPAccount accepted =
        SyncConflictResolver::acceptingRemote(*account.conflictRemote, account, now);

    // Every payload field comes from the snapshot, version and updatedAt from the remote side and
    // lastSyncedAt from now, while id, favorite and the other local fields stay as the account had
    // them.
    OTPAccount expected = account;
    expected.issuer = QStringLiteral("Remote issuer");
    expected.label = QStringLiteral("remote@example.org");
    expected.secretBase32 = QStringLiteral("GEZDGNBVGY3TQOJQ");
    expected.algorithm = OTPAlgorithm::SHA512;
    expected.digits = 8;
    expected.periodSeconds = 60;
    expected.version = 7;
    expected.updatedAt = at(1800000000);
    expected.lastSyncedAt = now;
    expected.syncStatus = SyncStatus::synced;
    expected.conflictRemote.reset();
    EXPECT_EQ(accepted, expected);
}

TEST(SyncConflictResolverTest, AcceptingRemoteKeepsTheSecretWhenAbsentAndClearsAnAbsentIssuer) {
    // The incomplete snapshot lacks both issuer and secret, and the two absences are treated
    // differently.
    const OTPConflictSnapshot remote = snapshot(7, false);
    const OTPAccount account = conflicting(3, remote);

    const OTPAccount accepted = SyncConflictResolver::acceptingRemote(remote, account, at(1));

    // An absent secret in the remote copy keeps the local secret, while an absent issuer clears
    // the local issuer.
    EXPECT_EQ(accepted.secretBase32, account.secretBase32);
    EXPECT_FALSE(accepted.issuer);
    EXPECT_EQ(accepted.label, remote.payload.label);
    EXPECT_EQ(accepted.digits, 8);
}

TEST(VaultOrderNormalizerTest, KeepsTheLocalPlacesOfListedIdsAndAppendsTheRest) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c3 = QUuid::createUuid(),
                d = QUuid::createUuid(), x = QUuid::createUuid(), y = QUuid::createUuid();
    struct Case {
        const char* name;
        std::vector<QUuid> local;
        std::vector<QUuid> remote;
        std::vector<QUuid> expected;
    };
    // First case traced: local a, b, c3 against remote c3, a, d; b is not on the service and is
    // dropped, a and c3 keep their local order, and d, unknown here, is appended in remote order,
    // giving a, c3, d.
    const Case cases[] = {
        {"unlisted dropped, missing appended", {a, b, c3}, {c3, a, d}, {a, c3, d}},
        {"repeated local id keeps its first place", {a, a, b}, {b, a}, {a, b}},
        {"nothing local", {}, {x, y}, {x, y}},
        {"nothing on the service", {x}, {}, {}},
        {"repeated remote id listed once", {}, {x, y, x}, {x, y}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VaultOrderNormalizer::normalize(c.local, c.remote), c.expected);
    }
}

TEST(SyncRetryPolicyTest, OnlyTransportFailuresTooManyRequestsAndServerErrorsAreRetried) {
    // Three attempts in all; the checks below decide which failures allow another.
    EXPECT_EQ(SyncRetryPolicy::maximumAttempts, 3);
    EXPECT_TRUE(SyncRetryPolicy::isRetryable(TransportError(TransportError::Code::timedOut)));
    EXPECT_TRUE(SyncRetryPolicy::isRetryable(TransportError(TransportError::Code::notConnected)));
    // Status 429 and the 5xx statuses retry.
    for (qint64 status : {429, 500, 502, 503, 599}) {
        EXPECT_TRUE(SyncRetryPolicy::isRetryable(APIError(status, QStringLiteral("x")))) << status;
    }
    // A status of 0 and the other 4xx statuses, 428 and 499 included, do not retry.
    for (qint64 status : {0, 400, 401, 403, 404, 409, 428, 499}) {
        EXPECT_FALSE(SyncRetryPolicy::isRetryable(APIError(status, QStringLiteral("x")))) << status;
    }
    // A decoding failure and an exception of any other type are not retried either.
    EXPECT_FALSE(SyncRetryPolicy::isRetryable(DecodingError(QStringLiteral("bad"), QString())));
    EXPECT_FALSE(SyncRetryPolicy::isRetryable(std::runtime_error("other")));
}

TEST(SyncRetryPolicyTest, DelaysDoubleFrom350AndStayDefinedAtTheEdges) {
    // Each attempt doubles the wait from 350 ms: 350, 700, 1400; a negative attempt counts as
    // attempt 0.
    EXPECT_EQ(SyncRetryPolicy::delayMilliseconds(0), 350);
    EXPECT_EQ(SyncRetryPolicy::delayMilliseconds(1), 700);
    EXPECT_EQ(SyncRetryPolicy::delayMilliseconds(2), 1400);
    EXPECT_EQ(SyncRetryPolicy::delayMilliseconds(-5), 350);
    // At attempt 64 and beyond the expected wait is 0.
    EXPECT_EQ(SyncRetryPolicy::delayMilliseconds(64), 0);
    EXPECT_EQ(SyncRetryPolicy::delayMilliseconds(1000), 0);
    // Past what 64 bits hold the wait saturates instead of wrapping to a negative number.
    for (int attempt = 0; attempt <= 63; ++attempt) {
        EXPECT_GT(SyncRetryPolicy::delayMilliseconds(attempt), 0) << attempt;
    }
}

}  // namespace
}  // namespace kestrova
