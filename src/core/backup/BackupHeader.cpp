/*
 * Writes and parses the text envelope of a backup. write() appends seven key=value lines in a
 * fixed order, with the binary fields in Base64. read() sorts the lines into named slots, checks
 * the four fixed values against the same constants write() uses, and then decodes salt, nonce and
 * ciphertext. Problems with the envelope's shape give invalidFormat, while content that is
 * undecodable or too short gives invalidData.
 */
#include "BackupHeader.h"

#include <array>
#include <optional>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupManager.h"
#include "core/backup/BackupText.h"
#include "core/crypto/AesGcm.h"

namespace kestrova {

namespace {

constexpr QStringView formatValue = u"totp-backup-v1";
constexpr QStringView kdfValue = u"PBKDF2WithHmacSHA256";
constexpr QStringView cipherValue = u"AES-256-GCM";

// Built from BackupManager::iterations, so changing that count makes files written under the old
// count fail the check in read() as invalidFormat.
QString iterationsValue() {
    return QString::number(BackupManager::iterations);
}

// The header is written into one string: the ciphertext line makes up nearly all of it.
void startLine(QString& text, QStringView key) {
    // The separator goes before every line but the first, so the text never ends in a line feed.
    if (!text.isEmpty()) text += u'\n';
    text += key;
    text += u'=';
}

void appendLine(QString& text, QStringView key, QStringView value) {
    startLine(text, key);
    text += value;
}

// Base64 output is ASCII, so a Latin-1 view appends it correctly without a UTF-8 decode.
void appendLine(QString& text, QStringView key, const QByteArray& base64) {
    startLine(text, key);
    text += QLatin1String(base64);
}

// These are views into the text passed to splitLines, valid only while that string lives; read()
// finishes with them before it returns.
struct Lines {
    std::optional<QStringView> format;
    std::optional<QStringView> kdf;
    std::optional<QStringView> iterations;
    std::optional<QStringView> cipher;
    std::optional<QStringView> salt;
    std::optional<QStringView> iv;
    std::optional<QStringView> ciphertext;

    // Keys must match exactly, case included; any other key yields null and its line is skipped.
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
    BackupText::forEachNonEmptyLine(text, [&lines](QStringView line) {
        // Only the first '=' splits the line, so Base64 padding stays in the value: "salt=AAAA=="
        // gives key "salt" and value "AAAA==".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) return;
        std::optional<QStringView>* slot = lines.slotFor(line.first(equals));
        if (!slot) return;
        // Two values for one key leave the file's meaning open: refuse rather than pick one.
        if (slot->has_value()) throw BackupError(BackupError::Code::invalidFormat);
        *slot = line.sliced(equals + 1);
    });
    return lines;
}

void requireValue(const std::optional<QStringView>& line, QStringView expected) {
    if (!line || *line != expected) throw BackupError(BackupError::Code::invalidFormat);
}

QByteArray decoded(const std::optional<QStringView>& line) {
    // A missing line is passed on as an empty view, so it is treated exactly like a present but
    // empty value.
    std::optional<QByteArray> bytes = BackupText::decodeBase64(line.value_or(QStringView()));
    if (!bytes) throw BackupError(BackupError::Code::invalidData);
    return std::move(*bytes);
}

}  // namespace

QString BackupHeader::write() const {
    const QByteArray ciphertextText = ciphertext.toBase64();
    QString text;
    // Leaves room for the six short lines beside the ciphertext, so the appends rarely reallocate.
    text.reserve(ciphertextText.size() + 256);
    appendLine(text, u"format", formatValue);
    appendLine(text, u"kdf", kdfValue);
    appendLine(text, u"iterations", iterationsValue());
    appendLine(text, u"cipher", cipherValue);
    appendLine(text, u"salt", salt.toBase64());
    appendLine(text, u"iv", iv.toBase64());
    appendLine(text, u"ciphertext", ciphertextText);
    return text;
}

BackupHeader BackupHeader::read(const QString& text) {
    const Lines lines = splitLines(text);
    requireValue(lines.format, formatValue);
    requireValue(lines.kdf, kdfValue);
    // The count is compared as text, so "0180000" does not match "180000" and is refused.
    requireValue(lines.iterations, iterationsValue());
    requireValue(lines.cipher, cipherValue);

    // Braced initialisation decodes left to right, so bad salt Base64 is reported before the iv or
    // ciphertext is looked at; all three failures give invalidData.
    BackupHeader header{decoded(lines.salt), decoded(lines.iv), decoded(lines.ciphertext)};
    // 16 bytes alone are the tag of an empty backup.
    if (header.ciphertext.size() < crypto::AesGcm::tagLength) {
        throw BackupError(BackupError::Code::invalidData);
    }
    return header;
}

}  // namespace kestrova
