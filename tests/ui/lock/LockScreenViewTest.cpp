#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "lock/LockScreenView.h"
#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"

namespace kestrova {
namespace {

class LockScreenViewTest : public test::WindowHarness {
protected:
    LockScreenView& lockScreen() const { return *content().lockScreen(); }
    QLineEdit* pinField() const {
        return lockScreen().findChild<QLineEdit*>(QStringLiteral("pinField"));
    }
    QPushButton* unlockButton() const {
        return lockScreen().findChild<QPushButton*>(QStringLiteral("unlockButton"));
    }
    void typePIN(const QString& pin) {
        pinField()->clear();
        QTest::keyClicks(pinField(), pin);
    }
};

TEST_F(LockScreenViewTest, AStoredPINLocksAtStartAndOnlyTheRightPINUnlocks) {
    start(test::sampleAccounts(2), true);
    ASSERT_TRUE(store->isLocked());
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_EQ(lockScreen().geometry(), content().rect());
    EXPECT_FALSE(
        lockScreen().findChild<QPushButton*>(QStringLiteral("biometricsButton"))->isVisible());

    typePIN(QStringLiteral("246"));
    EXPECT_FALSE(unlockButton()->isEnabled());
    typePIN(QStringLiteral("1111"));
    EXPECT_TRUE(unlockButton()->isEnabled());
    QTest::keyClick(pinField(), Qt::Key_Return);
    EXPECT_FALSE(unlockButton()->isEnabled());  // one attempt at a time
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->errorMessage().has_value(); }));
    EXPECT_EQ(*store->errorMessage(), QStringLiteral("Неверный PIN."));
    ASSERT_NE(content().errorAlert(), nullptr);
    EXPECT_TRUE(store->isLocked());
    EXPECT_TRUE(lockScreen().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return unlockButton()->isEnabled(); }));
    content().errorAlert()->findChild<QPushButton*>(QStringLiteral("errorOkButton"))->click();

    typePIN(test::storedPIN);
    unlockButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isLocked(); }));
    EXPECT_FALSE(lockScreen().isVisible());
    EXPECT_EQ(store->errorMessage(), std::nullopt);
}

TEST_F(LockScreenViewTest, TheLockCommandIsEnabledOnlyWithAPINAndLocksWithAnEmptyField) {
    start();
    QAction* lock = window->lockAction();
    EXPECT_EQ(lock->text(), QStringLiteral("Заблокировать Kestrova"));
    EXPECT_FALSE(lock->isEnabled());

    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    EXPECT_TRUE(lock->isEnabled());
    lock->trigger();
    EXPECT_TRUE(store->isLocked());
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_TRUE(pinField()->isVisible());
    EXPECT_TRUE(pinField()->text().isEmpty());

    ASSERT_TRUE(test::await(store->unlock(QStringLiteral("1357"))));
    EXPECT_FALSE(lockScreen().isVisible());
    ASSERT_TRUE(test::await(store->disablePIN(QStringLiteral("1357"))));
    EXPECT_FALSE(lock->isEnabled());
}

TEST_F(LockScreenViewTest, LeavingTheApplicationCoversTheCodesAndComingBackUncoversThem) {
    // The offscreen platform never takes the focus away from a window, so the test announces the
    // application's state as Qt does when the desktop moves the focus.
    start(test::sampleAccounts(1));
    EXPECT_FALSE(lockScreen().isVisible());

    // Without a PIN the cover is the plain one: nothing to type.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(store->privacyCovered());
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_FALSE(pinField()->isVisible());
    EXPECT_FALSE(store->isLocked());

    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(store->privacyCovered());
    EXPECT_FALSE(lockScreen().isVisible());

    // With a PIN, leaving locks and the cover asks for it.
    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(store->isLocked());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_TRUE(pinField()->isVisible());
}

}  // namespace
}  // namespace kestrova
