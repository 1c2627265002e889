/*
 * Tests for the PIN settings section and the PIN dialog it opens, against the store in
 * WindowHarness. SetUp starts the window and builds a separately owned PinSettingsSection over the
 * same store. open() clicks a section button and asserts that a dialog came up, type() refills the
 * fields, and confirmAndSettle() clicks confirm and waits until the dialog closes or the store
 * reports an error. Tests that expect a refusal clear the store's error afterwards, so the next
 * confirmAndSettle() does not end early on the stale message.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/UiHarness.h"
#include "ui/lock/PINDialog.h"
#include "ui/lock/PinSettingsSection.h"
#include "ui/settings/SettingsDialog.h"

namespace kestrova {
namespace {

class PINDialogTest : public test::WindowHarness {
protected:
    void SetUp() override {
        start();
        section = std::make_unique<PinSettingsSection>(*store);
        section->show();
    }
    void open(const QString& button) {
        section->findChild<QPushButton*>(button)->click();
        ASSERT_NE(section->openDialog(), nullptr);
    }
    PINDialog* dialog() const { return section->openDialog(); }
    bool dialogOpen() const { return dialog() && dialog()->isVisible(); }
    QPushButton* confirm() const {
        return dialog()->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    }
    // Both fields are cleared first so each case starts fresh; the repeat field is typed only when
    // visible, because the dialog for removing the PIN hides it.
    void type(const QString& pin, const QString& repeated = {}) {
        auto* first = dialog()->findChild<QLineEdit*>(QStringLiteral("pinField"));
        auto* second = dialog()->findChild<QLineEdit*>(QStringLiteral("repeatedField"));
        first->clear();
        second->clear();
        QTest::keyClicks(first, pin);
        if (second->isVisible()) QTest::keyClicks(second, repeated);
    }
    QLineEdit* field(const char* name) const {
        return dialog()->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // Until the dialog has closed or the store has refused.
    void confirmAndSettle() {
        confirm()->click();
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !dialogOpen() || store->errorMessage().has_value(); }));
        QTest::qWait(0);
    }

    std::unique_ptr<PinSettingsSection> section;
};

TEST_F(PINDialogTest, SaveNeedsFourCharactersTypedTheSameTwice) {
    open(QStringLiteral("setUpPINButton"));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Настроить PIN"));
    EXPECT_EQ(field("pinField")->placeholderText(), QStringLiteral("Новый PIN (минимум 4 цифры)"));
    struct Case {
        const char* pin;
        const char* repeated;
        bool enabled;
    };
    // Traced cases: 3 characters stay disabled; equal 4-character entries enable; a mismatch or a
    // different length disables. "12a4" enables too, so the dialog checks only length and
    // equality, and the store refuses the letter in the next test.
    for (const Case c :
         {Case{"135", "135", false}, Case{"1357", "1357", true}, Case{"1357", "1358", false},
          Case{"13579", "1357", false}, Case{"12a4", "12a4", true}}) {
        type(QString::fromUtf8(c.pin), QString::fromUtf8(c.repeated));
        EXPECT_EQ(confirm()->isEnabled(), c.enabled) << c.pin << " / " << c.repeated;
    }
}

TEST_F(PINDialogTest, ARefusedPINKeepsTheDialogOpenAndAnAcceptedOneClosesIt) {
    open(QStringLiteral("setUpPINButton"));
    type(QStringLiteral("12a4"), QStringLiteral("12a4"));
    confirmAndSettle();
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("PIN должен содержать минимум 4 цифры."));
    // The refused PIN is gone from both fields, ready to be typed afresh.
    EXPECT_TRUE(field("pinField")->text().isEmpty());
    EXPECT_TRUE(field("repeatedField")->text().isEmpty());
    EXPECT_EQ(dialog()->focusWidget(), field("pinField"));
    // Cleared so that the next confirmAndSettle() waits for the real outcome instead of returning
    // on this error.
    store->setErrorMessage(std::nullopt);

    type(QStringLiteral("1357"), QStringLiteral("1357"));
    confirmAndSettle();
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(store->pinEnabled());
    // After a PIN is set, the section shows the button for removing it in place of the setup
    // button.
    EXPECT_TRUE(section->findChild<QPushButton*>(QStringLiteral("disablePINButton"))->isVisible());
    EXPECT_FALSE(section->findChild<QPushButton*>(QStringLiteral("setUpPINButton"))->isVisible());
}

TEST_F(PINDialogTest, RemovingThePINNeedsTheCurrentOne) {
    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    open(QStringLiteral("disablePINButton"));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Отключить PIN"));
    // Removing asks only for the current PIN, so the repeat field is hidden.
    EXPECT_FALSE(dialog()->findChild<QLineEdit*>(QStringLiteral("repeatedField"))->isVisible());
    type(QStringLiteral("9999"));
    confirmAndSettle();
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный PIN."));
    EXPECT_TRUE(store->pinEnabled());
    EXPECT_TRUE(field("pinField")->text().isEmpty());
    EXPECT_EQ(dialog()->focusWidget(), field("pinField"));
    store->setErrorMessage(std::nullopt);

    type(QStringLiteral("1357"));
    confirmAndSettle();
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(store->pinEnabled());
}

// The fingerprint is offered only where a reader can be used; elsewhere the switch says why.
TEST_F(PINDialogTest, WithoutAReaderTheFingerprintSwitchIsOffWithItsReason) {
    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    // A new section is built for each case, and the loop waits until the store reports the
    // reader's availability. The reason text is checked in both cases, even while it is hidden.
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "a reader" : "no reader");
        harness.biometrics->setAvailable(available);
        auto opened = std::make_unique<PinSettingsSection>(*store);
        opened->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->biometricsAvailable() == available; }));
        auto* fingerprint = opened->findChild<QCheckBox*>(QStringLiteral("biometricsSwitch"));
        auto* reason = opened->findChild<QLabel*>(QStringLiteral("biometricsMissing"));
        EXPECT_TRUE(fingerprint->isVisible());
        EXPECT_EQ(fingerprint->isEnabled(), available);
        EXPECT_EQ(reason->isVisible(), !available);
        EXPECT_EQ(reason->text(),
                  QStringLiteral("Вход по отпечатку пальца недоступен на этом компьютере."));
    }
}

// In the settings dialog the reason is shown whole, not cut to a narrow column.
TEST_F(PINDialogTest, TheFingerprintsReasonIsShownWholeInTheSettings) {
    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    harness.biometrics->setAvailable(false);
    find<QPushButton>(QStringLiteral("settingsItem"))->click();
    SettingsDialog* dialog = content().settingsDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->biometricsAvailable() == false; }));
    // A short wait after the availability change comes before the label is measured.
    QTest::qWait(20);
    auto* reason = dialog->findChild<QLabel*>(QStringLiteral("biometricsMissing"));
    ASSERT_TRUE(reason && reason->isVisible());
    // The label must be at least as tall as its wrapped text needs at its current width, which
    // shows it is not cut off.
    EXPECT_GE(reason->height(), reason->heightForWidth(reason->width()));
}

}  // namespace
}  // namespace kestrova
