#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <utility>

#include "crypto/SecureRandom.h"
#include "errors/FileError.h"

namespace kestrova::AtomicFile {
namespace {

[[noreturn]] void fail(const QString& path, int error) {
    throw FileError(QDir::toNativeSeparators(path), qt_error_string(error));
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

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
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void syncFolder(const QString& folder) {
    const Descriptor fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) fail(folder, errno);
    if (::fsync(fd.get()) != 0) fail(folder, errno);
}

void writeAll(int fd, const QByteArray& data, const QString& path) {
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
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
    const QStringList leftovers = folder.entryList({temporaryPrefix(targetName) + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        ::unlink(native(folder.filePath(name)).constData());
    }
}

// Writes the new content into a fresh temporary file; returns its path.
QString writeTemporary(const QDir& folder, const QString& targetName, const QByteArray& data) {
    const QString temporary = folder.filePath(
        temporaryPrefix(targetName) + QString::fromLatin1(crypto::secureRandomBytes(6).toHex()));
    Descriptor fd(::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         S_IRUSR | S_IWUSR));
    if (fd.get() < 0) fail(temporary, errno);
    try {
        writeAll(fd.get(), data, temporary);
        if (::fsync(fd.get()) != 0) fail(temporary, errno);
        if (::close(fd.release()) != 0) fail(temporary, errno);
    } catch (...) {
        ::unlink(native(temporary).constData());
        throw;
    }
    return temporary;
}

}  // namespace

void write(const QString& path, const QByteArray& data) {
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    removeLeftovers(folder, target.fileName());
    const QString temporary = writeTemporary(folder, target.fileName(), data);
    if (::rename(native(temporary).constData(), native(target.absoluteFilePath()).constData()) !=
        0) {
        const int error = errno;
        ::unlink(native(temporary).constData());
        fail(path, error);
    }
    syncFolder(folder.absolutePath());
}

void makeFolders(const QString& folder) {
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString partial;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        partial += QLatin1Char('/') + part;
        if (::mkdir(native(partial).constData(), S_IRWXU) == 0 || errno == EEXIST) continue;
        fail(partial, errno);
    }
    struct stat info {};
    if (::stat(native(absolute).constData(), &info) != 0) fail(absolute, errno);
    if (!S_ISDIR(info.st_mode)) fail(absolute, ENOTDIR);
}

QByteArray read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(QDir::toNativeSeparators(path), file.errorString());
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileError(QDir::toNativeSeparators(path), file.errorString());
    }
    return content;
}

QString moveAside(const QString& path, const QString& preferredPath) {
    for (int attempt = 0;; ++attempt) {
        const QString candidate = attempt == 0
                                      ? preferredPath
                                      : preferredPath + QLatin1Char('-') + QString::number(attempt);
        // A hard link never replaces an existing name, unlike rename.
        if (::link(native(path).constData(), native(candidate).constData()) == 0) {
            if (::unlink(native(path).constData()) != 0) fail(path, errno);
            syncFolder(QFileInfo(path).absolutePath());
            return candidate;
        }
        if (errno != EEXIST) fail(candidate, errno);
    }
}

}  // namespace kestrova::AtomicFile
