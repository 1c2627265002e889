/*
 * Turns accounts into the backup's plaintext and back. write makes one line per account with
 * line(): the three text fields as Base64 of their UTF-8, so no "|" or line break can occur inside
 * them, then the algorithm name and two decimals, all joined by "|", and the lines by line feeds.
 * read checks the whole input as strict UTF-8, walks its non-empty lines with
 * BackupText::forEachNonEmptyLine and parses each with account(). Any bad field throws BackupError
 * invalidData before anything is returned, so a partial list never escapes.
 */
#include "BackupPlaintext.h"

#include <QList>

#include <optional>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupText.h"
#include "core/otp/TextRules.h"

namespace kestrova::BackupPlaintext {

namespace {

constexpr qsizetype fieldCount = 6;

[[noreturn]] void failInvalidData() {
    throw BackupError(BackupError::Code::invalidData);
}

QByteArray encodedText(const QString& text) {
    return text.toUtf8().toBase64();
}

// Example: no issuer, label "a", secret "JBSWY3DP", 6 digits and 30 s give "|YQ==|SkJTV1kzRFA=|",
// then the algorithm name, then "|6|30".
QByteArray line(const OTPAccount& account) {
    const QList<QByteArray> fields{
        encodedText(account.issuer.value_or(QString())),
        encodedText(account.label),
        encodedText(account.secretBase32),
        nameOf(account.algorithm).toLatin1(),
        QByteArray::number(account.digits),
        QByteArray::number(account.periodSeconds),
    };
    return fields.join('|');
}

QString decodedText(QStringView field) {
    const std::optional<QByteArray> bytes = BackupText::decodeBase64(field);
    if (!bytes) failInvalidData();
    std::optional<QString> text = decodeUtf8Strictly(*bytes);
    if (!text) failInvalidData();
    return std::move(*text);
}

qint64 decodedInteger(QStringView field) {
    const std::optional<qint64> value = parseSignedDecimal(field);
    if (!value) failInvalidData();
    return *value;
}

OTPAccount account(QStringView line) {
    const QList<QStringView> fields = line.split(u'|');
    if (fields.size() != fieldCount) failInvalidData();
    const std::optional<OTPAlgorithm> algorithm = otpAlgorithmNamed(fields[3].toString());
    if (!algorithm) failInvalidData();

    OTPAccount result = OTPAccount::newAccount();
    QString issuer = decodedText(fields[0]);
    // An empty issuer field becomes no issuer, matching the empty text that write gives a missing
    // one.
    if (!issuer.isEmpty()) result.issuer = std::move(issuer);
    result.label = decodedText(fields[1]);
    result.secretBase32 = decodedText(fields[2]);
    result.algorithm = *algorithm;
    result.digits = decodedInteger(fields[4]);
    result.periodSeconds = decodedInteger(fields[5]);
    return result;
}

}  // namespace

QByteArray write(const std::vector<OTPAccount>& accounts) {
    QList<QByteArray> lines;
    lines.reserve(static_cast<qsizetype>(accounts.size()));
    for (const OTPAccount& entry : accounts) lines.append(line(entry));
    return lines.join('\n');
}

std::vector<OTPAccount> read(const QByteArray& plaintext) {
    const std::optional<QString> text = decodeUtf8Strictly(plaintext);
    if (!text) failInvalidData();
    std::vector<OTPAccount> accounts;
    BackupText::forEachNonEmptyLine(
        *text, [&accounts](QStringView entry) { accounts.push_back(account(entry)); });
    return accounts;
}

}  // namespace kestrova::BackupPlaintext
