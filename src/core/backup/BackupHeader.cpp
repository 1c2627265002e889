#include "BackupHeader.h"

#include <QStringList>

#include <array>
#include <optional>

#include "backup/BackupErrors.h"
#include "backup/BackupManager.h"
#include "backup/BackupText.h"
#include "crypto/AesGcm.h"

namespace kestrova {

namespace {

constexpr QStringView formatValue = u"totp-backup-v1";
constexpr QStringView kdfValue = u"PBKDF2WithHmacSHA256";
constexpr QStringView cipherValue = u"AES-256-GCM";

QString iterationsValue() {
    return QString::number(BackupManager::iterations);
}

QString line(QStringView key, QStringView value) {
    return key.toString() + u'=' + value.toString();
}

struct Lines {
    std::optional<QStringView> format;
    std::optional<QStringView> kdf;
    std::optional<QStringView> iterations;
    std::optional<QStringView> cipher;
    std::optional<QStringView> salt;
    std::optional<QStringView> iv;
    std::optional<QStringView> ciphertext;

    std::optional<QStringView>* slotFor(QStringView key) {
        if (key == u"format") return &format;
        if (key == u"kdf") return &kdf;
        if (key == u"iterations") return &iterations;
        if (key == u"cipher") return &cipher;
        if (key == u"salt") return &salt;
        if (key == u"iv") return &iv;
        if (key == u"ciphertext") return &ciphertext;
        return nullptr;
    }
};

Lines splitLines(const QString& text) {
    Lines lines;
    for (QStringView line : BackupText::nonEmptyLines(text)) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        std::optional<QStringView>* slot = lines.slotFor(line.first(equals));
        if (!slot) continue;
        // Two values for one key leave the file's meaning open: refuse rather than pick one.
        if (slot->has_value()) throw BackupError(BackupError::Code::invalidFormat);
        *slot = line.sliced(equals + 1);
    }
    return lines;
}

void requireValue(const std::optional<QStringView>& line, QStringView expected) {
    if (!line || *line != expected) throw BackupError(BackupError::Code::invalidFormat);
}

QByteArray decoded(const std::optional<QStringView>& line) {
    std::optional<QByteArray> bytes = BackupText::decodeBase64(line.value_or(QStringView()));
    if (!bytes) throw BackupError(BackupError::Code::invalidData);
    return std::move(*bytes);
}

}  // namespace

QString BackupHeader::write() const {
    const QStringList lines{
        line(u"format", formatValue),
        line(u"kdf", kdfValue),
        line(u"iterations", iterationsValue()),
        line(u"cipher", cipherValue),
        line(u"salt", QString::fromLatin1(salt.toBase64())),
        line(u"iv", QString::fromLatin1(iv.toBase64())),
        line(u"ciphertext", QString::fromLatin1(ciphertext.toBase64())),
    };
    return lines.join(u'\n');
}

BackupHeader BackupHeader::read(const QString& text) {
    const Lines lines = splitLines(text);
    requireValue(lines.format, formatValue);
    requireValue(lines.kdf, kdfValue);
    requireValue(lines.iterations, iterationsValue());
    requireValue(lines.cipher, cipherValue);

    BackupHeader header{decoded(lines.salt), decoded(lines.iv), decoded(lines.ciphertext)};
    // 16 bytes alone are the tag of an empty backup.
    if (header.ciphertext.size() < crypto::AesGcm::tagLength) {
        throw BackupError(BackupError::Code::invalidData);
    }
    return header;
}

}  // namespace kestrova
