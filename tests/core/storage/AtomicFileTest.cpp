#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <cerrno>
#include <optional>

#include "core/storage/AtomicFile.h"
#include "support/FileSystemFaults.h"

namespace kestrova {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the file system has no hard links (vfat, many FUSE mounts), a file is kept aside by a
// rename that never replaces, and where that is refused too, by an exclusive private copy. No
// way ever replaces a name that is taken.
TEST(AtomicFileTest, MoveAsideFallsBackWithoutHardLinksAndNeverReplacesAName) {
    struct Case {
        const char* name;
        std::optional<int> linkError;
        std::optional<int> renameError;
        bool copied;
    };
    const Case cases[] = {
        {"hard link", std::nullopt, std::nullopt, false},
        {"no hard links (vfat)", EPERM, std::nullopt, false},
        {"no hard links (FUSE)", ENOSYS, std::nullopt, false},
        {"no links, no exclusive rename", EPERM, EINVAL, true},
        {"no links, no renameat2", EOPNOTSUPP, ENOSYS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("vault"));
        const QString aside = folder.filePath(QStringLiteral("vault.aside"));
        AtomicFile::write(path, "old");
        AtomicFile::write(aside, "taken");

        test::ScopedSystemCalls faults;
        const auto links = std::make_shared<int>(0);
        const auto renames = std::make_shared<int>(0);
        if (c.linkError) {
            faults.calls().link = test::refusing<const char*, const char*>(*c.linkError, links);
        }
        if (c.renameError) {
            faults.calls().renameNoReplace =
                test::refusing<const char*, const char*>(*c.renameError, renames);
        }

        EXPECT_EQ(AtomicFile::moveAside(path, aside), aside + QStringLiteral("-1"));
        EXPECT_EQ(readFile(aside + QStringLiteral("-1")), QByteArray("old"));
        EXPECT_EQ(readFile(aside), QByteArray("taken"));
        // A link that is refused once is not tried again for the next name.
        EXPECT_EQ(*links, c.linkError ? 1 : 0);
        EXPECT_EQ(*renames, c.renameError ? 1 : 0);
        // A copy leaves the original for the replace that follows; a move takes it.
        EXPECT_EQ(QFile::exists(path), c.copied);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(aside + QStringLiteral("-1")).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        AtomicFile::write(path, "new");
        EXPECT_EQ(readFile(path), QByteArray("new"));
        EXPECT_EQ(readFile(aside + QStringLiteral("-1")), QByteArray("old"));
    }
}

}  // namespace
}  // namespace kestrova
