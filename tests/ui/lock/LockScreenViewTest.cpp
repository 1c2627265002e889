#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/lock/FingerprintPrompt.h"
#include "ui/lock/LockScreenView.h"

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
    // The overlay fades out before it is gone.
    bool overlayGoes() const {
        return QTest::qWaitFor([this] { return lockScreen().isHidden(); });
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
    // The wrong PIN is gone, so what is typed next is a new PIN rather than more of the old one;
    // the field has the focus back once the alert is closed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return pinField()->text().isEmpty(); }));
    content().errorAlert()->findChild<QPushButton*>(QStringLiteral("errorOkButton"))->click();
    EXPECT_EQ(window->focusWidget(), pinField());
    QTest::keyClicks(window->focusWidget(), QStringLiteral("2468"));
    EXPECT_EQ(pinField()->text(), QStringLiteral("2468"));

    typePIN(test::storedPIN);
    unlockButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isLocked(); }));
    EXPECT_TRUE(overlayGoes());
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
    EXPECT_TRUE(overlayGoes());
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
    EXPECT_TRUE(overlayGoes());

    // With a PIN, leaving only covers as well (a code copied into another program costs no
    // PIN); the desktop hiding the application locks, and the cover then asks for the PIN.
    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(store->privacyCovered());
    EXPECT_FALSE(store->isLocked());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(overlayGoes());
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_TRUE(store->isLocked());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_TRUE(pinField()->isVisible());
}

// The overlay fades: on its way out it still covers the window with what it showed and lets no
// click through; locked again before it is gone, it comes back as it was. A slow fade keeps the
// test off the machine's speed.
TEST_F(LockScreenViewTest, TheOverlayFadesOutAndComesBackIfLockedMeanwhile) {
    start(test::sampleAccounts(1), true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !lockScreen().isFading(); }));
    lockScreen().setFadeDuration(60'000);
    typePIN(test::storedPIN);
    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_TRUE(lockScreen().isLeaving());
    EXPECT_TRUE(pinField()->isVisible());
    EXPECT_TRUE(lockScreen().testAttribute(Qt::WA_TransparentForMouseEvents));

    store->lockNow();
    EXPECT_FALSE(lockScreen().isLeaving());
    EXPECT_FALSE(lockScreen().testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(lockScreen().isVisible());
    EXPECT_EQ(pinField()->text(), test::storedPIN);

    lockScreen().setFadeDuration(1);
    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    EXPECT_TRUE(overlayGoes());
    EXPECT_FALSE(lockScreen().isLeaving());
}

// The fingerprint prompt is up while the reader is asked; "Использовать PIN" ends the check and
// leaves the PIN field, with no message.
TEST_F(LockScreenViewTest, TheFingerprintPromptOffersThePINInstead) {
    harness.preferences->setBool(test::biometricsKey, true);
    harness.biometrics->hold();
    start(test::sampleAccounts(1), true);
    auto* useFingerprint = lockScreen().findChild<QPushButton*>(QStringLiteral("biometricsButton"));
    ASSERT_TRUE(useFingerprint->isVisible());
    useFingerprint->click();
    auto* prompt = content().fingerprintPrompt();
    ASSERT_TRUE(QTest::qWaitFor([prompt] { return prompt->isVisible(); }));
    EXPECT_EQ(prompt->findChild<QLabel*>(QStringLiteral("fingerprintReason"))->text(),
              LockController::unlockReason());
    EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);

    prompt->findChild<QPushButton*>(QStringLiteral("usePINButton"))->click();
    EXPECT_FALSE(prompt->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->biometricPrompt().isEmpty(); }));
    EXPECT_TRUE(store->isLocked());
    EXPECT_FALSE(store->errorMessage());

    // A check that ends by itself closes the prompt.
    harness.biometrics->answerWith(test::ScriptedBiometrics::Answer::match);
    useFingerprint->click();
    ASSERT_TRUE(QTest::qWaitFor([prompt] { return prompt->isVisible(); }));
    harness.biometrics->release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !store->isLocked(); }));
    EXPECT_FALSE(prompt->isVisible());
}

}  // namespace
}  // namespace kestrova
