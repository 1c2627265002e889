/*
 * Tests BackupManager's password-based export and import. Export writes only accounts without
 * deletedAt, under the fixed header lines and a fresh random salt and iv, and refuses passwords
 * shorter than eight characters. Import restores each account's fields in order, under new ids and
 * reset sync state, and reports a wrong password, an altered byte, an iv of the wrong length or
 * another iteration count as BackupError codes. Two tests check the format against an independent
 * Python implementation: one imports a backup it wrote, the other runs it on a fresh export; both
 * compare accounts through the Fields projection.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include "core/backup/BackupDocument.h"
#include "core/backup/BackupErrors.h"
#include "core/backup/BackupHeader.h"
#include "core/backup/BackupManager.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

// Eight characters and eight UTF-16 units, so exactly the shortest password accepted.
const QString password = QStringLiteral("пароль12");  // 8 characters, Cyrillic included

// KESTROVA_TEST_SOURCE_DIR must be a string literal, joined to this one at compile time, so
// fixtures are read from the source tree rather than the build folder.
const QString fixtureFolder = QStringLiteral(KESTROVA_TEST_SOURCE_DIR "/fixtures");

using test::sampleAccount;

// The fields a backup carries, compared as one value; ids, versions, sync state and favorite are
// left out because import gives them fresh values.
struct Fields {
    std::optional<QString> issuer;
    QString label;
    QString secret;
    OTPAlgorithm algorithm;
    qint64 digits;
    qint64 period;
    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(const OTPAccount& account) {
    return {account.issuer,    account.label,  account.secretBase32,
            account.algorithm, account.digits, account.periodSeconds};
}

std::vector<Fields> fieldsOf(const std::vector<OTPAccount>& accounts) {
    std::vector<Fields> fields;
    for (const OTPAccount& account : accounts) fields.push_back(fieldsOf(account));
    return fields;
}

void PrintTo(const Fields& fields, std::ostream* out) {
    *out << fields.issuer.value_or(QStringLiteral("<none>")).toStdString() << " | "
         << fields.label.toStdString() << " | " << fields.secret.toStdString() << " | "
         << nameOf(fields.algorithm).toStdString() << " | " << fields.digits << " | "
         << fields.period;
}

// Returns the code of the BackupError that import throws; if import succeeds, the test fails and a
// value-initialised Code is returned.
BackupError::Code importError(const QString& text, const QString& withPassword) {
    try {
        BackupManager::importBackup(text, withPassword);
    } catch (const BackupError& error) {
        return error.code();
    }
    ADD_FAILURE() << "imported";
    return {};
}

TEST(BackupManagerTest, ExportThenImportKeepsTheLiveAccountsInOrderWithNewIdentities) {
    std::vector<OTPAccount> accounts{
        sampleAccount(QStringLiteral("Госуслуги"), QStringLiteral("иван"),
                      QStringLiteral("JBSWY3DPEHPK3PXP"), OTPAlgorithm::SHA1, 6, 30),
        sampleAccount(std::nullopt, QStringLiteral("deleted"), QStringLiteral("GEZDGNBV"),
                      OTPAlgorithm::SHA1, 6, 30),
        sampleAccount(QString(), QStringLiteral("bob"), QStringLiteral("gezd gnbv"),
                      OTPAlgorithm::SHA512, 10, 60),
    };
    // A deleted account is left out of the export, so only two accounts come back.
    accounts[1].deletedAt = QDateTime::currentDateTimeUtc();
    // Sync state, version and favorite are set only to show import resets them, as checked below.
    accounts[2].syncStatus = SyncStatus::synced;
    accounts[2].version = 7;
    accounts[2].favorite = true;

    const std::vector<OTPAccount> imported =
        BackupManager::importBackup(BackupManager::exportBackup(accounts, password), password);

    Fields withoutIssuer = fieldsOf(accounts[2]);
    withoutIssuer.issuer = std::nullopt;  // an empty issuer travels as none
    EXPECT_EQ(fieldsOf(imported), (std::vector<Fields>{fieldsOf(accounts[0]), withoutIssuer}));
    for (const OTPAccount& account : imported) {
        EXPECT_NE(account.id, accounts[0].id);
        EXPECT_NE(account.id, accounts[2].id);
        EXPECT_EQ(account.syncStatus, SyncStatus::localOnly);
        EXPECT_EQ(account.version, 1);
        EXPECT_EQ(account.favorite, std::nullopt);
        EXPECT_EQ(account.localSecretAvailable, true);
    }
}

TEST(BackupManagerTest, ExportWritesTheFixedLinesAndRandomSaltAndIv) {
    // Exporting nothing must still give a full header that reads back and imports to an empty
    // list.
    const QString text = BackupManager::exportBackup({}, password);
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 7) << text.toStdString();
    EXPECT_EQ(lines.mid(0, 4), (QStringList{QStringLiteral("format=totp-backup-v1"),
                                            QStringLiteral("kdf=PBKDF2WithHmacSHA256"),
                                            QStringLiteral("iterations=180000"),
                                            QStringLiteral("cipher=AES-256-GCM")}));
    const BackupHeader header = BackupHeader::read(text);
    EXPECT_EQ(header.salt.size(), 16);
    EXPECT_EQ(header.iv.size(), 12);
    // An empty list is the tag alone: 16 bytes, 24 Base64 characters.
    EXPECT_EQ(lines[6].size(), QStringLiteral("ciphertext=").size() + 24);
    EXPECT_TRUE(BackupManager::importBackup(text, password).empty());

    // A second export must draw a new salt and iv, so two backups under one password never share a
    // key and nonce.
    const BackupHeader again = BackupHeader::read(BackupManager::exportBackup({}, password));
    EXPECT_NE(again.salt, header.salt);
    EXPECT_NE(again.iv, header.iv);
}

TEST(BackupManagerTest, PasswordsShorterThanEightCharactersAreRefused) {
    // Seven user-perceived characters, each a letter and a combining accent: 14 UTF-16 units.
    const QString sevenAccented = QString::fromUtf8("e\u0301").repeated(7);
    // The empty password is refused too; length counts characters, not UTF-16 units, since the
    // accented form's 14 units still fail.
    for (const QString& weak : {QStringLiteral("1234567"), sevenAccented, QString()}) {
        try {
            BackupManager::exportBackup({}, weak);
            ADD_FAILURE() << "accepted " << weak.toStdString();
        } catch (const BackupError& error) {
            EXPECT_EQ(error.code(), BackupError::Code::weakPassword);
        }
    }
}

TEST(BackupManagerTest, AWrongPasswordOrAnAlteredByteIsInvalidData) {
    const std::vector<OTPAccount> accounts{
        sampleAccount(QStringLiteral("Corp"), QStringLiteral("me"), QStringLiteral("JBSWY3DP"),
                      OTPAlgorithm::SHA1, 6, 30)};
    const QString text = BackupManager::exportBackup(accounts, password);
    // A password differing only in its last character must fail as invalidData, not decrypt to
    // other accounts.
    EXPECT_EQ(importError(text, QStringLiteral("пароль13")), BackupError::Code::invalidData);

    BackupHeader tampered = BackupHeader::read(text);
    // Flipping one bit of the fourth ciphertext byte must fail the AES-GCM authentication check,
    // reported as the same code as a wrong password.
    tampered.ciphertext[3] = static_cast<char>(tampered.ciphertext[3] ^ 0x01);
    EXPECT_EQ(importError(tampered.write(), password), BackupError::Code::invalidData);
}

TEST(BackupManagerTest, IvsOtherThanTwelveBytesAreInvalidData) {
    BackupHeader header = BackupHeader::read(BackupManager::exportBackup({}, password));
    // Lengths on both sides of twelve, empty and very long included, are each refused as
    // invalidData rather than invalidFormat.
    for (int length : {0, 1, 11, 13, 1000}) {
        header.iv = QByteArray(length, '\x07');
        EXPECT_EQ(importError(header.write(), password), BackupError::Code::invalidData) << length;
    }
}

TEST(BackupManagerTest, AnotherIterationCountIsInvalidFormat) {
    QString text = BackupManager::exportBackup({}, password);
    // BackupHeader::read already refuses this count with invalidFormat, so import reports the same
    // code.
    text.replace(QStringLiteral("iterations=180000"), QStringLiteral("iterations=100000"));
    EXPECT_EQ(importError(text, password), BackupError::Code::invalidFormat);
}

// The fixture was written by tests/fixtures/backup_interop.py, an implementation of the format
// independent of this code, with the password stored beside it.
TEST(BackupManagerTest, ImportsTheBackupOfAnIndependentImplementation) {
    // The password is read from its file with the same UTF-8 reader as the backup.
    const QString text =
        BackupDocument::read(fixtureFolder + QStringLiteral("/backup/interop-backup.txt")).text;
    const QString fixturePassword =
        BackupDocument::read(fixtureFolder + QStringLiteral("/backup/interop.password")).text;

    const std::vector<OTPAccount> imported = BackupManager::importBackup(text, fixturePassword);

    // The expected accounts cover no issuer, Cyrillic text, an issuer containing " | ", and a
    // lower-case secret with spaces and dashes that import keeps exactly as written.
    const std::vector<Fields> expected{
        {std::nullopt, QStringLiteral("alice@example.com"), QStringLiteral("JBSWY3DPEHPK3PXP"),
         OTPAlgorithm::SHA1, 6, 30},
        {QStringLiteral("Госуслуги"), QStringLiteral("иван@пример.рф"),
         QStringLiteral("GEZDGNBVGY3TQOJQ"), OTPAlgorithm::SHA1, 6, 30},
        {QStringLiteral("Example Corp"), QStringLiteral("bob"),
         QStringLiteral("KRSXG5CTMVRXEZLUKN2XAZLSONSWG4TFOQ"), OTPAlgorithm::SHA256, 8, 60},
        {QStringLiteral("Bank | Pay"), QStringLiteral("carol"),
         QStringLiteral("jbsw y3dp-ehpk 3pxp"), OTPAlgorithm::SHA512, 10, 30},
    };
    EXPECT_EQ(fieldsOf(imported), expected);
}

// The path of a python3 that has the cryptography package, or none.
std::optional<QString> pythonWithCryptography() {
    // A missing python3, a failing import of the package or no exit within 60 seconds all yield
    // none, so the caller skips instead of failing.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return std::nullopt;
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import cryptography.hazmat.primitives.ciphers.aead")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        return std::nullopt;
    }
    return python;
}

TEST(BackupManagerTest, AnIndependentImplementationDecryptsTheExport) {
    const std::optional<QString> python = pythonWithCryptography();
    if (!python) {
        GTEST_SKIP() << "python3 with the 'cryptography' package is not installed "
                        "(Debian: python3-cryptography); the independent decryption was not run";
    }
    const std::vector<OTPAccount> accounts{
        sampleAccount(std::nullopt, QStringLiteral("alice"), QStringLiteral("JBSWY3DPEHPK3PXP"),
                      OTPAlgorithm::SHA1, 6, 30),
        sampleAccount(QStringLiteral("Сбер"), QStringLiteral("пётр"), QStringLiteral("gezd-gnbv"),
                      OTPAlgorithm::SHA256, 8, 60),
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(BackupDocument::defaultFileName());
    // The export is written through BackupDocument, so the script reads the same file a user would
    // receive.
    BackupDocument{BackupManager::exportBackup(accounts, password)}.write(path);

    QProcess script;
    // The script's read command takes the backup's path and the password and prints the decrypted
    // accounts as a JSON array on standard output; on a non-zero exit its standard error is shown.
    script.start(*python, {fixtureFolder + QStringLiteral("/backup_interop.py"),
                           QStringLiteral("read"), path, password});
    ASSERT_TRUE(script.waitForFinished(120000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    const QJsonArray decrypted = QJsonDocument::fromJson(script.readAllStandardOutput()).array();
    std::vector<Fields> fields;
    for (const QJsonValue& value : decrypted) {
        const QJsonObject object = value.toObject();
        // A JSON null issuer becomes none, and the algorithm name is expected to be one
        // otpAlgorithmNamed knows.
        fields.push_back({object[QStringLiteral("issuer")].isNull()
                              ? std::nullopt
                              : std::optional(object[QStringLiteral("issuer")].toString()),
                          object[QStringLiteral("label")].toString(),
                          object[QStringLiteral("secret")].toString(),
                          *otpAlgorithmNamed(object[QStringLiteral("algorithm")].toString()),
                          object[QStringLiteral("digits")].toInteger(),
                          object[QStringLiteral("period")].toInteger()});
    }
    // Compared with the accounts as given, so the secret "gezd-gnbv" and the Cyrillic fields must
    // come back unchanged through export and the script.
    EXPECT_EQ(fields, fieldsOf(accounts));
}

TEST(BackupManagerTest, ErrorsReadInRussian) {
    using Code = BackupError::Code;
    // The user-facing messages are in Russian; each code's exact text is pinned here.
    EXPECT_EQ(BackupError(Code::weakPassword).description(),
              QStringLiteral("Пароль резервной копии должен содержать минимум 8 символов."));
    EXPECT_EQ(BackupError(Code::invalidFormat).description(),
              QStringLiteral("Неподдерживаемый формат резервной копии."));
    EXPECT_EQ(BackupError(Code::invalidData).description(),
              QStringLiteral("Резервная копия повреждена или пароль неверен."));
}

}  // namespace
}  // namespace kestrova
