#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/accounts/AccountListModel.h"
#include "ui/accounts/AccountListView.h"
#include "ui/accounts/AccountRow.h"
#include "ui/accounts/CodeText.h"
#include "ui/brand/BrandLogo.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

class ContentViewTest : public test::WindowHarness {
protected:
    AccountListModel& model() const { return *content().accountList()->accountModel(); }
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < model().rowCount(); ++row) {
            names << model().index(row).data().toString();
        }
        return names;
    }
    QString shownCode(int row) const {
        return model().index(row).data(AccountListModel::CodeRole).toString();
    }
    bool emptyVaultShown() const {
        return find<QWidget>(QStringLiteral("emptyVault"))->isVisible();
    }
};

TEST_F(ContentViewTest, AnEmptyVaultShowsThePlaceholderWhoseButtonOpensTheEditor) {
    start();
    EXPECT_TRUE(emptyVaultShown());
    EXPECT_FALSE(content().accountList()->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Кодов пока нет"));
    find<QPushButton>(QStringLiteral("addFirstButton"))->click();
    EXPECT_TRUE(store->presentAdd());
}

// Until the vault has been read, no accounts does not mean an empty vault: the placeholder's "no
// codes yet" waits. The read cannot end before the event loop turns, so the window is looked at
// right after it is shown.
TEST_F(ContentViewTest, ThePlaceholderWaitsForTheVaultToBeRead) {
    for (const bool withAccounts : {false, true}) {
        SCOPED_TRACE(withAccounts ? "a vault with accounts" : "an empty vault");
        // The first round's store lets go of the vault before the second writes it.
        window.reset();
        store.reset();
        if (storage) test::await(storage->loadAccounts());
        storage.reset();
        KestrovaTheme::apply(*qApp);
        if (withAccounts) harness.storeVault(test::sampleAccounts(2));
        store = makeStore();
        window = std::make_unique<MainWindow>(*store);
        window->show();
        EXPECT_FALSE(store->hasReadVault());
        EXPECT_FALSE(emptyVaultShown());
        EXPECT_TRUE(content().accountList()->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([this] { return store->hasBootstrapped(); }));
        EXPECT_TRUE(store->hasReadVault());
        EXPECT_EQ(emptyVaultShown(), !withAccounts);
        EXPECT_EQ(model().rowCount(), withAccounts ? 2 : 0);
    }
}

TEST_F(ContentViewTest, TheListShowsEveryAccountWithItsCodeAtTheClocksTime) {
    start(test::sampleAccounts(3));
    EXPECT_FALSE(emptyVaultShown());
    EXPECT_TRUE(content().accountList()->isVisible());
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Issuer 0"), QStringLiteral("Issuer 1"),
                                         QStringLiteral("Issuer 2")}));
    EXPECT_EQ(shownCode(1), CodeText::display(test::sampleAccount(1), harness.clock->now()));
    EXPECT_EQ(model().index(1).data(AccountListModel::LabelRole).toString(),
              QStringLiteral("user1@example.com"));
}

// The logo is looked up by the issuer, or by the display name when there is no issuer; the
// display name gives the letter. Only the opaque middle of the logo's tile is compared, so the
// row's own background does not matter.
TEST_F(ContentViewTest, EachRowShowsItsBrandLogoOrTheDisplayNamesLetter) {
    std::vector<OTPAccount> accounts = test::sampleAccounts(4);
    accounts[0].issuer = QStringLiteral("GitHub");
    accounts[1].issuer = std::nullopt;
    accounts[1].label = QStringLiteral("Twitter");
    accounts[2].issuer = QStringLiteral("   ");  // blank: no brand, the label's letter
    accounts[2].label = QStringLiteral("github");
    accounts[3].issuer = QStringLiteral("Acme");
    start(accounts);
    const struct {
        std::optional<QString> name;
        QString fallback;
    } expected[] = {{QStringLiteral("GitHub"), QStringLiteral("GitHub")},
                    {QStringLiteral("Twitter"), QStringLiteral("Twitter")},
                    {std::nullopt, QStringLiteral("github")},
                    {std::nullopt, QStringLiteral("Acme")}};
    AccountListView& list = *content().accountList();
    const QImage shown = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.devicePixelRatio(), 1.0);
    for (int row = 0; row < 4; ++row) {
        const QRect box = AccountRow::layout(list.visualRect(model().index(row))).avatar;
        QImage logo(box.size(), QImage::Format_RGB32);
        logo.fill(Qt::black);
        QPainter painter(&logo);
        BrandLogo::paint(painter, QRectF(QPointF(), box.size()), expected[row].name,
                         expected[row].fallback);
        painter.end();
        const QRect middle = QRect(QPoint(), box.size()).adjusted(14, 14, -14, -14);
        // Text may be anti-aliased a little differently on a widget; another picture differs by far
        // more than that.
        int differing = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y) {
            for (int x = middle.left(); x <= middle.right(); ++x) {
                const QColor a = logo.pixelColor(x, y);
                const QColor b = shown.pixelColor(box.topLeft() + QPoint(x, y));
                const int difference =
                    std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
                if (difference > 40) ++differing;
            }
        }
        EXPECT_LT(differing, middle.width() * middle.height() / 20) << "row " << row;
    }
}

TEST_F(ContentViewTest, TypingInTheSearchFieldFiltersAndANoMatchSaysNothingWasFound) {
    start(test::sampleAccounts(12));
    auto* search = find<QLineEdit>(QStringLiteral("searchField"));
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Поиск по кодам…"));
    QTest::keyClicks(search, QStringLiteral("issuer 1"));
    EXPECT_EQ(store->search(), QStringLiteral("issuer 1"));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Issuer 1"), QStringLiteral("Issuer 10"),
                                         QStringLiteral("Issuer 11")}));
    // A filtered list is not the vault's order: no dragging while searching.
    EXPECT_FALSE(model().flags(model().index(0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model().moveRow(QModelIndex(), 0, QModelIndex(), 3));

    // Someone with codes is told that the search found none, not that there are none.
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_TRUE(emptyVaultShown());
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyTitle"))->text(),
              QStringLiteral("Ничего не найдено"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyHint"))->text(),
              QStringLiteral("По запросу «issuer 1x» нет кодов."));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("addFirstButton"))->isVisible());
    search->clear();
    QTest::keyClicks(search, QStringLiteral("I"));
    EXPECT_EQ(model().rowCount(), 12);
}

// With no codes at all a search changes nothing: the vault is empty, and says so.
TEST_F(ContentViewTest, ASearchInAnEmptyVaultStillOffersTheFirstCode) {
    start();
    store->setSearch(QStringLiteral("git"));
    EXPECT_TRUE(emptyVaultShown());
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Кодов пока нет"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("addFirstButton"))->isVisible());
}

// A reset of the shown list (here by a search) is laid out at once: the next paint draws its rows,
// without waiting for a turn of the event loop.
TEST_F(ContentViewTest, AListChangedWhileShownIsDrawnWithItsRowsAtTheNextPaint) {
    start(test::sampleAccounts(12));
    QWidget& viewport = *content().accountList()->viewport();
    store->setSearch(QStringLiteral("issuer 1"));
    const QImage atOnce = viewport.grab().toImage();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(atOnce, viewport.grab().toImage());
}

TEST_F(ContentViewTest, DraggingARowMovesItInTheStore) {
    start(test::sampleAccounts(4));
    EXPECT_TRUE(model().flags(model().index(0)) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(content().accountList()->dragDropMode(), QAbstractItemView::InternalMove);
    // Row 0 dropped before row 3: the destination counts positions before the removal.
    ASSERT_TRUE(model().moveRow(QModelIndex(), 0, QModelIndex(), 3));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Issuer 1"), QStringLiteral("Issuer 2"),
                                         QStringLiteral("Issuer 0"), QStringLiteral("Issuer 3")}));
}

TEST_F(ContentViewTest, ClickingCopyPutsTheDigitsWithoutTheSpaceAndShowsFeedbackFor1_4Seconds) {
    std::vector<OTPAccount> accounts = test::sampleAccounts(2);
    accounts[0].digits = 8;
    start(accounts);
    AccountListView& list = *content().accountList();
    const QRect row = list.visualRect(model().index(0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, AccountRow::layout(row).copy.center());

    const QString code = CodeText::forCopy(shownCode(0));
    EXPECT_EQ(code.size(), 8);
    EXPECT_EQ(harness.clipboard->text(), code);
    EXPECT_TRUE(model().index(0).data(AccountListModel::CopiedRole).toBool());
    EXPECT_FALSE(model().index(1).data(AccountListModel::CopiedRole).toBool());

    // A second row copied later keeps its own 1.4 seconds.
    harness.clock->advance(1000ms);
    list.copy(1);
    harness.clock->advance(399ms);
    EXPECT_TRUE(model().index(0).data(AccountListModel::CopiedRole).toBool());
    harness.clock->advance(1ms);
    EXPECT_FALSE(model().index(0).data(AccountListModel::CopiedRole).toBool());
    EXPECT_TRUE(model().index(1).data(AccountListModel::CopiedRole).toBool());
    harness.clock->advance(1000ms);
    EXPECT_FALSE(model().index(1).data(AccountListModel::CopiedRole).toBool());
}

TEST_F(ContentViewTest, TheNewCodeOfAPeriodShowsOnTheNextTick) {
    start(test::sampleAccounts(1));
    const QString before = shownCode(0);
    // The clock starts 10 seconds into a 30-second period.
    harness.clock->advance(20s);
    EXPECT_EQ(shownCode(0), before);  // nothing moves between ticks
    content().accountList()->tick();
    EXPECT_EQ(shownCode(0), CodeText::display(test::sampleAccount(0), harness.clock->now()));
    EXPECT_NE(shownCode(0), before);
    EXPECT_EQ(model().now(), harness.clock->now());
}

TEST_F(ContentViewTest, DeletingAsksFirstAndOnlyTheConfirmationDeletes) {
    start(test::sampleAccounts(2));
    QMenu* menu = content().accountList()->actionsMenu(0);
    auto* remove = menu->findChild<QAction*>(QStringLiteral("deleteAction"));
    ASSERT_NE(remove, nullptr);

    remove->trigger();
    QMessageBox* alert = openAlert(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Удалить код?"));
    // Signed out, no other device is concerned; the code is named by its service and account.
    EXPECT_EQ(alert->text(),
              QStringLiteral("Код Issuer 0 (user0@example.com) будет удалён с этого компьютера."));
    alert->findChild<QPushButton*>(QStringLiteral("cancelDeleteButton"))->click();
    EXPECT_EQ(model().rowCount(), 2);

    content().accountList()->confirmDelete(0);
    alert = openAlert(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(alert, nullptr);
    alert->findChild<QPushButton*>(QStringLiteral("confirmDeleteButton"))->click();
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Issuer 1")});
    ASSERT_TRUE(QTest::qWaitFor([this] { return harness.vaultOnDisk().size() == 1; }));
    delete menu;
}

TEST_F(ContentViewTest, SignedInTheDeleteConfirmationSpeaksOfTheSynchronisedDevices) {
    harness.storeSession();
    start(test::sampleAccounts(1));
    ASSERT_TRUE(store->session());
    content().accountList()->confirmDelete(0);
    QMessageBox* alert = openAlert(QStringLiteral("deleteConfirmation"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Код Issuer 0 (user0@example.com) будет удалён со "
                                            "всех синхронизированных устройств."));
    alert->findChild<QPushButton*>(QStringLiteral("cancelDeleteButton"))->click();
}

TEST_F(ContentViewTest, AnErrorShowsInTheKestrovaAlertAndOkClearsIt) {
    start();
    store->setErrorMessage(QStringLiteral("Первая ошибка."));
    QMessageBox* alert = content().errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Kestrova"));
    EXPECT_EQ(alert->text(), QStringLiteral("Первая ошибка."));
    // The last failure wins while the alert is up.
    store->setErrorMessage(QStringLiteral("Вторая ошибка."));
    EXPECT_EQ(alert->text(), QStringLiteral("Вторая ошибка."));

    alert->findChild<QPushButton*>(QStringLiteral("errorOkButton"))->click();
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    // Escape dismisses too, and the next failure shows again.
    store->setErrorMessage(QStringLiteral("Третья ошибка."));
    ASSERT_NE(content().errorAlert(), nullptr);
    QTest::keyClick(content().errorAlert(), Qt::Key_Escape);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(ContentViewTest, TheSidebarAndTheMenuCommandsSetTheStoresFlags) {
    start();
    find<QPushButton>(QStringLiteral("guidesItem"))->click();
    EXPECT_EQ(store->mainSection(), MainSection::guides);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("guidesPage"))->isVisible());
    find<QPushButton>(QStringLiteral("accountsItem"))->click();
    EXPECT_EQ(store->mainSection(), MainSection::accounts);

    find<QPushButton>(QStringLiteral("backupsItem"))->click();
    EXPECT_EQ(store->settingsSection(), SettingsSection::backup);
    EXPECT_TRUE(store->presentSettings());

    find<QAction>(QStringLiteral("accountSettingsCommand"))->trigger();
    EXPECT_EQ(store->settingsSection(), SettingsSection::account);
    find<QAction>(QStringLiteral("addCommand"))->trigger();
    EXPECT_TRUE(store->presentAdd());
    EXPECT_EQ(find<QAction>(QStringLiteral("addCommand"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_N));

    // Signed out, the header's sync button has nothing to run.
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("syncButton"))->isEnabled());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("accountSummary"))->findChild<QLabel*>()->text(),
              QStringLiteral("Войдите, чтобы синхронизировать коды"));
    // The guides section asked the loopback service for its listing: the answer arrives before
    // the test ends, so no request is left in flight at exit.
    QTest::qWait(300);
}

// Offline is a state, not an error: a save that cannot reach the service shows no alert; the
// account box and the sync button say so, with the changes waiting, and the rows still waiting
// to go up are marked. When the service is back, the marks go.
TEST_F(ContentViewTest, OfflineIsShownQuietlyWithTheChangesThatWait) {
    harness.clock->setSleepsEndAtOnce(true);
    harness.storeSession();
    start(test::sampleAccounts(2));
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->lastSyncAt().has_value(); }));
    for (int i = 0; i < 3; ++i) {
        harness.service.server().enqueue("PATCH", QString(), test::ScriptedAnswer::breakOff());
    }
    OTPAccount renamed = store->visibleAccounts()[0];
    renamed.label = QStringLiteral("renamed offline");

    test::await(store->save(renamed));

    ASSERT_TRUE(QTest::qWaitFor([this] { return store->isOffline() && !store->isSyncing(); }));
    EXPECT_FALSE(store->errorMessage());
    EXPECT_EQ(content().errorAlert(), nullptr);
    auto* summary = find<QPushButton>(QStringLiteral("accountSummary"));
    const QString caption = summary->findChild<QLabel*>(QStringLiteral("accountCaption"))->text();
    EXPECT_TRUE(caption.contains(QStringLiteral("когда связь восстановится")))
        << caption.toStdString();
    auto* sync = find<QPushButton>(QStringLiteral("syncButton"));
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_TRUE(sync->property("offline").toBool());
    EXPECT_EQ(store->pendingUploadCount(), 1);
    const auto waiting = [this] {
        int rows = 0;
        for (int row = 0; row < model().rowCount(); ++row) {
            rows += model().index(row).data(AccountListModel::WaitingRole).toBool() ? 1 : 0;
        }
        return rows;
    };
    EXPECT_EQ(waiting(), 1);

    sync->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isOffline() && !store->isSyncing(); }));
    EXPECT_EQ(waiting(), 0);
    EXPECT_FALSE(sync->property("offline").toBool());
    EXPECT_TRUE(summary->findChild<QLabel*>(QStringLiteral("accountCaption"))
                    ->text()
                    .startsWith(QStringLiteral("Обновлено")));
}

// A service that does not answer in time is tried again; meanwhile the window says so quietly,
// and the codes stay usable.
TEST_F(ContentViewTest, AServiceThatDoesNotAnswerIsShownAsBeingTriedAgain) {
    transferTimeout = 300ms;
    harness.storeSession();
    start(test::sampleAccounts(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->lastSyncAt().has_value(); }));
    auto* summary = find<QPushButton>(QStringLiteral("accountSummary"));
    auto* caption = summary->findChild<QLabel*>(QStringLiteral("accountCaption"));

    harness.service.server().enqueue("GET", QStringLiteral("vault/items"),
                                     test::ScriptedAnswer::hang());
    auto run = store->sync();
    // The first try timed out; the second waits for the back-off on the store's clock.
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->isWaitingForServer(); }));
    EXPECT_EQ(caption->text(), QStringLiteral("Сервер не отвечает, повторяем…"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("syncButton"))->toolTip(),
              QStringLiteral("Сервер не отвечает, повторяем…"));
    EXPECT_FALSE(model().index(0).data(AccountListModel::CodeRole).toString().isEmpty());
    EXPECT_FALSE(store->errorMessage());

    harness.clock->advance(1s);
    test::await(std::move(run));
    EXPECT_FALSE(store->isWaitingForServer());
    EXPECT_FALSE(store->isOffline());
    EXPECT_TRUE(caption->text().startsWith(QStringLiteral("Обновлено")));
}

}  // namespace
}  // namespace kestrova
