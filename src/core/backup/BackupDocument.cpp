#include "BackupDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

#include "core/backup/BackupErrors.h"
#include "core/errors/FileError.h"
#include "core/otp/TextRules.h"

namespace kestrova {

namespace {

FileError fileError(const QString& path, const QFileDevice& file) {
    return FileError(QFileInfo(path).fileName(), file.errorString());
}

}  // namespace

BackupDocument BackupDocument::read(const QString& path) {
    // A directory or a device has no regular contents; a device could also block for ever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) throw CorruptFileError();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw fileError(path, file);
    // Measured on the open file, before a byte is read: no real backup comes near the limit,
    // and a larger file would only be read to be refused.
    const qint64 size = file.size();
    if (size > maximumFileSize) throw CorruptFileError();
    QByteArray bytes(size, Qt::Uninitialized);
    const qint64 count = file.read(bytes.data(), size);
    if (count < 0 || file.error() != QFileDevice::NoError) throw fileError(path, file);
    bytes.truncate(count);
    // A file that grows while it is read is not taken past the size measured.
    char beyond = 0;
    if (file.read(&beyond, 1) != 0) throw CorruptFileError();

    std::optional<QString> text = decodeUtf8Strictly(bytes);
    if (!text) throw CorruptFileError();
    return BackupDocument{std::move(*text)};
}

void BackupDocument::write(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw fileError(path, file);
    // The new file takes the mode of the one it replaces, or the umask's: made the owner's
    // alone before a byte of the keys is in it, like the vault.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw fileError(path, file);
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) throw fileError(path, file);
}

}  // namespace kestrova
