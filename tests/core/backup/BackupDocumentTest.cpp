/*
 * Tests BackupDocument's file round trip inside one temporary folder. write stores the text as
 * UTF-8 and replaces an existing file, leaving it readable and writable by its owner alone; read
 * returns an equal document. read refuses bytes that are not UTF-8, a directory and any file over
 * maximumFileSize with CorruptFileError, while a missing file or a parent that is not a directory
 * raises FileError naming the file. The path and writeBytes helpers build every input in the
 * fixture's folder, which is removed with the fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/backup/BackupDocument.h"
#include "core/backup/BackupErrors.h"
#include "core/errors/FileError.h"

namespace kestrova {
namespace {

class BackupDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString path(const QString& name) const { return folder_.filePath(name); }

    // Writes raw bytes rather than text, so tests can plant invalid UTF-8; the file is closed, and
    // so flushed, when it goes out of scope at return, before the caller reads it. A failed open
    // is reported but the path is still returned.
    QString writeBytes(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

private:
    QTemporaryDir folder_;
};

TEST_F(BackupDocumentTest, WritesUtf8AndReadsItBack) {
    const BackupDocument document{QStringLiteral("format=totp-backup-v1\nпароль")};
    document.write(path(BackupDocument::defaultFileName()));
    document.write(path(BackupDocument::defaultFileName()));  // replaces an existing file

    // Opening the literal name also pins the value defaultFileName must return.
    QFile file(path(QStringLiteral("kestrova-backup.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), document.text.toUtf8());
    EXPECT_EQ(BackupDocument::read(file.fileName()), document);
}

// A backup holds every key under a password that may be weak: only its owner may read it, as
// the vault, whatever the umask and whatever mode the file it replaces had.
TEST_F(BackupDocumentTest, TheFileIsTheOwnersAloneWhateverTheUmask) {
    // A umask of 0 would let a plain create leave the file readable by others, so the mode must
    // come from write itself; the previous mask is restored at the end. The replaced file starts
    // readable by group and others to show the old mode is not kept.
    const mode_t previous = ::umask(0);
    const QString fresh = path(QStringLiteral("fresh.txt"));
    const QString replaced = writeBytes(QStringLiteral("replaced.txt"), "old");
    ASSERT_TRUE(QFile::setPermissions(replaced, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadOther |
                                                    QFileDevice::ReadGroup));
    for (const QString& target : {fresh, replaced}) {
        BackupDocument{QStringLiteral("format=totp-backup-v1")}.write(target);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
        // Only the permission bits are compared: 0600 is read and write for the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << target.toStdString();
    }
    ::umask(previous);
}

TEST_F(BackupDocumentTest, ContentsThatAreNotUtf8TextAreACorruptFile) {
    // Three inputs: Latin-1 bytes that are not valid UTF-8, a UTF-8 sequence cut after its lead
    // byte, and a path that becomes a directory once the mkdir below runs, before any read.
    const QString inputs[] = {
        writeBytes(QStringLiteral("latin1.txt"), "salt=\xe9t\xe9"),
        writeBytes(QStringLiteral("truncated.txt"), "ok \xd0"),
        path(QStringLiteral("folder")),
    };
    // path with an empty name is the temporary folder itself.
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("folder")));
    for (const QString& input : inputs) {
        try {
            BackupDocument::read(input);
            ADD_FAILURE() << "read " << input.toStdString();
        } catch (const CorruptFileError& error) {
            EXPECT_EQ(error.description(),
                      QStringLiteral("Файл повреждён или не является текстовым файлом UTF-8."));
        }
    }
}

TEST_F(BackupDocumentTest, FileOverTheSizeLimitIsRefusedUnread) {
    // Sparse files of NUL bytes: valid UTF-8, so only their size can refuse them.
    const auto sparse = [this](const QString& name, qint64 size) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path(name);
    };
    // A file of exactly maximumFileSize bytes is read, and each NUL byte becomes one character, so
    // the text's size equals the limit; one byte more is refused.
    EXPECT_EQ(BackupDocument::read(
                  sparse(QStringLiteral("at-limit.txt"), BackupDocument::maximumFileSize))
                  .text.size(),
              BackupDocument::maximumFileSize);

    EXPECT_THROW(BackupDocument::read(
                     sparse(QStringLiteral("over-limit.txt"), BackupDocument::maximumFileSize + 1)),
                 CorruptFileError);
}

TEST_F(BackupDocumentTest, FileSystemFailuresNameTheFile) {
    try {
        BackupDocument::read(path(QStringLiteral("missing.txt")));
        ADD_FAILURE() << "read a missing file";
    } catch (const FileError& error) {
        // fileName holds the bare name, not the full path passed to read, and reason carries the
        // system's text.
        EXPECT_EQ(error.fileName(), QStringLiteral("missing.txt"));
        EXPECT_FALSE(error.reason().isEmpty());
    }
    // A parent that is a regular file stops even root.
    const QString parent = writeBytes(QStringLiteral("plain"), "x");
    // The parent is a regular file, so no directory can be created or opened beneath it, whatever
    // the permissions.
    EXPECT_THROW(BackupDocument{QStringLiteral("x")}.write(parent + QStringLiteral("/out.txt")),
                 FileError);
}

}  // namespace
}  // namespace kestrova
