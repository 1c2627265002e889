/*
 * Checks that dates and file sizes are written by the program's interface locale, which is
 * Russian, and not by the system locale. The fixture skips when the system is already Russian,
 * because the two locales could not then be told apart; otherwise it starts the window harness.
 * Both tests use one fixed UTC moment in December. The dialog test writes a file, sets its
 * modification time, opens the chooser, waits for the file's row, reads its date and size columns,
 * then cancels and expects no file chosen.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "ui/UiHarness.h"
#include "ui/conflict/ConflictCard.h"
#include "ui/settings/FileDialogs.h"

namespace kestrova {
namespace {

// The machines the tests run on have no Russian LANG: the program's dates are Russian all the same,
// and not what the system would have written.
class InterfaceLocaleTest : public test::WindowHarness {
protected:
    void SetUp() override {
        if (QLocale::system().language() == QLocale::Russian) {
            GTEST_SKIP() << "the system already speaks Russian";
        }
        start();
    }

    // December gives a month name that differs between Russian ("дек") and English ("Dec").
    const QDateTime december = QDateTime(QDate(2026, 12, 13), QTime(9, 41), QTimeZone::utc());
};

TEST_F(InterfaceLocaleTest, TheConflictScreenWritesItsDatesInRussian) {
    const QString shown = ConflictCard::modificationTime(december);
    EXPECT_TRUE(shown.contains(QStringLiteral("дек"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Dec"))) << shown.toStdString();
}

// The file dialogs' file list gives each file's date and size as the rest of the program does.
TEST_F(InterfaceLocaleTest, TheFileDialogsListDatesAndSizesInRussian) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kestrova-backup.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1536 bytes is 1.5 KiB, so the size has a fraction to write in the locale's style.
    file.write(QByteArray(1536, 'x'));
    file.close();
    // The data is written and closed first, so that writing cannot overwrite the time set next.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(december, QFileDevice::FileModificationTime));
    file.close();

    auto choosing = FileDialogs::chooseOpenFile(window.get(), QStringLiteral("Импортировать…"));
    auto* chooser = window->findChild<QFileDialog*>(QStringLiteral("openBackupDialog"));
    ASSERT_NE(chooser, nullptr);
    chooser->setDirectory(folder.path());
    ASSERT_NE(chooser->proxyModel(), nullptr);
    auto* view = chooser->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    QModelIndex row;
    // The dialog's file list fills in asynchronously, so the row has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
            const QModelIndex candidate = view->model()->index(r, 0, root);
            if (candidate.data().toString() == QStringLiteral("kestrova-backup.txt")) {
                row = candidate;
                return true;
            }
        }
        return false;
    }));
    // In the dialog's file model, column 1 is the size and column 3 is the modification date.
    const QString date = row.siblingAtColumn(3).data().toString();
    const QString size = row.siblingAtColumn(1).data().toString();
    const QDateTime local = december.toLocalTime();
    EXPECT_EQ(date, InterfaceLocale::locale().toString(local, QLocale::ShortFormat));
    // Guards against a pass where both locales happen to write the same text.
    EXPECT_NE(date, QLocale::system().toString(local, QLocale::ShortFormat));
    EXPECT_EQ(size, InterfaceLocale::locale().formattedDataSize(1536));
    chooser->reject();
    EXPECT_EQ(test::await(std::move(choosing)), std::nullopt);
}

}  // namespace
}  // namespace kestrova
