#pragma once

#include <QString>

namespace kestrova {

// The backup text as it travels to and from the open and save dialogs: a plain-text file of
// UTF-8 bytes.
struct BackupDocument {
    QString text;

    // The largest backup file read: a backup of 10 000 accounts is under 2 MiB.
    static constexpr qint64 maximumFileSize = qint64(16) << 20;

    // The name the save dialog proposes.
    static QString defaultFileName() { return QStringLiteral("kestrova-backup.txt"); }

    // Reads the file's bytes. Throws FileError when the file cannot be read, CorruptFileError
    // when the path is not a regular file, the file is larger than maximumFileSize (refused
    // before it is read) or its bytes are not valid UTF-8.
    static BackupDocument read(const QString& path);

    // Replaces the file at `path` atomically with the UTF-8 bytes of `text`, readable and
    // writable by its owner only (0600). Throws FileError.
    void write(const QString& path) const;

    bool operator==(const BackupDocument&) const = default;
};

}  // namespace kestrova
