#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "lock/PINDialog.h"
#include "lock/PinSettingsSection.h"
#include "ui/UiHarness.h"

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
    void type(const QString& pin, const QString& repeated = {}) {
        auto* first = dialog()->findChild<QLineEdit*>(QStringLiteral("pinField"));
        auto* second = dialog()->findChild<QLineEdit*>(QStringLiteral("repeatedField"));
        first->clear();
        second->clear();
        QTest::keyClicks(first, pin);
        if (second->isVisible()) QTest::keyClicks(second, repeated);
    }
    void confirmAndSettle() {
        confirm()->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogOpen() || confirm()->isEnabled(); }));
    }

    std::unique_ptr<PinSettingsSection> section;
};

TEST_F(PINDialogTest, SaveNeedsFourCharactersTypedTheSameTwice) {
    open(QStringLiteral("setUpPINButton"));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Настроить PIN"));
    struct Case {
        const char* pin;
        const char* repeated;
        bool enabled;
    };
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
    store->setErrorMessage(std::nullopt);

    type(QStringLiteral("1357"), QStringLiteral("1357"));
    confirmAndSettle();
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(store->pinEnabled());
    EXPECT_TRUE(section->findChild<QPushButton*>(QStringLiteral("disablePINButton"))->isVisible());
    EXPECT_FALSE(section->findChild<QPushButton*>(QStringLiteral("setUpPINButton"))->isVisible());
}

TEST_F(PINDialogTest, RemovingThePINNeedsTheCurrentOne) {
    ASSERT_TRUE(test::await(store->setPIN(QStringLiteral("1357"))));
    open(QStringLiteral("disablePINButton"));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Отключить PIN"));
    EXPECT_FALSE(dialog()->findChild<QLineEdit*>(QStringLiteral("repeatedField"))->isVisible());
    type(QStringLiteral("9999"));
    confirmAndSettle();
    ASSERT_TRUE(dialogOpen());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный PIN."));
    EXPECT_TRUE(store->pinEnabled());

    type(QStringLiteral("1357"));
    confirmAndSettle();
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(store->pinEnabled());
}

}  // namespace
}  // namespace kestrova
