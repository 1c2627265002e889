/*
 * Runs VaultMerge on a one-account list and checks what the list holds afterwards: merge with a
 * pulled item that the account may be in step with, edited against, deleted against or not know at
 * all, and takeAnswer with the service's reply to an upload. newerItem builds the service's copy
 * of the sample account one version on, renamed and moved to sort order 9, so each case shows
 * whether the remote name, the local name or neither won. For each merge case the table gives the
 * expected list length and the first account's status, label, version and whether it holds a
 * remote snapshot.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include <vector>

#include "core/sync/VaultMerge.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

// UTC times, so compared dates do not depend on the local time zone.
QDateTime at(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

// The item the service holds of the sample account, one version on and renamed there.
RemoteVaultItem newerItem(const OTPAccount& account) {
    RemoteVaultItem item;
    item.id = *account.remoteID;
    item.payload = account.payload();
    item.payload->label = QStringLiteral("renamed there");
    // Sort order 9 differs from the local place; the checks expect a merged account to keep its
    // own place and only a newly added account to take 9.
    item.payload->sortOrder = 9;
    // One version past the account's: with the sample at 4 the item is at 5, the version the table
    // expects wherever the remote side or the revived edit wins.
    item.version = account.version + 1;
    item.createdAt = at(1000);
    item.updatedAt = at(2000);
    return item;
}

// One account here meets one pulled item: what the list holds afterwards.
TEST(VaultMergeTest, APulledItemLandsOnTheListAsItsRulesSay) {
    const OTPAccount base = test::sampleRemoteAccount();
    const QDateTime now = at(5000);
    enum Change { none, deleted, noSecret, noPayload, unknownID, takenClientID };
    struct Expected {
        std::size_t count;
        SyncStatus status;  // of the first account
        const char* label;  // of the first account
        qint64 version;     // of the first account
        bool heldSnapshot;
    };
    struct Case {
        const char* name;
        SyncStatus status;
        Change change;
        Expected expected;
    };
    // Traced: a pendingUpdate account meeting the newer item becomes a conflict that keeps its
    // label and version 4 and holds the remote copy; if the item was deleted there, the edit is
    // queued again at version 5.
    const Case cases[] = {
        {"in step: takes the newer item",
         SyncStatus::synced,
         none,
         {1, SyncStatus::synced, "renamed there", 5, false}},
        {"edited here: held as a conflict",
         SyncStatus::pendingUpdate,
         none,
         {1, SyncStatus::conflict, "edited here", 4, true}},
        {"edited here, deleted there: the edit goes up again",
         SyncStatus::pendingUpdate,
         deleted,
         {1, SyncStatus::pendingUpdate, "edited here", 5, false}},
        {"in step, deleted there: leaves the list",
         SyncStatus::synced,
         deleted,
         {0, SyncStatus::synced, "", 0, false}},
        {"deleted here, changed there: comes back",
         SyncStatus::pendingDelete,
         none,
         {1, SyncStatus::synced, "renamed there", 5, false}},
        {"in step, an item without its secret",
         SyncStatus::synced,
         noSecret,
         {1, SyncStatus::synced, "renamed there", 5, false}},
        {"an item without content changes nothing",
         SyncStatus::synced,
         noPayload,
         {1, SyncStatus::synced, "edited here", 4, false}},
        {"an unknown item is added after the account",
         SyncStatus::synced,
         unknownID,
         {2, SyncStatus::synced, "edited here", 4, false}},
        {"an unknown item whose client id is taken here",
         SyncStatus::synced,
         takenClientID,
         {2, SyncStatus::synced, "edited here", 4, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTPAccount account = base;
        account.syncStatus = c.status;
        account.label = QStringLiteral("edited here");
        // A pending deletion carries a deletion time, which the checks below expect cleared once
        // the account comes back synced.
        if (c.status == SyncStatus::pendingDelete) account.deletedAt = at(1500);
        RemoteVaultItem item = newerItem(base);
        if (c.change == deleted) item.deletedAt = at(2000);
        if (c.change == noSecret) item.payload->secretBase32.reset();
        if (c.change == noPayload) item.payload.reset();
        if (c.change == unknownID || c.change == takenClientID) item.id = QUuid::createUuid();
        // A client id that names no account here; the added account is expected to take it as its
        // own id.
        if (c.change == unknownID)
            item.clientId = QStringLiteral("1A2B3C4D-0000-4000-8000-000000000001");
        // The account's own id, in a spelling that names no account here.
        if (c.change == takenClientID) item.clientId = account.id.toString(QUuid::WithoutBraces);
        std::vector<OTPAccount> accounts{account};

        // merge changes the vector in place; now is the sync time an account records when it takes
        // the item.
        VaultMerge::merge(accounts, {item}, now);

        ASSERT_EQ(accounts.size(), c.expected.count);
        if (accounts.empty()) continue;
        const OTPAccount& first = accounts.front();
        EXPECT_EQ(first.syncStatus, c.expected.status);
        EXPECT_EQ(first.label, QString::fromUtf8(c.expected.label));
        EXPECT_EQ(first.version, c.expected.version);
        // In every case the first account keeps the local secret and place, so an item without a
        // secret leaves the stored one.
        EXPECT_EQ(first.secretBase32, base.secretBase32);
        EXPECT_EQ(first.sortOrder, base.sortOrder);
        EXPECT_EQ(first.conflictRemote.has_value(), c.expected.heldSnapshot);
        if (first.conflictRemote) {
            // What the user compares: the content there, without its position.
            EXPECT_EQ(first.conflictRemote->payload.label, QStringLiteral("renamed there"));
            EXPECT_FALSE(first.conflictRemote->payload.sortOrder);
            EXPECT_EQ(first.conflictRemote->version, 5);
        }
        // Only cases where the item won are checked for the new sync time and a cleared deletion.
        if (first.syncStatus == SyncStatus::synced && c.expected.version == 5) {
            EXPECT_EQ(first.lastSyncedAt, now);
            EXPECT_FALSE(first.deletedAt);
        }
        if (accounts.size() == 2) {
            const OTPAccount& added = accounts.back();
            EXPECT_EQ(added.remoteID, item.id);
            EXPECT_EQ(added.label, QStringLiteral("renamed there"));
            EXPECT_EQ(added.sortOrder, 9);
            EXPECT_EQ(added.createdAt, item.createdAt);
            // An unused client id becomes the new account's id; one already taken here yields an
            // id different from the existing account's.
            if (c.change == unknownID) {
                EXPECT_EQ(added.id, QUuid::fromString(*item.clientId));
            } else {
                EXPECT_NE(added.id, account.id);
            }
        }
    }
}

// An account edited while its upload was in flight keeps the edit and only learns its item.
TEST(VaultMergeTest, AnAnswerDoesNotOverwriteAnEditMadeWhileItWasOnItsWay) {
    // sent is the account as it went up; edited is what the list holds when the answer arrives.
    OTPAccount sent = test::sampleRemoteAccount();
    sent.syncStatus = SyncStatus::pendingCreate;
    sent.remoteID.reset();
    OTPAccount edited = sent;
    edited.label = QStringLiteral("renamed meanwhile");
    std::vector<OTPAccount> accounts{edited};
    RemoteVaultItem answer = newerItem(test::sampleRemoteAccount());
    // The answer carries the payload that was sent, not the later edit.
    answer.payload = sent.payload();

    // The edit stays and the account learns its remote id; pendingUpdate marks the edit for the
    // next upload.
    ASSERT_TRUE(VaultMerge::takeAnswer(accounts, answer, sent, at(5000)));
    EXPECT_EQ(accounts[0].label, QStringLiteral("renamed meanwhile"));
    EXPECT_EQ(accounts[0].remoteID, answer.id);
    EXPECT_EQ(accounts[0].syncStatus, SyncStatus::pendingUpdate);

    // With the list holding just what was sent, the answer is taken whole: synced at the answer's
    // version.
    accounts[0] = sent;
    ASSERT_TRUE(VaultMerge::takeAnswer(accounts, answer, sent, at(5000)));
    EXPECT_EQ(accounts[0].syncStatus, SyncStatus::synced);
    EXPECT_EQ(accounts[0].version, answer.version);

    std::vector<OTPAccount> gone;
    // With no account in the list to match, takeAnswer returns false.
    EXPECT_FALSE(VaultMerge::takeAnswer(gone, answer, sent, at(5000)));
}

}  // namespace
}  // namespace kestrova
