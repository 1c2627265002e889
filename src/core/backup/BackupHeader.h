#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova {

// The seven-line envelope of a backup file: four fixed lines naming the format, the key
// derivation, its iteration count and the cipher, then the salt, the nonce and the ciphertext
// with its 16-byte tag appended, each in Base64.
struct BackupHeader {
    QByteArray salt;
    QByteArray iv;
    QByteArray ciphertext;  // the AES-256-GCM ciphertext followed by the tag

    // The seven lines joined by line feeds, without one after the last.
    QString write() const;

    // Reads "key=value" lines in any order and with any line breaks; lines without "=" and
    // unknown keys are ignored, a missing line counts as an empty value. Throws BackupError:
    // invalidFormat when a fixed line is missing or differs or a known key appears twice,
    // invalidData for bad Base64 or a ciphertext shorter than the tag. Derives no key.
    static BackupHeader read(const QString& text);

    bool operator==(const BackupHeader&) const = default;
};

}  // namespace kestrova
