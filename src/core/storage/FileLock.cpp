/*
 * Wraps a descriptor of a lock file holding a non-blocking exclusive flock. tryAcquire opens or
 * creates the file, then tries the lock, and retries only when a signal interrupts it. The object
 * owns the descriptor; moving transfers it, and destroying or overwriting the holder closes it and
 * so releases the lock.
 */
#include "FileLock.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include "core/errors/FileError.h"

namespace kestrova {

std::optional<FileLock> FileLock::tryAcquire(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) throw FileError(QDir::toNativeSeparators(path), qt_error_string(errno));
    // Taking ownership before locking means the destructor closes the descriptor when the lock is
    // refused or throws.
    FileLock lock(fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // EWOULDBLOCK is flock's answer, because of LOCK_NB, when another open file holds the
        // lock.
        if (errno == EWOULDBLOCK) return std::nullopt;
        throw FileError(QDir::toNativeSeparators(path), qt_error_string(errno));
    }
    return lock;
}

// The moved-from object is left with -1, so its destructor closes nothing.
FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The held lock is released before the other object's lock is taken over.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    // Closing the only descriptor of the open file releases its lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kestrova
