/*
 * Tests BackupHeader's text form. write emits seven key=value lines in a fixed order, with salt,
 * iv and ciphertext in padded standard Base64, and read parses any order of lines, any Unicode
 * line break, blank lines and unknown keys back into the same header. read refuses a missing,
 * altered, repeated or case-changed fixed line with invalidFormat, and Base64 that is badly formed
 * or a ciphertext too short with invalidData, and the format checks come before the data checks.
 * The shared constants are the lines of sample, so each case is sample's text with one change.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupHeader.h"

namespace kestrova {
namespace {

// Base64 of 16 bytes 0x01…, 12 bytes 0x02… and 17 bytes 0x03….
const QString salt = QStringLiteral("salt=AQEBAQEBAQEBAQEBAQEBAQ==");
const QString iv = QStringLiteral("iv=AgICAgICAgICAgIC");
const QString ciphertext = QStringLiteral("ciphertext=AwMDAwMDAwMDAwMDAwMDAwM=");
const QString format = QStringLiteral("format=totp-backup-v1");
const QString kdf = QStringLiteral("kdf=PBKDF2WithHmacSHA256");
const QString iterations = QStringLiteral("iterations=180000");
const QString cipher = QStringLiteral("cipher=AES-256-GCM");

// Its byte arrays match the Base64 lines above, so every accepted case must read back equal to it.
const BackupHeader sample{QByteArray(16, '\x01'), QByteArray(12, '\x02'), QByteArray(17, '\x03')};

QString joined(const QStringList& lines, const QString& separator = QStringLiteral("\n")) {
    return lines.join(separator);
}

TEST(BackupHeaderTest, WritesTheSevenLinesInOrder) {
    EXPECT_EQ(sample.write(), joined({format, kdf, iterations, cipher, salt, iv, ciphertext}));
}

struct HeaderCase {
    const char* name;
    QString text;
    std::optional<BackupError::Code> error;  // none: reads as `sample`
};

TEST(BackupHeaderTest, ReadsOrRefusesEachHeader) {
    using Code = BackupError::Code;
    // Each case either reads as sample or must throw a BackupError carrying the given code.
    const HeaderCase cases[] = {
        {"canonical", joined({format, kdf, iterations, cipher, salt, iv, ciphertext}), {}},
        {"any order, CR LF, other keys, lines without '='",
         joined({ciphertext, QStringLiteral("comment=hi"), iv, QString(), QStringLiteral("free"),
                 salt, cipher, iterations, kdf, format},
                QStringLiteral("\r\n")),
         {}},
        {"every line break",
         format + u'\r' + kdf + u'\v' + iterations + u'\f' + cipher + QChar(0x85) + salt +
             QChar(0x2028) + iv + QChar(0x2029) + ciphertext + u'\n',
         {}},
        {"other iteration count",
         joined({format, kdf, QStringLiteral("iterations=100000"), cipher, salt, iv, ciphertext}),
         Code::invalidFormat},
        {"trailing space", joined({format + u' ', kdf, iterations, cipher, salt, iv, ciphertext}),
         Code::invalidFormat},
        {"keys are case-sensitive",
         joined({QStringLiteral("Format=totp-backup-v1"), kdf, iterations, cipher, salt, iv,
                 ciphertext}),
         Code::invalidFormat},
        {"missing cipher", joined({format, kdf, iterations, salt, iv, ciphertext}),
         Code::invalidFormat},
        {"other kdf",
         joined({format, QStringLiteral("kdf=PBKDF2WithHmacSHA1"), iterations, cipher, salt, iv,
                 ciphertext}),
         Code::invalidFormat},
        {"a key twice", joined({format, kdf, iterations, cipher, salt, salt, iv, ciphertext}),
         Code::invalidFormat},
        {"format checked before data",
         joined({kdf, iterations, cipher, QStringLiteral("salt=%%%")}), Code::invalidFormat},
        {"not a backup at all", QStringLiteral("hello\nworld"), Code::invalidFormat},
        {"embedded white space in Base64",
         joined({format, kdf, iterations, cipher, QStringLiteral("salt=AQEBAQEB AQEBAQEBAQEBAQ=="),
                 iv, ciphertext}),
         Code::invalidData},
        {"Base64 without padding",
         joined({format, kdf, iterations, cipher, QStringLiteral("salt=AQEBAQEBAQEBAQEBAQEBAQ"), iv,
                 ciphertext}),
         Code::invalidData},
        {"URL-safe alphabet",
         joined({format, kdf, iterations, cipher, salt, QStringLiteral("iv=-_-_"), ciphertext}),
         Code::invalidData},
        {"ciphertext of 15 bytes",
         joined({format, kdf, iterations, cipher, salt, iv,
                 QStringLiteral("ciphertext=AwMDAwMDAwMDAwMDAwMD")}),
         Code::invalidData},
        {"missing ciphertext", joined({format, kdf, iterations, cipher, salt, iv}),
         Code::invalidData},
    };
    for (const HeaderCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        try {
            const BackupHeader header = BackupHeader::read(expected.text);
            EXPECT_FALSE(expected.error) << "accepted";
            EXPECT_EQ(header, sample);
        } catch (const BackupError& error) {
            // An unexpected refusal stops the whole test here and prints the error's message.
            ASSERT_TRUE(expected.error) << error.what();
            EXPECT_EQ(error.code(), *expected.error);
        }
    }
}

TEST(BackupHeaderTest, MissingSaltAndIvReadAsEmptyAndTheTagAloneIsEnough) {
    // Only the four fixed lines and a ciphertext: absent salt and iv read as empty, and 24 padded
    // Base64 characters decode to 16 zero bytes, the tag alone, which is accepted while 15 bytes
    // are refused above.
    const BackupHeader header = BackupHeader::read(joined(
        {format, kdf, iterations, cipher, QStringLiteral("ciphertext=AAAAAAAAAAAAAAAAAAAAAA==")}));
    EXPECT_TRUE(header.salt.isEmpty());
    EXPECT_TRUE(header.iv.isEmpty());
    EXPECT_EQ(header.ciphertext, QByteArray(16, '\0'));
}

TEST(BackupHeaderTest, HostileInputReadsOrFailsCleanly) {
    QByteArray garbage(4096, '\0');
    // Fills the buffer with bytes that change from one position to the next, read as Latin-1,
    // which must be refused with BackupError rather than crash or be accepted.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    EXPECT_THROW(BackupHeader::read(QString::fromLatin1(garbage)), BackupError);

    // A salt of 10 MiB of 'A': every 4 characters decode to 3 bytes, so 10485760 / 4 * 3 = 7864320
    // bytes, and read accepts a salt of this size.
    const QString tenMegabyteSalt = QStringLiteral("salt=") + QString(10 * 1024 * 1024, u'A');
    EXPECT_EQ(BackupHeader::read(
                  joined({format, kdf, iterations, cipher, tenMegabyteSalt, iv, ciphertext}))
                  .salt.size(),
              10 * 1024 * 1024 / 4 * 3);

    // A ciphertext made of 1 MiB of padding characters alone must be refused with BackupError.
    const QString paddingOnly = QStringLiteral("ciphertext=") + QString(1 << 20, u'=');
    EXPECT_THROW(BackupHeader::read(joined({format, kdf, iterations, cipher, paddingOnly})),
                 BackupError);
}

}  // namespace
}  // namespace kestrova
