/*
 * Tests the dialog that settles a sync conflict, and the account rows that lead to it. Each test
 * builds a conflicted account with `conflicted()` before `start()`, because that helper stores the
 * session, the service item and the sync cursor the store reads when it starts. The tests then
 * open the dialog by clicking the row's conflict mark through `openFromRow()`. They check the two
 * cards and their live codes, and the privacy cover. They also check what keeping, accepting or
 * postponing does to the stored account and to the service's item. The fixture's `harness`,
 * `store` and `content()` are shared by all helpers and tests.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/accounts/AccountListModel.h"
#include "ui/accounts/AccountListView.h"
#include "ui/accounts/AccountRow.h"
#include "ui/accounts/CodeText.h"
#include "ui/conflict/ConflictCard.h"
#include "ui/conflict/ConflictResolutionView.h"

namespace kestrova {
namespace {

// The signed-in account on the fake service: the owner of the added item and the suffix of the
// sync cursor's preference key.
const QString email = QStringLiteral("me@example.org");
// Key of the other device's version; it differs from sample account 0's key, which is what makes
// the two cards' codes differ.
const QString otherSecret = QStringLiteral("GEZDGNBVGY3TQOJQ");

// This computer renamed the account while another device renamed it and changed its key; the
// service holds the other device's version.
class ConflictResolutionViewTest : public test::WindowHarness {
protected:
    // Signed in, the service holds the other device's version, and the last pull has already
    // seen it. Without a snapshot, the account is signed out and on its own.
    OTPAccount conflicted(bool withSnapshot = true) {
        OTPAccount account = test::sampleAccount(0);
        // A label other than the remote one, so each card's label shows which version it comes
        // from.
        account.label = QStringLiteral("here@example.org");
        account.syncStatus = SyncStatus::conflict;
        // Without a snapshot there is no session, no service item, no `remoteID` and no
        // `conflictRemote`, so the dialog has no remote card.
        if (!withSnapshot) return account;

        // The session has to be stored before `start()` so that the store comes up signed in.
        harness.storeSession();
        const auto item = harness.service.addItem(
            email,
            test::FakeSyncService::payload(QStringLiteral("Remote Inc"),
                                           QStringLiteral("there@example.org"), otherSecret));
        // The cursor is set one second after the item's update time, as if a pull had already
        // fetched the item, so the first pull does not bring it in again.
        harness.preferences->setDate(QStringLiteral("kestrova.sync.cursor.") + email,
                                     item.updatedAt.addSecs(1));
        // `remoteID` and `version` tie the local account to the service item; keeping the local
        // version later uploads to this same id.
        account.remoteID = item.id;
        account.version = item.version;
        // The snapshot repeats what was uploaded, with the same `version` and `updatedAt` as the
        // item.
        OTPConflictSnapshot remote;
        remote.payload.issuer = QStringLiteral("Remote Inc");
        remote.payload.label = QStringLiteral("there@example.org");
        remote.payload.secretBase32 = otherSecret;
        remote.version = item.version;
        remote.updatedAt = item.updatedAt;
        account.conflictRemote = remote;
        return account;
    }

    // Scans the store's accounts by id; when none matches, `ADD_FAILURE` records a failure that
    // does not stop the test and a default account is returned.
    OTPAccount stored(const QUuid& id) const {
        for (const OTPAccount& account : store->accounts()) {
            if (account.id == id) return account;
        }
        ADD_FAILURE() << "no account";
        return {};
    }

    // Opens the dialog the way the user does: a click on the row's conflict mark.
    ConflictResolutionView* openFromRow(int row) {
        AccountListView* list = content().accountList();
        // The conflict rectangle is derived from the row's visual rect, and the click goes to its
        // centre in viewport coordinates. Without a conflict mark, no dialog opens and the result
        // is null.
        const QRect mark =
            AccountRow::layout(list->visualRect(list->model()->index(row, 0))).conflict;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mark.center());
        return content().conflictDialog();
    }

    static QString text(QWidget* card, const char* name) {
        return card->findChild<QLabel*>(QLatin1String(name))->text();
    }
    static QPushButton* button(QWidget* dialog, const char* name) {
        return dialog->findChild<QPushButton*>(QLatin1String(name));
    }
};

TEST_F(ConflictResolutionViewTest, TheDialogShowsBothVersionsWithTheirOwnLiveCodes) {
    const OTPAccount account = conflicted();
    start({account, test::sampleAccount(1)});
    ConflictResolutionView* dialog = openFromRow(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());

    ConflictCard* local = dialog->localCard();
    ConflictCard* remote = dialog->remoteCard();
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(text(local, "cardTitle"), QStringLiteral("На этом компьютере"));
    EXPECT_EQ(text(local, "cardHeading"), QStringLiteral("Issuer 0"));
    EXPECT_EQ(text(local, "cardLabel"), QStringLiteral("here@example.org"));
    EXPECT_EQ(text(remote, "cardTitle"), QStringLiteral("На другом устройстве"));
    EXPECT_EQ(text(remote, "cardHeading"), QStringLiteral("Remote Inc"));
    EXPECT_EQ(text(remote, "cardLabel"), QStringLiteral("there@example.org"));
    EXPECT_EQ(text(local, "cardUpdatedAt"), ConflictCard::modificationTime(account.updatedAt));

    // Each card computes its code from its own version's key.
    const QDateTime now = harness.clock->now();
    // Both expected codes use the same `now`, so they differ only by the version's key.
    EXPECT_EQ(local->code(), CodeText::display(account, now));
    EXPECT_EQ(remote->code(),
              CodeText::display(ConflictResolutionView::remoteVersion(account), now));
    EXPECT_NE(local->code(), remote->code());
    // The cards follow the clock on their own timer.
    harness.clock->advance(std::chrono::seconds(30));
    const QString next = CodeText::display(account, harness.clock->now());
    EXPECT_TRUE(QTest::qWaitFor([&] { return local->code() == next; }, 3000));

    // The dialog stays up under the privacy cover, but its codes do not show.
    store->applicationBecameInactive();
    ASSERT_TRUE(store->privacyCovered());
    for (ConflictCard* card : {local, remote}) {
        // Under the cover, neither card shows any digit.
        EXPECT_FALSE(card->code().contains(QRegularExpression(QStringLiteral("\\d"))));
    }
    // Captured before becoming active, so the wait can tell the new sync from the earlier one.
    const auto syncedBefore = store->lastSyncAt();
    store->applicationBecameActive();
    EXPECT_EQ(local->code(), next);
    // Coming back starts a synchronisation in the background: it ends before the test does.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return store->lastSyncAt() != syncedBefore && !store->isSyncing(); }, 10000));
}

// The way a conflict arises between two computers: the other one stored a new key, this one
// renamed the account before it heard of it, and its clock runs two minutes ahead of the
// service. The rename does not undo the new key; the row's mark opens the dialog with both.
TEST_F(ConflictResolutionViewTest, AnEditMadeOnTwoComputersOpensTheDialogWithBoth) {
    harness.clock->setSleepsEndAtOnce(true);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The service's clock and this computer's clock are separate; this computer runs 120 seconds
    // ahead of the service.
    const auto serviceClock = std::make_shared<test::ManualClock>(now);
    harness.service.setClock([serviceClock] { return serviceClock->now(); });
    harness.clock = std::make_shared<test::ManualClock>(now.addSecs(120));
    harness.clock->setSleepsEndAtOnce(true);
    harness.storeSession();
    const OTPAccount x = test::sampleAccount(0);
    start({x});
    // The first sync must finish so the account is uploaded before the other computer starts.
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->lastSyncAt() && !store->isSyncing(); }));

    // A second store on the same fake service, whose clock agrees with the service.
    test::StoreHarness otherComputer(harness.service);
    otherComputer.clock = std::make_shared<test::ManualClock>(now);
    otherComputer.clock->setSleepsEndAtOnce(true);
    otherComputer.storeSession();
    auto other = otherComputer.makeStore();
    test::await(other->bootstrap());
    // The service's clock moves five seconds before the other computer saves.
    serviceClock->advance(std::chrono::seconds(5));
    OTPAccount newKey = other->accounts()[0];
    newKey.secretBase32 = otherSecret;
    test::await(other->save(newKey));

    // Starts from the stored copy, which carries the `remoteID` and `version` from the sync, not
    // from `x`.
    OTPAccount renamed = stored(x.id);
    renamed.label = QStringLiteral("here@example.org");
    test::await(store->save(renamed));
    // Waits until a push has marked the account as conflicted and syncing has stopped.
    ASSERT_TRUE(QTest::qWaitFor([this, &x] {
        return stored(x.id).syncStatus == SyncStatus::conflict && !store->isSyncing();
    }));
    EXPECT_FALSE(store->errorMessage());

    ConflictResolutionView* dialog = openFromRow(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_NE(dialog->remoteCard(), nullptr);
    EXPECT_EQ(text(dialog->localCard(), "cardLabel"), QStringLiteral("here@example.org"));
    EXPECT_EQ(dialog->remoteCard()->code(),
              CodeText::display(ConflictResolutionView::remoteVersion(stored(x.id)),
                                harness.clock->now()));
    // The service still holds the other computer's key.
    const auto item = harness.service.item(email, *stored(x.id).remoteID);
    ASSERT_TRUE(item && item->payload);
    EXPECT_EQ(item->payload->value(QStringLiteral("secretBase32")).toString(), otherSecret);
}

TEST_F(ConflictResolutionViewTest, HeadingFallsBackToTheLabelForABlankIssuer) {
    const QString label = QStringLiteral("me@example.org");
    // A missing or whitespace-only issuer falls back to the label; any other issuer is returned as
    // given, spaces included.
    const struct {
        std::optional<QString> issuer;
        QString heading;
    } cases[] = {
        {std::nullopt, label},
        {QStringLiteral("   \n"), label},
        {QStringLiteral(" GitHub "), QStringLiteral(" GitHub ")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConflictCard::heading(c.issuer, label), c.heading);
    }
}

TEST_F(ConflictResolutionViewTest, KeepingThisVersionUploadsItAndClosesOnceDone) {
    const OTPAccount account = conflicted();
    start({account});
    ConflictResolutionView* dialog = openFromRow(0);
    ASSERT_NE(dialog, nullptr);
    button(dialog, "keepLocalButton")->click();
    // `conflictDialog()` becomes null only when the dialog has closed after the upload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content().conflictDialog(); }));

    const OTPAccount kept = stored(account.id);
    EXPECT_EQ(kept.syncStatus, SyncStatus::synced);
    EXPECT_FALSE(kept.conflictRemote.has_value());
    // Looked up by the `remoteID` set in `conflicted()`; its label must now be this computer's.
    const auto item = harness.service.item(email, *account.remoteID);
    ASSERT_TRUE(item && item->payload);
    EXPECT_EQ(item->payload->value(QStringLiteral("label")).toString(),
              QStringLiteral("here@example.org"));
}

TEST_F(ConflictResolutionViewTest, AcceptingTheOtherVersionTakesItsKey) {
    const OTPAccount account = conflicted();
    start({account});
    ConflictResolutionView* dialog = openFromRow(0);
    ASSERT_NE(dialog, nullptr);
    button(dialog, "acceptRemoteButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !content().conflictDialog(); }));

    const OTPAccount accepted = stored(account.id);
    EXPECT_EQ(accepted.syncStatus, SyncStatus::synced);
    EXPECT_EQ(accepted.label, QStringLiteral("there@example.org"));
    EXPECT_EQ(accepted.secretBase32, otherSecret);
}

TEST_F(ConflictResolutionViewTest, LaterAndAcceptWithoutSnapshotChangeNothing) {
    const OTPAccount account = conflicted(false);
    start({account});
    const OTPAccount before = stored(account.id);
    // The dialog is reopened for each button. With no snapshot, accepting must leave the account
    // exactly as it was.
    for (const char* name : {"resolveLaterButton", "acceptRemoteButton"}) {
        ConflictResolutionView* dialog = openFromRow(0);
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_EQ(dialog->remoteCard(), nullptr);
        button(dialog, name)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !content().conflictDialog(); })) << name;
        EXPECT_EQ(stored(account.id), before) << name;
    }
    // The row keeps its mark: it opens the dialog again.
    EXPECT_NE(openFromRow(0), nullptr);
}

TEST_F(ConflictResolutionViewTest, ConflictEntriesLeadTheMenuOfConflictRowsOnly) {
    const OTPAccount account = conflicted();
    start({account, test::sampleAccount(1)});
    // Row 1 has no conflict, so its click opens nothing.
    EXPECT_EQ(openFromRow(1), nullptr) << "a row without conflict has no mark to press";
    // Lists the menu's entries with `-` for separators, and closes the menu so that each call
    // starts fresh.
    const auto names = [&](int row) {
        QStringList result;
        QMenu* menu = content().accountList()->actionsMenu(row);
        for (QAction* action : menu->actions()) {
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        menu->close();
        return result;
    };
    EXPECT_EQ(names(0), (QStringList{QStringLiteral("Оставить локальную версию"),
                                     QStringLiteral("Принять версию с сервера"),
                                     QStringLiteral("-"), QStringLiteral("Редактировать"),
                                     QStringLiteral("-"), QStringLiteral("Удалить")}));
    EXPECT_EQ(names(1), (QStringList{QStringLiteral("Редактировать"), QStringLiteral("-"),
                                     QStringLiteral("Удалить")}));

    QMenu* menu = content().accountList()->actionsMenu(0);
    // The action is found by object name and triggered without showing the menu; it has the same
    // result as the dialog's accept button.
    menu->findChild<QAction*>(QStringLiteral("acceptRemoteAction"))->trigger();
    menu->close();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stored(account.id).syncStatus == SyncStatus::synced; }));
    EXPECT_EQ(stored(account.id).label, QStringLiteral("there@example.org"));
}

}  // namespace
}  // namespace kestrova
