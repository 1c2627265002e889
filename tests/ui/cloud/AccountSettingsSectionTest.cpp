/*
 * Drives the settings' account block over a real main window and the fake sync service: what it
 * shows signed in and out, the change-password and delete-account dialogs, Tab order and signing
 * out. Each test calls open(), which registers the user on the fake service, optionally stores a
 * session, starts the window with two sample codes, waits for the first sync and then builds the
 * section. The dialogs work asynchronously, so settle() waits until a dialog is gone, hidden or
 * idle before the test checks the store and the service.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/cloud/AccountSettingsSection.h"
#include "ui/cloud/ChangePasswordView.h"
#include "ui/cloud/DeleteAccountView.h"
#include "ui/cloud/LoginView.h"
#include "ui/cloud/RevealingSecureField.h"

namespace kestrova {
namespace {

using test::ScriptedAnswer;

const QString email = QStringLiteral("me@example.org");
const QString password = QStringLiteral("password1");

class AccountSettingsSectionTest : public test::WindowHarness {
protected:
    // Sleeps on the manual clock end at once, so waits that go through it do not hold up the
    // tests.
    AccountSettingsSectionTest() { harness.clock->setSleepsEndAtOnce(true); }

    // The window started signed in (or not) with two codes, and the block shown beside it, as
    // the settings' account tab shows it; the codes are on the service once the start is over.
    void open(bool signedIn = true, std::optional<QString> userPassword = password) {
        // A nullopt password creates a user without one, as the set-password test needs.
        harness.service.addUser(email, userPassword);
        if (signedIn) harness.storeSession();
        start(test::sampleAccounts(2));
        if (signedIn) {
            // When signed in, waits for the first sync so the two codes are on the service, then
            // loads the profile the section reads, such as whether a password is set.
            ASSERT_TRUE(QTest::qWaitFor([this] { return store->lastSyncAt().has_value(); }));
            test::await(store->refreshAccountProfile());
        }
        section = std::make_unique<AccountSettingsSection>(*store);
        section->show();
    }
    void TearDown() override {
        // Drops the section first, then drains the store's pending writes in
        // WindowHarness::TearDown.
        section.reset();
        WindowHarness::TearDown();
    }
    QPushButton* button(const char* name) const {
        return section->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The sign-out button and its confirmation's answer.
    void signOut(bool confirmed) {
        button("signOutButton")->click();
        // The confirmation is read from the section rather than searched for among the top-level
        // windows.
        QMessageBox* question = section->signOutConfirmation();
        ASSERT_NE(question, nullptr);
        question
            ->findChild<QPushButton*>(confirmed ? QStringLiteral("confirmSignOutButton")
                                                : QStringLiteral("cancelSignOutButton"))
            ->click();
    }
    static QLineEdit* field(QWidget* dialog, const char* name) {
        // The fields are RevealingSecureField wrappers, and typing goes to the line edit inside.
        return dialog->findChild<RevealingSecureField*>(QString::fromLatin1(name))->lineEdit();
    }
    static void type(QLineEdit* field, const QString& text) {
        // Select-all then insert replaces whatever the previous case left, as typing over a
        // selection would.
        field->selectAll();
        field->insert(text);
    }
    template <class Dialog>
    void settle(Dialog* dialog) {
        // QPointer notices if the dialog is deleted while the test waits.
        const QPointer<Dialog> alive(dialog);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !alive || !alive->isVisible() || !alive->isWorking(); }));
        // One more pass of the event loop lets what the finished request queued reach the store
        // and the section before the checks.
        QTest::qWait(0);
    }

    std::unique_ptr<AccountSettingsSection> section;
};

TEST_F(AccountSettingsSectionTest, SignedInShowsTheAddressAndTheSyncState) {
    open();
    EXPECT_EQ(section->findChild<QLabel*>(QStringLiteral("accountEmail"))->text(), email);
    EXPECT_TRUE(section->findChild<QLabel*>(QStringLiteral("syncState"))
                    ->text()
                    .startsWith(QStringLiteral("Обновлено ")));
    EXPECT_EQ(button("changePasswordButton")->text(), QStringLiteral("Сменить пароль…"));
    EXPECT_TRUE(button("deleteAccountButton")->isVisible());
    EXPECT_TRUE(button("signOutButton")->isVisible());
    EXPECT_FALSE(button("signInButton")->isVisible());
}

TEST_F(AccountSettingsSectionTest, SignedOutTheSignInButtonClosesTheSettingsFirst) {
    open(false);
    EXPECT_TRUE(button("signInButton")->isVisible());
    EXPECT_FALSE(button("signOutButton")->isVisible());
    // Settings are opened first, so the click can be seen closing them.
    store->setPresentSettings(true);
    std::vector<QString> order;
    QObject::connect(store.get(), &AppStore::presentSettingsChanged, section.get(),
                     [&] { order.push_back(QStringLiteral("settings")); });
    QObject::connect(store.get(), &AppStore::presentLoginChanged, section.get(),
                     [&] { order.push_back(QStringLiteral("login")); });

    button("signInButton")->click();

    EXPECT_FALSE(store->presentSettings());
    EXPECT_TRUE(store->presentLogin());
    // Settings close before the login opens: the order of the two change signals is what is
    // checked.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("settings"), QStringLiteral("login")}));
    // The login view appears in the main window's content.
    ASSERT_TRUE(content().loginView());
    EXPECT_TRUE(content().loginView()->isVisible());
}

// What Tab visits, in order, from `first` on: the widgets that take the focus by Tab and are shown.
std::vector<QWidget*> tabStops(QWidget* first, std::size_t count) {
    // count bounds the walk. The focus chain is circular, so the walk also stops when it comes
    // back to first.
    std::vector<QWidget*> stops{first};
    for (QWidget* next = first->nextInFocusChain(); next != first && stops.size() < count;
         next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            stops.push_back(next);
        }
    }
    return stops;
}

// Tab goes from one password field to the next; the eye buttons follow the fields. The new
// password is told its rule where it is typed.
TEST_F(AccountSettingsSectionTest, TabGoesFromFieldToFieldBeforeTheEyeButtons) {
    open();
    button("changePasswordButton")->click();
    ChangePasswordView* dialog = section->changePasswordView();
    ASSERT_TRUE(dialog && dialog->isVisible());
    auto* current =
        dialog->findChild<RevealingSecureField*>(QStringLiteral("currentPasswordField"));
    auto* next = dialog->findChild<RevealingSecureField*>(QStringLiteral("newPasswordField"));
    auto* repeated =
        dialog->findChild<RevealingSecureField*>(QStringLiteral("repeatedPasswordField"));
    EXPECT_EQ(next->lineEdit()->placeholderText(),
              QStringLiteral("Новый пароль (минимум 8 символов)"));
    // Six stops: the three line edits, then the three reveal buttons.
    EXPECT_EQ(tabStops(current->lineEdit(), 6),
              (std::vector<QWidget*>{current->lineEdit(), next->lineEdit(), repeated->lineEdit(),
                                     current->revealButton(), next->revealButton(),
                                     repeated->revealButton()}));
}

TEST_F(AccountSettingsSectionTest, ChangingThePasswordSignsInAgainWithTheNewOne) {
    open();
    button("changePasswordButton")->click();
    ChangePasswordView* dialog = section->changePasswordView();
    ASSERT_TRUE(dialog && dialog->isVisible());
    // The dialogs have fixed widths: 440 here, 460 for the delete dialog.
    EXPECT_EQ(dialog->width(), 440);
    QLineEdit* current = field(dialog, "currentPasswordField");
    QLineEdit* next = field(dialog, "newPasswordField");
    QLineEdit* repeated = field(dialog, "repeatedPasswordField");
    auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("submitButton"));
    EXPECT_EQ(submit->text(), QStringLiteral("Сменить"));

    // The submit button is enabled only when all three fields are filled, the new password has at
    // least 8 characters and the repeat matches it exactly, case and trailing space included. "new
    // pas" has 7 characters and fails; "new pass" has 8 and passes.
    struct Case {
        QString current, next, repeated;
        bool enabled;
    } cases[] = {
        {password, QStringLiteral("new pass"), QStringLiteral("new pass"), true},
        {password, QStringLiteral("new pas"), QStringLiteral("new pas"), false},
        {password, QStringLiteral("new pass"), QStringLiteral("New pass"), false},
        {password, QStringLiteral("new pass"), QStringLiteral("new pass "), false},
        {QString(), QStringLiteral("new pass"), QStringLiteral("new pass"), false},
    };
    for (const Case& c : cases) {
        type(current, c.current);
        type(next, c.next);
        type(repeated, c.repeated);
        EXPECT_EQ(submit->isEnabled(), c.enabled)
            << c.current.toStdString() << " / " << c.next.toStdString() << " / "
            << c.repeated.toStdString();
    }

    // With a wrong current password the service refuses: the dialog stays open with an error and
    // the session survives.
    type(current, QStringLiteral("not the password"));
    type(next, QStringLiteral("new password"));
    type(repeated, QStringLiteral("new password"));
    submit->click();
    settle(dialog);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный текущий пароль."));
    EXPECT_TRUE(store->session());
    // Clears the error so the next check sees only what the second attempt sets.
    store->setErrorMessage(std::nullopt);

    // New and repeated still hold "new password", so only the current field is retyped.
    type(current, password);
    submit->click();
    settle(dialog);
    // Success closes the dialog or deletes it, and either passes.
    EXPECT_FALSE(section->changePasswordView() && section->changePasswordView()->isVisible());
    EXPECT_EQ(harness.service.password(email), QStringLiteral("new password"));
    // Signed in again at once with the new password: the codes stay, nothing to do.
    EXPECT_TRUE(store->session());
    EXPECT_FALSE(store->accounts().empty());
    EXPECT_FALSE(store->errorMessage());
    EXPECT_FALSE(button("signInButton")->isVisible());
}

TEST_F(AccountSettingsSectionTest, AnAccountWithoutAPasswordSetsOneWithoutACurrentPassword) {
    // The user has no password, and the profile makes the section offer to set one.
    open(true, std::nullopt);
    ASSERT_TRUE(store->accountProfile());
    EXPECT_EQ(button("changePasswordButton")->text(), QStringLiteral("Задать пароль…"));
    button("changePasswordButton")->click();
    ChangePasswordView* dialog = section->changePasswordView();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<RevealingSecureField*>(QStringLiteral("currentPasswordField"))
                     ->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Задать пароль"));
    auto* submit = dialog->findChild<QPushButton*>(QStringLiteral("submitButton"));
    EXPECT_EQ(submit->text(), QStringLiteral("Задать"));
    type(field(dialog, "newPasswordField"), QStringLiteral("first password"));
    type(field(dialog, "repeatedPasswordField"), QStringLiteral("first password"));
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    settle(dialog);

    EXPECT_EQ(harness.service.password(email), QStringLiteral("first password"));
    const auto requests =
        harness.service.server().requests("POST", QStringLiteral("auth/password/change"));
    ASSERT_EQ(requests.size(), 1u);
    // The request has no currentPassword key at all, not an empty one.
    EXPECT_FALSE(requests[0].jsonBody().contains(QStringLiteral("currentPassword")));
}

TEST_F(AccountSettingsSectionTest, DeletingTheAccountNeedsItsPassword) {
    open();
    button("deleteAccountButton")->click();
    DeleteAccountView* dialog = section->deleteAccountView();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->width(), 460);
    QLineEdit* typed = field(dialog, "passwordField");
    auto* erase = dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"));
    // Delete is disabled until something is typed; any text enables it, right or wrong.
    EXPECT_FALSE(erase->isEnabled());
    type(typed, QStringLiteral("wrong"));
    ASSERT_TRUE(erase->isEnabled());
    erase->click();
    settle(dialog);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(store->errorMessage(), QStringLiteral("Неверный пароль."));
    EXPECT_TRUE(harness.service.hasUser(email));
    store->setErrorMessage(std::nullopt);

    type(typed, password);
    erase->click();
    settle(dialog);
    EXPECT_FALSE(section->deleteAccountView() && section->deleteAccountView()->isVisible());
    // The right password removes the user, ends the session and empties the local codes.
    EXPECT_FALSE(harness.service.hasUser(email));
    EXPECT_FALSE(store->session());
    EXPECT_TRUE(store->accounts().empty());
}

// The button is not the File menu's "Выйти", and it asks first, saying where the codes go.
TEST_F(AccountSettingsSectionTest, SigningOutAsksFirstAndEmptiesThisComputersVault) {
    open();
    // Both sample codes reached the service, which must still hold them after signing out.
    ASSERT_EQ(harness.service.items(email).size(), 2u);
    EXPECT_EQ(button("signOutButton")->text(), QStringLiteral("Выйти из аккаунта"));
    button("signOutButton")->click();
    QMessageBox* question = section->signOutConfirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Выйти из аккаунта?"));
    EXPECT_EQ(question->text(),
              QStringLiteral("Все коды будут удалены с этого компьютера. В облаке Kestrova они "
                             "сохранятся: войдите снова, чтобы вернуть их сюда."));
    // Cancel is the default button, so Enter does not sign out.
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("confirmSignOutButton"))->text(),
              QStringLiteral("Выйти из аккаунта"));
    question->findChild<QPushButton*>(QStringLiteral("cancelSignOutButton"))->click();
    // Lets the cancel's handling run before the state is checked.
    QTest::qWait(0);
    EXPECT_TRUE(store->session());
    EXPECT_EQ(store->accounts().size(), 2u);

    signOut(true);
    // While the sign-out runs, the button is disabled against a second click.
    EXPECT_FALSE(button("signOutButton")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !section->isSigningOut(); }));

    EXPECT_FALSE(store->session());
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_TRUE(button("signInButton")->isVisible());
    // Signing out empties only this computer; the service keeps both codes.
    EXPECT_EQ(harness.service.items(email).size(), 2u);
    EXPECT_FALSE(store->errorMessage());
}

TEST_F(AccountSettingsSectionTest, SigningOutIsRefusedWhileACodeIsNotOnTheService) {
    open();
    // A code added here cannot reach the service.
    for (int i = 0; i < 10; ++i) {
        harness.service.server().enqueue("POST", QStringLiteral("vault/items"),
                                         ScriptedAnswer::breakOff());
    }
    // The code is saved locally; only its upload fails.
    test::await(store->save(test::sampleAccount(7)));
    // The count includes the unsent code, which must still be there after the refused sign-out.
    const std::size_t codes = store->accounts().size();

    signOut(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !section->isSigningOut(); }));

    EXPECT_EQ(store->errorMessage(),
              QStringLiteral("Не удалось выйти: некоторые коды ещё не сохранены на сервере. "
                             "Проверьте подключение и повторите попытку."));
    EXPECT_TRUE(store->session());
    EXPECT_EQ(store->accounts().size(), codes);
    EXPECT_TRUE(button("signOutButton")->isEnabled());
    // The refusal comes before any logout request reaches the service.
    EXPECT_TRUE(harness.service.server().requests("POST", QStringLiteral("auth/logout")).empty());
}

}  // namespace
}  // namespace kestrova
