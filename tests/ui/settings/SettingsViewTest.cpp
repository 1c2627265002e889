/*
 * Tests the settings dialog of the main window built by WindowHarness: it opens from the sidebar
 * and the menu, switches tabs, hides behind the lock, follows the clipboard setting, and exports
 * and imports backups. The fixture swaps the backup tab's file dialogs for lambdas that record
 * each request and answer from saveAnswer and openAnswer, so a test scripts the user's choice by
 * setting those fields before clicking. Backup work runs asynchronously and is awaited through
 * settle, which polls the section's busy flag. Failures are read from the content view's error
 * alert. FreshWindow, a second harness over its own vault, carries an export into an import.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/backup/BackupDocument.h"
#include "core/backup/BackupManager.h"
#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/lock/PINDialog.h"
#include "ui/lock/PinSettingsSection.h"
#include "ui/settings/BackupSettingsSection.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsView.h"

namespace kestrova {
namespace {

// Eleven characters, enough for both buttons. wrongPassword opens the real backup to produce the
// "damaged or wrong password" message.
const QString password = QStringLiteral("backup-pass");
const QString wrongPassword = QStringLiteral("not-the-pass");

// Wraps a fixed result in an already finished coroutine, which is the shape the section's dialog
// hooks return; nullopt plays a cancelled dialog.
QCoro::Task<std::optional<QString>> answer(std::optional<QString> path) {
    co_return path;
}

class SettingsViewTest : public test::WindowHarness {
protected:
    // Null once the dialog has been closed, so dialogShown checks for null before asking about
    // visibility.
    SettingsDialog* dialog() const { return content().settingsDialog(); }
    bool dialogShown() const { return dialog() && dialog()->isVisible(); }
    SettingsDialog* openFromSidebar(const QString& item) {
        find<QPushButton>(item)->click();
        return dialog();
    }
    // Searches only inside the current dialog, so the dialog must be open when this is called.
    template <class T = QPushButton>
    T* control(const QString& name) const {
        return dialog()->findChild<T*>(name);
    }

    // Opens the backup tab with `typed` in the password field; the file dialogs answer as scripted
    // below, for the user.
    BackupSettingsSection* backupTab(const QString& typed) {
        openFromSidebar(QStringLiteral("backupsItem"));
        BackupSettingsSection* section = dialog()->view()->backupSettings();
        // Records each suggested file name even when the answer is a cancel, which lets the
        // cancelled-export test know the dialog was asked.
        section->setSaveDialog([this](QString suggestedName) {
            proposedNames.append(suggestedName);
            return answer(saveAnswer);
        });
        // Counts every open request; the failed-import test expects three cases plus one cancel,
        // giving 4.
        section->setOpenDialog([this] {
            ++openFileDialogs;
            return answer(openAnswer);
        });
        QTest::keyClicks(control<QLineEdit>(QStringLiteral("backupPasswordField")), typed);
        return section;
    }
    QPushButton* exportButton() const { return control(QStringLiteral("exportBackupButton")); }
    QPushButton* importButton() const { return control(QStringLiteral("importBackupButton")); }
    void settle(BackupSettingsSection* section) {
        // Allows 20 s because key derivation can be slow. qWait(0) then runs events queued as the
        // work ended, such as the status or the alert, before anything is asserted.
        ASSERT_TRUE(QTest::qWaitFor([section] { return !section->isBusy(); }, 20000));
        QTest::qWait(0);
    }
    // An empty string stands for "no alert open", so tests can compare it with isEmpty.
    QString shownError() const {
        return content().errorAlert() ? content().errorAlert()->text() : QString();
    }

    // Declared before chosenPath, so the directory already exists when chosenPath is initialised
    // from it. It is removed with the fixture.
    QTemporaryDir files;
    const QString chosenPath = files.filePath(QStringLiteral("chosen.txt"));
    // Both stay nullopt unless a test sets them, meaning the dialog is cancelled.
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    QStringList proposedNames;
    int openFileDialogs = 0;
};

// Each sidebar entry opens the dialog on its tab; the picker moves the store's section; the close
// button clears presentSettings and the dialog goes.
TEST_F(SettingsViewTest, TheSidebarOpensTheDialogOnItsTab) {
    start();
    struct Case {
        const char* item;
        SettingsSection section;
        const char* tab;
    };
    // Each case pairs a sidebar item with the store section and the tab object name it should
    // open.
    for (const Case c : {Case{"settingsItem", SettingsSection::security, "securityTab"},
                         Case{"backupsItem", SettingsSection::backup, "backupTab"}}) {
        SCOPED_TRACE(c.item);
        ASSERT_NE(openFromSidebar(QString::fromLatin1(c.item)), nullptr);
        EXPECT_TRUE(dialogShown());
        EXPECT_TRUE(store->presentSettings());
        EXPECT_EQ(store->settingsSection(), c.section);
        EXPECT_EQ(dialog()->view()->currentTab()->objectName(), QLatin1String(c.tab));

        // Closing destroys the dialog, so the next round opens a new one and dialog() is checked
        // for null here.
        control<QToolButton>(QStringLiteral("closeSettingsButton"))->click();
        EXPECT_FALSE(store->presentSettings());
        EXPECT_EQ(dialog(), nullptr);
    }

    openFromSidebar(QStringLiteral("settingsItem"));
    auto* picker = control<QTabBar>(QStringLiteral("settingsPicker"));
    // Three tabs; index 1 is the account tab, and choosing it writes the section back to the
    // store.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->tabText(1), QStringLiteral("Аккаунт"));
    picker->setCurrentIndex(1);
    EXPECT_EQ(store->settingsSection(), SettingsSection::account);
    EXPECT_EQ(dialog()->view()->currentTab()->objectName(), QStringLiteral("accountTab"));
    EXPECT_NE(dialog()->view()->pinSettings(), nullptr);
    // The flag cleared elsewhere closes the dialog too.
    store->setPresentSettings(false);
    EXPECT_FALSE(dialogShown());
}

// The menu command opens the settings as a window of its own; its close button closes it and
// leaves the dialog's flag alone.
TEST_F(SettingsViewTest, TheMenuCommandOpensTheSettingsWindow) {
    start();
    auto* command = find<QAction>(QStringLiteral("settingsCommand"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("Настройки…"));
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    command->trigger();
    // A QPointer, because closing deletes this window; the wait below turns the event loop until
    // the pointer reports it gone.
    QPointer<SettingsDialog> settings = window->settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->kind(), SettingsDialog::Kind::window);
    // Unlike the sidebar, the window kind leaves the store's presentSettings flag untouched.
    EXPECT_FALSE(store->presentSettings());

    settings->findChild<QToolButton*>(QStringLiteral("closeSettingsButton"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&settings] { return settings.isNull(); }));
}

// Behind the lock screen the settings, with the backup password typed in, are hidden, and they
// come back as they were once unlocked.
TEST_F(SettingsViewTest, TheLockHidesTheSettingsUntilUnlocked) {
    start({}, true);
    // Unlocks first, so both the dialog and the separate window can be opened before lockNow.
    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    backupTab(password);
    window->showSettingsWindow();
    QPointer<SettingsDialog> settings = window->settingsWindow();
    store->lockNow();
    EXPECT_FALSE(dialog()->isVisible());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(find<QAction>(QStringLiteral("settingsCommand"))->isEnabled());

    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_TRUE(settings->isVisible());
    // The typed password is still there, so the lock hid the dialog rather than rebuilding it.
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("backupPasswordField"))->text(), password);
}

// The switch shows the store's setting both ways; it starts on.
TEST_F(SettingsViewTest, TheClipboardSwitchFollowsTheStore) {
    start();
    openFromSidebar(QStringLiteral("settingsItem"));
    auto* clipboard = control<QCheckBox>(QStringLiteral("clipboardSwitch"));
    EXPECT_TRUE(clipboard->isChecked());
    // The click writes to the store; setting the store afterwards checks the other direction.
    clipboard->click();
    EXPECT_FALSE(store->clipboardClearEnabled());
    store->setClipboardClearEnabled(true);
    EXPECT_TRUE(clipboard->isChecked());
}

// Export needs at least 8 characters and import at least 1. So "" disables both, "1234567" (7)
// enables only import, and "12345678" (8) enables both.
TEST_F(SettingsViewTest, TheButtonsNeedTheirPasswordLength) {
    start();
    backupTab({});
    struct Case {
        const char* typed;
        bool exportEnabled;
        bool importEnabled;
    };
    auto* field = control<QLineEdit>(QStringLiteral("backupPasswordField"));
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    for (const Case c :
         {Case{"", false, false}, Case{"1234567", false, true}, Case{"12345678", true, true}}) {
        field->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(exportButton()->isEnabled(), c.exportEnabled) << c.typed;
        EXPECT_EQ(importButton()->isEnabled(), c.importEnabled) << c.typed;
    }
    // Revealing switches only the echo mode; the text set in the last loop round stays.
    control<QToolButton>(QStringLiteral("revealBackupPasswordButton"))->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->text(), QStringLiteral("12345678"));
}

// A second computer of the user: its own window over an empty vault.
class FreshWindow : public test::WindowHarness {
public:
    // Overrides gtest's pure virtual TestBody so the harness can be created directly inside a
    // test. The using declarations make its protected members reachable from outside.
    void TestBody() override {}
    using WindowHarness::content;
    using WindowHarness::harness;
    using WindowHarness::start;
    using WindowHarness::store;
    using WindowHarness::TearDown;
    using WindowHarness::window;
};

// Export through the save dialog, then import the file through the open dialog into a fresh
// vault: the accounts come back. Both buttons are off while the key derivation runs; each end
// says quietly what it did, beneath the buttons and without an alert.
TEST_F(SettingsViewTest, AnExportedBackupImportsIntoAFreshVault) {
    start(test::sampleAccounts(3));
    BackupSettingsSection* section = backupTab(password);
    // Set before the click, because the save dialog is asked as soon as export starts.
    saveAnswer = chosenPath;
    exportButton()->click();
    EXPECT_TRUE(section->isBusy());
    EXPECT_FALSE(exportButton()->isEnabled());
    EXPECT_FALSE(importButton()->isEnabled());
    // Waits for the file first, then for the section to stop being busy, because the file can
    // appear before the busy state ends.
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(chosenPath); }, 20000));
    settle(section);
    EXPECT_EQ(proposedNames, QStringList{QStringLiteral("kestrova-backup.txt")});
    EXPECT_TRUE(exportButton()->isEnabled());
    EXPECT_TRUE(shownError().isEmpty());
    // The status names the path with native separators.
    EXPECT_EQ(section->status(), QStringLiteral("Экспорт завершён: 3 кода в файле %1.")
                                     .arg(QDir::toNativeSeparators(chosenPath)));
    EXPECT_TRUE(control<QLabel>(QStringLiteral("backupStatus"))->isVisible());

    FreshWindow fresh;
    // The fresh vault already holds sampleAccount(2), so importing three adds two and counts one
    // as present. The labels come out as 2, 0, 1: the existing account first, then the new ones in
    // backup order.
    fresh.start({test::sampleAccount(2)});
    fresh.store->setSettingsSection(SettingsSection::backup);
    fresh.store->setPresentSettings(true);
    SettingsDialog* other = fresh.content().settingsDialog();
    ASSERT_NE(other, nullptr);
    BackupSettingsSection* importing = other->view()->backupSettings();
    // Answers directly with the exported path instead of going through the fixture's counting
    // hook.
    importing->setOpenDialog([this] { return answer(chosenPath); });
    QTest::keyClicks(other->findChild<QLineEdit*>(QStringLiteral("backupPasswordField")), password);
    auto* importFresh = other->findChild<QPushButton*>(QStringLiteral("importBackupButton"));
    importFresh->click();
    EXPECT_TRUE(importing->isBusy());
    EXPECT_FALSE(importFresh->isEnabled());
    EXPECT_FALSE(other->findChild<QPushButton*>(QStringLiteral("exportBackupButton"))->isEnabled());
    settle(importing);

    ASSERT_EQ(fresh.store->accounts().size(), 3u);
    QStringList labels;
    for (const OTPAccount& account : fresh.store->accounts()) labels << account.label;
    EXPECT_EQ(labels, (QStringList{test::sampleAccount(2).label, test::sampleAccount(0).label,
                                   test::sampleAccount(1).label}));
    EXPECT_EQ(importing->status(),
              QStringLiteral("Импорт завершён. Добавлено: 2 кода. Уже были в списке: 1 код."));
    EXPECT_FALSE(fresh.store->errorMessage());
    // Tears the fresh window down before reading its vault file, which then holds all three
    // accounts.
    fresh.TearDown();
    EXPECT_EQ(fresh.harness.vaultOnDisk().size(), 3u);
}

// A cancelled save dialog writes nothing anywhere; the text made for it is not kept.
TEST_F(SettingsViewTest, ACancelledExportWritesNothing) {
    start(test::sampleAccounts(2));
    BackupSettingsSection* section = backupTab(password);
    // saveAnswer is unset, so the save dialog answers as cancelled.
    exportButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !proposedNames.isEmpty(); }, 20000));
    settle(section);
    // Hidden files are listed too, so a leftover temporary file would also fail the test.
    EXPECT_TRUE(QDir(files.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(shownError().isEmpty());
}

// A wrong password, a damaged file, an unreadable file: the message in the window's alert and
// not one account added, in memory or in the vault.
TEST_F(SettingsViewTest, AFailedImportShowsItsMessageAndAddsNothing) {
    start(test::sampleAccounts(1));
    const QString backup = files.filePath(QStringLiteral("backup.txt"));
    // A genuine backup encrypted with password, beside a text that is not a backup; the vault
    // bytes are kept to show later that nothing was written.
    BackupDocument{BackupManager::exportBackup(test::sampleAccounts(3), password)}.write(backup);
    const QString damaged = files.filePath(QStringLiteral("damaged.txt"));
    BackupDocument{QStringLiteral("not a backup")}.write(damaged);
    const QByteArray vaultBefore = harness.vaultBytes();

    struct Case {
        QString path;
        QString typed;
        QString message;
    };
    const QString invalid = QStringLiteral("Резервная копия повреждена или пароль неверен.");
    // An empty message means only that some alert appears is checked, not its wording.
    const std::vector<Case> cases = {
        {backup, wrongPassword, invalid},
        {damaged, password, {}},
        {files.filePath(QStringLiteral("missing.txt")), password, {}},
    };
    BackupSettingsSection* section = backupTab({});
    auto* field = control<QLineEdit>(QStringLiteral("backupPasswordField"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        field->setText(c.typed);
        openAnswer = c.path;
        importButton()->click();
        settle(section);
        // The alert can arrive after the busy state ends, hence its own wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !shownError().isEmpty(); }));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(shownError(), c.message);
        }
        EXPECT_EQ(store->accounts().size(), 1u);
        // Closing the alert clears the store's error, so the next case's wait sees a new alert and
        // not this one.
        content().errorAlert()->close();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !store->errorMessage(); }));
    }
    EXPECT_EQ(harness.vaultBytes(), vaultBefore);

    // A cancelled open dialog does nothing at all.
    openAnswer.reset();
    importButton()->click();
    // A cancelled open never starts the work, so the section is idle right after the click.
    EXPECT_FALSE(section->isBusy());
    EXPECT_EQ(openFileDialogs, 4);
}

}  // namespace
}  // namespace kestrova
