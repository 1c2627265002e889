/*
 * Creates and reads 32-byte key files. create writes a fresh key with O_EXCL, so an existing file
 * is never touched. createUnlessPresent reads an existing file; otherwise it writes a temporary
 * file beside it and hard-links that into place. If another process linked first, it reads that
 * process's file instead.
 */
#include "KeyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/crypto/ScopedWipe.h"
#include "core/crypto/SecureRandom.h"

namespace kestrova::server::KeyFile {

namespace {

// Reads errno when called, so callers must keep it as the failing call left it.
[[noreturn]] void fail(const char* what, const QString& path) {
    throw std::runtime_error(std::string("cannot ") + what + " " + path.toStdString() + ": " +
                             std::strerror(errno));
}

void writeNew(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("create", path);
    // The write counts only if every byte was written and synced to disk.
    const bool written =
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() &&
        ::fsync(fd) == 0;
    ::close(fd);
    // A failed write removes the partial file so a later attempt can create it.
    if (!written) {
        ::unlink(name.constData());
        fail("write", path);
    }
}

QByteArray read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail("read", path);
    // Reading one byte more than a key catches files that are too long as well as too short.
    QByteArray bytes = file.read(keyBytes + 1);
    if (bytes.size() != keyBytes) {
        const crypto::ScopedWipe wipe(bytes);
        throw std::runtime_error(path.toStdString() + " must hold exactly 32 bytes");
    }
    return bytes;
}

}  // namespace

QByteArray create(const QString& path) {
    QByteArray key = crypto::secureRandomBytes(keyBytes);
    writeNew(path, key);
    return key;
}

QByteArray createUnlessPresent(const QString& path, bool& created) {
    created = false;
    if (QFileInfo::exists(path)) return read(path);
    // Written whole under a name of its own, then linked in place: no reader ever finds a part
    // of a key, and of two processes making it at once the first link wins.
    const QString temporary = QFileInfo(path).absoluteDir().filePath(
        QStringLiteral(".") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
        QStringLiteral(".key"));
    // The temporary file lives in the same directory, and link succeeds only while `path` does not
    // exist yet.
    QByteArray key = create(temporary);
    const int linked =
        ::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData());
    // Saves errno before unlink can change it, and restores it for fail.
    const int linkError = errno;
    ::unlink(QFile::encodeName(temporary).constData());
    if (linked == 0) {
        created = true;
        return key;
    }
    const crypto::ScopedWipe wipe(key);
    errno = linkError;
    if (linkError != EEXIST) fail("create", path);
    // This process lost the race: its key is wiped and the winner's file is read.
    return read(path);
}

}  // namespace kestrova::server::KeyFile
