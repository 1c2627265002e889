/*
 * Writes each composed letter, always with the 8-bit body, into the outbox folder through POSIX
 * calls. send() makes the folder, writes a hidden temporary file, syncs it and renames it. The
 * helpers loop over partial writes and turn a failing call into std::runtime_error with errno's
 * text.
 */
#include "OutboxMailer.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "mail/MailFormat.h"

namespace kestrova::server {

namespace {
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("outbox: ") + what + ": " + std::strerror(errno));
}

// write() may take fewer bytes than asked, so this loops on from the offset reached. An
// interrupted call is retried, and a zero-byte write counts as a failure, which keeps the loop
// from spinning.
void writeAll(int fd, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write");
        written += n;
    }
}
}  // namespace

OutboxMailer::OutboxMailer(QString folder, QString from)
    : folder_(std::move(folder)), from_(std::move(from)) {}

void OutboxMailer::send(const QString& to, const QString& subject, const QString& text) {
    const QByteArray message =
        MailFormat::compose(from_, to, subject, text, MailFormat::BodyEncoding::eightBit);
    const QByteArray folder = QFile::encodeName(folder_);
    // An existing folder is accepted as it is; its mode is not changed.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) fail("mkdir");
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray temporary = QFile::encodeName(
        QDir(folder_).filePath(QStringLiteral(".") + name + QStringLiteral(".tmp")));
    const QByteArray target =
        QFile::encodeName(QDir(folder_).filePath(name + QStringLiteral(".eml")));
    // O_EXCL makes a clash with an existing file fail rather than overwrite it.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("open");
    try {
        writeAll(fd, message);
        if (::fsync(fd) != 0) fail("fsync");
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    if (::close(fd) != 0) fail("close");
    if (::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        fail("rename");
    }
}

}  // namespace kestrova::server
