/*
 * Tests the account collection on its own, without a store or a service: which sync status save,
 * remove and import leave, which position new records take, how search filters under a locale, how
 * move renumbers and how secrets are compared. Each case fills a list with replace and then reads
 * either accounts, which keeps deleted-marked records in stored order, or visible, which drops
 * them, filters by the search and sorts by position. Small helpers build sample accounts with a
 * chosen issuer and label, mark them uploaded and pull out labels or positions for comparison.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

#include "app/accounts/AccountList.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

using test::sampleAccount;

// A fixed time, so updatedAt and deletedAt can be compared exactly; the Russian locale is the
// default for searches.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1760000000, QTimeZone::utc());
const QLocale russian(QLocale::Russian, QLocale::Russia);

// A sample account with its issuer and label replaced; an absent issuer is passed as nullopt.
OTPAccount account(int index, std::optional<QString> issuer, QString label) {
    OTPAccount result = sampleAccount(index);
    result.issuer = std::move(issuer);
    result.label = std::move(label);
    return result;
}

// A remoteID and synced status make a record look already on the service, which changes how edits
// and removals are marked.
OTPAccount uploaded(OTPAccount account) {
    account.remoteID = QUuid::createUuid();
    account.syncStatus = SyncStatus::synced;
    return account;
}

std::vector<QString> labels(const std::vector<OTPAccount>& accounts) {
    std::vector<QString> result;
    for (const auto& a : accounts) result.push_back(a.label);
    return result;
}

std::vector<qint64> sortOrders(const std::vector<OTPAccount>& accounts) {
    std::vector<qint64> result;
    for (const auto& a : accounts) result.push_back(a.sortOrder);
    return result;
}

// Which status each change leaves, and whether the record stays in the list.
TEST(AccountListTest, ChangesLeaveTheStatusTheSyncEngineExpects) {
    enum class Change { saveNew, saveEdit, remove, import };
    struct Case {
        const char* name;
        Change change;
        bool storedUploaded;  // the stored record has a remoteID
        bool signedIn;
        SyncStatus expected;
        bool stays;
    };
    // A new or imported record is pendingCreate when signed in and localOnly when not; an edit of
    // a never-uploaded record is pendingCreate even signed out, an edit of an uploaded one
    // pendingUpdate; removing an uploaded record keeps it as pendingDelete, removing a
    // never-uploaded one drops it.
    const Case cases[] = {
        {"new, signed in", Change::saveNew, false, true, SyncStatus::pendingCreate, true},
        {"new, signed out", Change::saveNew, false, false, SyncStatus::localOnly, true},
        {"edit never uploaded, signed out", Change::saveEdit, false, false,
         SyncStatus::pendingCreate, true},
        {"edit never uploaded, signed in", Change::saveEdit, false, true, SyncStatus::pendingCreate,
         true},
        {"edit uploaded", Change::saveEdit, true, false, SyncStatus::pendingUpdate, true},
        {"remove uploaded", Change::remove, true, true, SyncStatus::pendingDelete, true},
        {"remove never uploaded", Change::remove, false, true, SyncStatus::localOnly, false},
        {"import, signed in", Change::import, false, true, SyncStatus::pendingCreate, true},
        {"import, signed out", Change::import, false, false, SyncStatus::localOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OTPAccount stored = account(1, QStringLiteral("GitHub"), QStringLiteral("me"));
        if (c.storedUploaded) stored = uploaded(stored);
        AccountList list;
        // Sample 0 is a bystander, so the removal case can check that visible still shows exactly
        // one record.
        list.replace({sampleAccount(0), stored});

        // The record to look for afterwards: the stored one for edit and remove, the new one for
        // save and import.
        QUuid id = stored.id;
        switch (c.change) {
            case Change::saveNew: {
                OTPAccount fresh = sampleAccount(5);
                id = fresh.id;
                list.save(fresh, now, c.signedIn);
                break;
            }
            case Change::saveEdit: {
                OTPAccount edited = stored;
                edited.label = QStringLiteral("renamed");
                list.save(edited, now, c.signedIn);
                break;
            }
            case Change::remove:
                EXPECT_TRUE(list.remove(stored.id, now));
                break;
            case Change::import: {
                list.importAccounts({sampleAccount(7)}, c.signedIn);
                // Imports take new ids, so the imported record is found as the last one in the
                // list.
                id = list.accounts().back().id;
                break;
            }
        }

        const auto& accounts = list.accounts();
        const auto found = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const OTPAccount& a) { return a.id == id; });
        ASSERT_EQ(found != accounts.end(), c.stays);
        if (!c.stays) continue;
        EXPECT_EQ(found->syncStatus, c.expected);
        if (c.change == Change::remove) {
            // The removal time becomes deletedAt.
            EXPECT_EQ(found->deletedAt, now);
            EXPECT_TRUE(list.visible(QString(), russian).size() == 1) << "hidden at once";
        }
    }
}

TEST(AccountListTest, AnEditReplacesTheRecordInPlaceAndKeepsItsPosition) {
    AccountList list;
    list.replace({sampleAccount(0), sampleAccount(1), sampleAccount(2)});
    OTPAccount edited = sampleAccount(1);
    edited.label = QStringLiteral("renamed");
    // save finds the record by id; the list keeps three entries, the edit stays at index 1 and
    // updatedAt becomes now.
    edited.sortOrder = 1;  // as the editor hands it back
    list.save(edited, now, false);

    ASSERT_EQ(list.accounts().size(), 3u);
    EXPECT_EQ(list.accounts()[1].label, QStringLiteral("renamed"));
    EXPECT_EQ(list.accounts()[1].updatedAt, now);
    EXPECT_EQ(labels(list.visible(QString(), russian)),
              (std::vector<QString>{sampleAccount(0).label, QStringLiteral("renamed"),
                                    sampleAccount(2).label}));
}

TEST(AccountListTest, RemovingAnUnknownAccountChangesNothing) {
    AccountList list;
    list.replace({sampleAccount(0)});
    // A random id matches no record: remove returns false and the list is unchanged.
    EXPECT_FALSE(list.remove(QUuid::createUuid(), now));
    EXPECT_EQ(list.accounts(), std::vector<OTPAccount>{sampleAccount(0)});
}

// The next position counts deleted-marked accounts too, and never wraps past the largest value.
TEST(AccountListTest, NewAccountsTakeTheNextPositionWithoutOverflow) {
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        std::vector<qint64> stored;
        bool lastDeleted;
        qint64 expected;
    };
    // The next position is the largest stored sortOrder plus one, deleted-marked records included:
    // {3, 7, 1} gives 8, {-9, -4} gives -3, an empty list 0; at the qint64 maximum it stays there
    // instead of wrapping.
    const Case cases[] = {
        {"empty vault", {}, false, 0},
        {"largest 7", {3, 7, 1}, false, 8},
        {"largest 7 on a deleted-marked account", {3, 1, 7}, true, 8},
        {"negative positions", {-9, -4}, false, -3},
        {"largest possible", {2, largest}, false, largest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OTPAccount> stored;
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            OTPAccount a = uploaded(sampleAccount(static_cast<int>(i)));
            a.sortOrder = c.stored[i];
            stored.push_back(a);
        }
        // In that row the record holding the largest position is deleted-marked, yet its position
        // still counts.
        if (c.lastDeleted) stored.back().deletedAt = now;

        // Save and import run on separate lists built from the same records, so both start from
        // the same next position.
        AccountList saving;
        saving.replace(stored);
        saving.save(sampleAccount(50), now, false);
        EXPECT_EQ(saving.accounts().back().sortOrder, c.expected);

        AccountList importing;
        importing.replace(stored);
        // The first of two imports takes the same position a save would and the second one more,
        // again held at the maximum.
        importing.importAccounts({sampleAccount(60), sampleAccount(61)}, false);
        const auto& imported = importing.accounts();
        EXPECT_EQ(imported[imported.size() - 2].sortOrder, c.expected);
        EXPECT_EQ(imported.back().sortOrder, c.expected == largest ? largest : c.expected + 1);
    }
}

TEST(AccountListTest, SearchMatchesNameOrLabelIgnoringCaseByTheLocalesRules) {
    struct Case {
        const char* name;
        QString search;
        QLocale locale;
        std::vector<QString> expected;  // labels, in display order
    };
    AccountList list;
    list.replace({
        account(0, QStringLiteral("яндекс"), QStringLiteral("ivan@ya.ru")),
        account(1, QStringLiteral("   "), QStringLiteral("Рабочая почта")),  // blank issuer
        account(2, QStringLiteral("GitHub"), QStringLiteral("octo cat")),
        account(3, QStringLiteral("istanbul.gov"), QStringLiteral("vatandaş")),
        account(4, std::nullopt, QStringLiteral("ΣΟΦΟΣ")),
    });
    // Under the Turkish locale the dotted capital İ must fold so that the search finds the
    // lower-case issuer.
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString all[] = {QStringLiteral("ivan@ya.ru"), QStringLiteral("Рабочая почта"),
                           QStringLiteral("octo cat"), QStringLiteral("vatandaş"),
                           QStringLiteral("ΣΟΦΟΣ")};
    // A blank issuer falls back to the label; a single space matches the blank issuer's own record
    // and the label with a space; the all-capital label must match a lower-case search ending in
    // the final sigma.
    const Case cases[] = {
        {"empty keeps every account", QString(), russian, {std::begin(all), std::end(all)}},
        {"upper case finds a lower-case issuer", QStringLiteral("ЯНДЕКС"), russian, {all[0]}},
        {"a blank issuer is matched on the label", QStringLiteral("почта"), russian, {all[1]}},
        {"the label of a named account", QStringLiteral("OCTO"), russian, {all[2]}},
        {"a single space is a search too", QStringLiteral(" "), russian, {all[1], all[2]}},
        {"no match hides everything", QStringLiteral("gitlab"), russian, {}},
        {"a Turkish dotted capital I", QStringLiteral("İSTANBUL"), turkish, {all[3]}},
        {"final sigma", QStringLiteral("σοφος"), russian, {all[4]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(list.visible(c.search, c.locale)), c.expected);
    }
}

TEST(AccountListTest, VisibleListHidesDeletedAndSortsStablyByPosition) {
    std::vector<OTPAccount> stored = {sampleAccount(0), sampleAccount(1), sampleAccount(2),
                                      sampleAccount(3)};
    // Two records share position 5 and the one at 1 is deleted: visible drops it and shows
    // positions 2, 5, 5, the tie in stored order.
    stored[0].sortOrder = 5;
    stored[1].sortOrder = 2;
    stored[2].sortOrder = 5;
    stored[3].sortOrder = 1;
    stored[3].deletedAt = now;
    stored[2].favorite = true;  // favourites play no part
    AccountList list;
    list.replace(stored);
    // Equal positions keep their stored order.
    EXPECT_EQ(labels(list.visible(QString(), russian)),
              (std::vector<QString>{stored[1].label, stored[0].label, stored[2].label}));
}

TEST(AccountListTest, MoveFollowsTheUsualListMoveAndRenumbersTheVisibleList) {
    struct Case {
        const char* name;
        std::vector<int> from;
        int to;
        std::vector<int> expected;  // sample indices in display order
    };
    // from indexes the visible list and to counts slots before the moved items are taken out, so
    // moving 0 to 2 lands it after item 1. With {0, 2} to 4 the rest, 1 and 3, come first, then 0
    // and 2. Indices outside the list are dropped, and a destination past the end means the end.
    const Case cases[] = {
        {"down: the destination counts positions before the removal", {0}, 2, {1, 0, 2, 3}},
        {"to the end", {1}, 4, {0, 2, 3, 1}},
        {"up", {3}, 0, {3, 0, 1, 2}},
        {"several keep their order", {0, 2}, 4, {1, 3, 0, 2}},
        {"onto itself", {1}, 1, {0, 1, 2, 3}},
        {"positions past the list are ignored", {1, 9, -1}, 0, {1, 0, 2, 3}},
        {"a destination past the end means the end", {0}, 40, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountList list;
        auto stored = test::sampleAccounts(4);
        // Positions are multiplied by ten, so the result 0 to 3 can only come from the move's
        // renumbering.
        for (auto& a : stored) a.sortOrder *= 10;
        list.replace(stored);
        EXPECT_TRUE(list.move(c.from, c.to, QString(), russian));
        std::vector<QString> expected;
        for (int index : c.expected) expected.push_back(sampleAccount(index).label);
        const auto shown = list.visible(QString(), russian);
        EXPECT_EQ(labels(shown), expected);
        // After any move the visible positions are exactly 0 to 3 in display order.
        EXPECT_EQ(sortOrders(shown), (std::vector<qint64>{0, 1, 2, 3}));
        // Statuses and times are the engine's business, not a move's.
        for (const auto& a : list.accounts()) EXPECT_EQ(a.syncStatus, SyncStatus::localOnly);
    }
}

TEST(AccountListTest, MoveWithoutAnyValidPositionChangesNothing) {
    AccountList list;
    auto stored = test::sampleAccounts(2);
    stored[0].sortOrder = 10;
    stored[1].sortOrder = 20;
    list.replace(stored);
    // An empty source list and one holding only out-of-range indices both return false and leave
    // the records exactly as stored.
    EXPECT_FALSE(list.move({}, 0, QString(), russian));
    EXPECT_FALSE(list.move({2, -1}, 0, QString(), russian));
    EXPECT_EQ(list.accounts(), stored);
}

// Under a search only the visible accounts are renumbered, from 0; the hidden ones keep their
// positions, so ties appear and the stable order settles them.
TEST(AccountListTest, MoveUnderASearchRenumbersOnlyTheVisibleAccounts) {
    std::vector<OTPAccount> stored = {
        account(0, QStringLiteral("Mail A"), QStringLiteral("a")),
        account(1, QStringLiteral("Bank"), QStringLiteral("b")),
        account(2, QStringLiteral("Mail C"), QStringLiteral("c")),
        account(3, QStringLiteral("Mail D"), QStringLiteral("d")),
    };
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i].sortOrder = static_cast<qint64>(i);
    stored[3].deletedAt = now;
    AccountList list;
    list.replace(stored);

    // Under the search only a and c are visible, since b does not match and d is deleted; moving c
    // to the front renumbers c to 0 and a to 1, b keeps 1 and d keeps 3. With no search the order
    // is c, a, b, the tie between a and b kept in stored order.
    EXPECT_TRUE(list.move({1}, 0, QStringLiteral("mail"), russian));

    EXPECT_EQ(sortOrders(list.accounts()), (std::vector<qint64>{1, 1, 0, 3}));
    EXPECT_EQ(
        labels(list.visible(QString(), russian)),
        (std::vector<QString>{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(AccountListTest, ImportSkipsWhatIsAlreadyThereAndAddsTheRestAsNewRecords) {
    // Both stored records are uploaded; the deleted one holds the largest position, 4, so import
    // numbering starts at 5.
    OTPAccount live = uploaded(account(0, QStringLiteral("GitHub"), QStringLiteral("me")));
    OTPAccount deleted = uploaded(account(1, QStringLiteral("Bank"), QStringLiteral("me")));
    deleted.deletedAt = now;
    deleted.sortOrder = 4;
    AccountList list;
    list.replace({live, deleted});

    OTPAccount sameAsLive = live;  // another id, same identity
    sameAsLive.id = QUuid::createUuid();
    OTPAccount sameAsDeleted = deleted;
    sameAsDeleted.deletedAt.reset();
    OTPAccount fresh = account(2, QStringLiteral("Mail"), QStringLiteral("me"));
    fresh.favorite = true;
    fresh.version = 3;
    fresh.remoteID = QUuid::createUuid();
    OTPAccount twice = fresh;
    OTPAccount otherCase = fresh;  // keys are taken exactly as stored
    otherCase.issuer = QStringLiteral("mail");
    OTPAccount noIssuer = account(3, std::nullopt, QStringLiteral("me"));
    OTPAccount emptyIssuer = noIssuer;  // absent and empty issuers are one key
    emptyIssuer.issuer = QString();

    // Seven candidates, four added: sameAsLive matches a live record, twice and emptyIssuer repeat
    // fresh and noIssuer from earlier in the same batch, while sameAsDeleted is added because a
    // deleted-marked record blocks nothing.
    const int added = list.importAccounts(
        {sameAsLive, sameAsDeleted, fresh, twice, otherCase, noIssuer, emptyIssuer}, false);

    EXPECT_EQ(added, 4);
    const auto& accounts = list.accounts();
    ASSERT_EQ(accounts.size(), 6u);
    std::vector<OTPAccount> expectedFields = {sameAsDeleted, fresh, otherCase, noIssuer};
    for (std::size_t i = 0; i < expectedFields.size(); ++i) {
        SCOPED_TRACE(i);
        const OTPAccount& copy = accounts[2 + i];
        OTPAccount expected = expectedFields[i];
        EXPECT_NE(copy.id, expected.id);
        // Copies never keep the incoming remoteID and start as localOnly, even though fresh
        // arrived with a remoteID.
        EXPECT_FALSE(copy.remoteID);
        // Positions continue from the largest stored one, so the four copies get 5, 6, 7 and 8 in
        // batch order.
        EXPECT_EQ(copy.sortOrder, 5 + static_cast<qint64>(i));
        EXPECT_EQ(copy.syncStatus, SyncStatus::localOnly);
        // Overwriting the four fields the import sets lets the whole-record comparison prove that
        // favorite, version and the rest come across unchanged.
        expected.id = copy.id;
        expected.remoteID.reset();
        expected.sortOrder = copy.sortOrder;
        expected.syncStatus = copy.syncStatus;
        EXPECT_EQ(copy, expected) << "every other field comes over unchanged";
    }
    EXPECT_NE(accounts[2].id, accounts[3].id);

    // The same batch again adds nothing.
    const auto before = accounts;
    // Repeating part of the batch adds nothing, now that copies of sameAsDeleted and fresh are
    // live in the list.
    EXPECT_EQ(list.importAccounts({sameAsLive, sameAsDeleted, fresh, twice}, false), 0);
    EXPECT_EQ(list.accounts(), before);
}

// The same key typed another way is the same key; a deleted-marked account, the account itself
// and a key that does not decode are never a match.
TEST(AccountListTest, ASecretIsComparedByItsBytes) {
    AccountList list;
    OTPAccount spaced = account(1, QStringLiteral("GitHub"), QStringLiteral("me"));
    spaced.secretBase32 = QStringLiteral("jbsw y3dp-ehpk 3pxp");
    OTPAccount gone = account(2, QStringLiteral("Mail"), QStringLiteral("old"));
    gone.secretBase32 = QStringLiteral("GEZDGNBVGY3TQOJQ");
    gone.deletedAt = now;
    OTPAccount broken = account(3, QStringLiteral("Broken"), QStringLiteral("x"));
    broken.secretBase32 = QStringLiteral("not base32!");
    // Three stored keys: a spaced, dashed lower-case one on a live record, one on a deleted-marked
    // record and one that does not decode.
    list.replace({broken, gone, spaced});

    struct Case {
        const char* name;
        QString secret;
        std::optional<QUuid> id;  // none: a new account
        std::optional<QString> match;
    };
    // Spaces, dashes, case and padding do not count, so three spellings match; a key differing in
    // its last character or a longer one does not. A match only on a deleted record or on the
    // candidate's own id is skipped, and text that does not decode matches nothing, not even the
    // stored record with the same text.
    const Case cases[] = {
        {"same text", QStringLiteral("jbsw y3dp-ehpk 3pxp"), std::nullopt, QStringLiteral("me")},
        {"canonical text", QStringLiteral("JBSWY3DPEHPK3PXP"), std::nullopt, QStringLiteral("me")},
        {"padded", QStringLiteral("JBSWY3DPEHPK3PXP===="), std::nullopt, QStringLiteral("me")},
        {"another key", QStringLiteral("JBSWY3DPEHPK3PXQ"), std::nullopt, std::nullopt},
        {"a longer key", QStringLiteral("JBSWY3DPEHPK3PXPJBSW"), std::nullopt, std::nullopt},
        {"only a deleted one has it", QStringLiteral("GEZDGNBVGY3TQOJQ"), std::nullopt,
         std::nullopt},
        {"the account itself", QStringLiteral("JBSWY3DPEHPK3PXP"), spaced.id, std::nullopt},
        {"no key at all", QStringLiteral("not base32!"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account has its own id, so only the row that sets the stored id tests that a
        // record never matches itself.
        OTPAccount candidate = OTPAccount::newAccount();
        if (c.id) candidate.id = *c.id;
        candidate.secretBase32 = c.secret;
        const std::optional<OTPAccount> found = list.withSameSecret(candidate);
        // The found record is named by its label; nullopt stands for no match.
        EXPECT_EQ(found ? std::optional<QString>(found->label) : std::nullopt, c.match);
    }
}

}  // namespace
}  // namespace kestrova
