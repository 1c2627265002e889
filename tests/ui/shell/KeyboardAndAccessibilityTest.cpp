#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/accounts/AccountListModel.h"
#include "ui/accounts/AccountListView.h"
#include "ui/accounts/CodeText.h"
#include "ui/lock/LockScreenView.h"

namespace kestrova {
namespace {

class KeyboardAndAccessibilityTest : public test::WindowHarness {
protected:
    QLineEdit* searchField() const { return find<QLineEdit>(QStringLiteral("searchField")); }
    AccountListView* list() const { return content().accountList(); }
    // Whether Tab, pressed a few times from the search field, brings the keyboard to the list.
    bool tabReachesListFromSearch() const {
        searchField()->setFocus(Qt::TabFocusReason);
        for (int presses = 0; presses < 10; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == list()) return true;
        }
        return false;
    }
};

// The whole round without a mouse: find, filter, empty the search, reach the list, copy the
// current row with Return or Ctrl+C, open its actions with the menu key.
TEST_F(KeyboardAndAccessibilityTest, TheListWorksWithoutAMouse) {
    start(test::sampleAccounts(3));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), searchField());
    QTest::keyClicks(searchField(), QStringLiteral("Issuer 2"));
    EXPECT_EQ(store->visibleAccounts().size(), 1u);
    QTest::keyClick(searchField(), Qt::Key_Escape);
    EXPECT_TRUE(store->search().isEmpty());
    EXPECT_EQ(store->visibleAccounts().size(), 3u);

    ASSERT_TRUE(tabReachesListFromSearch());
    list()->setCurrentIndex(list()->model()->index(1, 0));
    const QString digits =
        CodeText::forCopy(CodeText::display(test::sampleAccount(1), harness.clock->now()));
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_C, Qt::ControlModifier}}) {
        harness.clipboard->copyElsewhere(QStringLiteral("earlier"));
        QTest::keyClick(list(), key, modifiers);
        EXPECT_EQ(harness.clipboard->text(), digits);
    }

    QTest::keyClick(list(), Qt::Key_Menu);
    auto* menu = list()->findChild<QMenu*>(QStringLiteral("accountActions"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

// A screen reader hears each row as whose code it is and the code; a secure field never gives
// away what was typed.
TEST_F(KeyboardAndAccessibilityTest, RowsAreNamedAndSecureFieldsKeepTheirText) {
    start(test::sampleAccounts(2), true);
    const QModelIndex row = list()->model()->index(0, 0);
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Issuer 0, user0@example.com, ") +
                  CodeText::display(test::sampleAccount(0), harness.clock->now()));

    auto* pin = content().lockScreen()->findChild<QLineEdit*>(QStringLiteral("pinField"));
    QTest::keyClicks(pin, QStringLiteral("2468"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(pin);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->text(QAccessible::Value).contains(QStringLiteral("2468")));
    EXPECT_FALSE(field->text(QAccessible::Name).contains(QStringLiteral("2468")));
}

// Behind the lock screen no key reaches the codes: the window beneath leaves the Tab chain, its
// shortcuts stop, and the commands that open a dialog are off until the lock goes.
TEST_F(KeyboardAndAccessibilityTest, NoKeyReachesTheCodesBehindTheLock) {
    start(test::sampleAccounts(2), true);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* pin = content().lockScreen()->findChild<QLineEdit*>(QStringLiteral("pinField"));
    pin->setFocus();
    for (int presses = 0; presses < 10; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), list());
        EXPECT_NE(QApplication::focusWidget(), searchField());
    }
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_NE(QApplication::focusWidget(), searchField());
    EXPECT_FALSE(window->findChild<QAction*>(QStringLiteral("addCommand"))->isEnabled());
    EXPECT_FALSE(
        window->findChild<QAction*>(QStringLiteral("accountSettingsCommand"))->isEnabled());
    EXPECT_FALSE(harness.clipboard->text());

    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("addCommand"))->isEnabled());
    EXPECT_TRUE(tabReachesListFromSearch());
}

}  // namespace
}  // namespace kestrova
