/*
 * Durable file replacement and file bookkeeping on POSIX calls. write puts the data in a randomly
 * named hidden file beside the target, syncs it, renames it over the target and then syncs the
 * folder. read and identify report a FileIdentity built from stat data. moveAside tries a hard
 * link, then an exclusive rename, then an exclusive copy. The link, exclusive rename and folder
 * sync go through the replaceable detail::systemCalls table so tests can make them fail. Every
 * failure becomes a FileError built from errno.
 */
#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <utility>

#include "core/crypto/SecureRandom.h"
#include "core/errors/FileError.h"

namespace kestrova::AtomicFile {

detail::SystemCalls& detail::systemCalls() {
    // Built once on first use; a test changes entries through the returned reference, and the
    // change lasts until it is changed back.
    static SystemCalls calls{
        ::link,
        [](const char* from, const char* to) {
            // RENAME_NOREPLACE makes the call fail with EEXIST instead of replacing an existing
            // target.
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        },
        ::fsync,
    };
    return calls;
}

namespace {

[[noreturn]] void fail(const QString& path, int error) {
    throw FileError(QDir::toNativeSeparators(path), qt_error_string(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// For "vault-v1.enc" this gives ".vault-v1.enc.writing-"; the leading dot hides the temporary file
// in a normal listing.
QString temporaryPrefix(const QString& targetName) {
    return QLatin1Char('.') + targetName + QStringLiteral(".writing-");
}

// Closes the descriptor on every path out of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up so that the caller can close it itself and check the result; the
    // destructor then does nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

FileIdentity identityOf(const struct stat& info) {
    return {static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
            static_cast<qint64>(info.st_size), static_cast<qint64>(info.st_mtim.tv_sec),
            static_cast<qint64>(info.st_mtim.tv_nsec)};
}

// The errors of a file system that has no such call, as opposed to a call that failed.
bool unsupported(int error) {
    // The rest of moveAside reads these errno values as "this file system cannot do it" and tries
    // the next method instead of failing.
    return error == EPERM || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Syncing the folder makes a rename or new name in it durable, not only the file's content.
void syncFolder(const QString& folder) {
    const Descriptor fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) fail(folder, errno);
    if (detail::systemCalls().fsyncFolder(fd.get()) != 0) fail(folder, errno);
}

void writeAll(int fd, const QByteArray& data, const QString& path) {
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may store fewer bytes than asked, so the loop continues from the next unwritten
        // byte; a call cut short by a signal (EINTR) is retried.
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(path, errno);
        }
        next += written;
        left -= written;
    }
}

void removeLeftovers(const QDir& folder, const QString& targetName) {
    // Hidden is needed because the temporary names start with a dot. Each unlink result is
    // ignored, so a leftover that cannot be removed does not stop the write.
    const QStringList leftovers = folder.entryList({temporaryPrefix(targetName) + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        ::unlink(native(folder.filePath(name)).constData());
    }
}

// Writes the new content into a fresh temporary file; returns its path, and its identity in
// `written` (a rename keeps it).
QString writeTemporary(const QDir& folder, const QString& targetName, const QByteArray& data,
                       FileIdentity& written) {
    // Six random bytes become twelve hex characters after the prefix.
    const QString temporary = folder.filePath(
        temporaryPrefix(targetName) + QString::fromLatin1(crypto::secureRandomBytes(6).toHex()));
    // O_EXCL never opens an existing file, so two writers cannot end up in the same temporary
    // file.
    Descriptor fd(::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         S_IRUSR | S_IWUSR));
    if (fd.get() < 0) fail(temporary, errno);
    try {
        writeAll(fd.get(), data, temporary);
        // The data is on disk before any rename can make the target name point to it.
        if (::fsync(fd.get()) != 0) fail(temporary, errno);
        struct stat info {};
        // The identity is taken after the sync and before the close, from this descriptor, so it
        // describes exactly the file that the rename will move.
        if (::fstat(fd.get(), &info) != 0) fail(temporary, errno);
        written = identityOf(info);
        // A failed close can mean lost data, so its result is checked like a failed write.
        if (::close(fd.release()) != 0) fail(temporary, errno);
    } catch (...) {
        ::unlink(native(temporary).constData());
        throw;
    }
    return temporary;
}

// Copies the file at `from` to a new file `to`, private and synced. False when `to` is taken;
// throws FileError for any other failure, leaving no partial copy.
bool copyExclusively(const QString& from, const QString& to) {
    // Reads the whole source before it creates the copy, so a read failure leaves no empty file
    // under `to`.
    const QByteArray content = read(from);
    Descriptor fd(
        ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.get() < 0) {
        // A taken name is not an error here; moveAside then tries the next suffix.
        if (errno == EEXIST) return false;
        fail(to, errno);
    }
    try {
        writeAll(fd.get(), content, to);
        if (::fsync(fd.get()) != 0) fail(to, errno);
        if (::close(fd.release()) != 0) fail(to, errno);
    } catch (...) {
        ::unlink(native(to).constData());
        throw;
    }
    return true;
}

}  // namespace

void write(const QString& path, const QByteArray& data,
           const std::function<void(const FileIdentity&)>& replaced) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    // Removes the leftovers of interrupted earlier writes before this write adds its own temporary
    // file.
    removeLeftovers(folder, target.fileName());
    FileIdentity written;
    const QString temporary = writeTemporary(folder, target.fileName(), data, written);
    // rename replaces the target in a single step, so a reader of `path` sees either the old file
    // or the whole new one.
    if (::rename(native(temporary).constData(), native(target.absoluteFilePath()).constData()) !=
        0) {
        // errno is saved before unlink can overwrite it.
        const int error = errno;
        ::unlink(native(temporary).constData());
        fail(path, error);
    }
    // Called before the folder sync, because the new file already holds the name even if the sync
    // then throws.
    if (replaced) replaced(written);
    syncFolder(folder.absolutePath());
}

void makeFolders(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString partial;
    // Creates each prefix in turn: "/a/b" gives mkdir "/a", then "/a/b", each with mode 0700.
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + part;
        // EEXIST is accepted even when the existing entry is a plain file, so the final stat
        // checks that the result is a folder.
        if (::mkdir(native(partial).constData(), S_IRWXU) == 0 || errno == EEXIST) continue;
        fail(partial, errno);
    }
    struct stat info {};
    if (::stat(native(absolute).constData(), &info) != 0) fail(absolute, errno);
    if (!S_ISDIR(info.st_mode)) fail(absolute, ENOTDIR);
}

QByteArray read(const QString& path, FileIdentity* identity) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(QDir::toNativeSeparators(path), file.errorString());
    }
    if (identity) {
        struct stat info {};
        // fstat on the open handle describes the file being read, even if another file takes the
        // name meanwhile.
        if (::fstat(file.handle(), &info) != 0) fail(path, errno);
        *identity = identityOf(info);
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileError(QDir::toNativeSeparators(path), file.errorString());
    }
    return content;
}

std::optional<FileIdentity> identify(const QString& path) {
    struct stat info {};
    if (::stat(native(path).constData(), &info) == 0) return identityOf(info);
    if (errno == ENOENT) return std::nullopt;
    // fail never returns, so no value is needed after it.
    fail(path, errno);
}

QString moveAside(const QString& path, const QString& preferredPath) {
    // The ways that never replace an existing name, best first: a hard link (then the old name
    // goes), an exclusive rename, an exclusive copy. A way the file system refuses is not tried
    // again for the next name.
    enum class Way { link, rename, copy };
    // The method only changes forward (link, then rename, then copy) and is kept for later names.
    Way way = Way::link;
    const QByteArray source = native(path);
    for (int attempt = 0;;) {
        // Candidates are "kept", then "kept-1", "kept-2" and so on, for a preferred path "kept".
        const QString candidate = attempt == 0
                                      ? preferredPath
                                      : preferredPath + QLatin1Char('-') + QString::number(attempt);
        const QByteArray target = native(candidate);
        int result = -1;
        switch (way) {
            case Way::link:
                result = detail::systemCalls().link(source.constData(), target.constData());
                // After a successful link the file has both names; dropping the old one completes
                // the move. If that unlink fails, both names stay and the error is thrown.
                if (result == 0 && ::unlink(source.constData()) != 0) fail(path, errno);
                break;
            case Way::rename:
                result =
                    detail::systemCalls().renameNoReplace(source.constData(), target.constData());
                break;
            case Way::copy:
                result = copyExclusively(path, candidate) ? 0 : -1;
                // A false result means the name was taken; setting EEXIST sends it through the
                // same next-name branch as link and rename.
                if (result != 0) errno = EEXIST;
                break;
        }
        if (result == 0) {
            // Syncs the folder of the source path.
            syncFolder(QFileInfo(path).absolutePath());
            return candidate;
        }
        const int error = errno;
        if (error == EEXIST) {
            ++attempt;
        } else if (way != Way::copy && unsupported(error)) {
            way = way == Way::link ? Way::rename : Way::copy;
        } else {
            fail(candidate, error);
        }
    }
}

}  // namespace kestrova::AtomicFile
