#include "BackupDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

#include "backup/BackupErrors.h"
#include "errors/FileError.h"
#include "otp/TextRules.h"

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
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw fileError(path, file);

    std::optional<QString> text = decodeUtf8Strictly(bytes);
    if (!text) throw CorruptFileError();
    return BackupDocument{std::move(*text)};
}

void BackupDocument::write(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw fileError(path, file);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) throw fileError(path, file);
}

}  // namespace kestrova
