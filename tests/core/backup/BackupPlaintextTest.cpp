/*
 * Checks BackupPlaintext, the line-based backup text format, in both directions. write turns each
 * OTPAccount into one line of six '|'-separated fields: issuer, label and secret as Base64 of
 * their UTF-8 text, then the algorithm name, the digits and the period as decimal numbers. read
 * parses such text back and throws a BackupError with code invalidData when any line breaks the
 * format. Read accounts get a fresh identity and dates, so comparisons copy those fields from the
 * expected account first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupPlaintext.h"
#include "support/SampleAccounts.h"

namespace kestrova {
namespace {

// Builds an expected Base64 field from readable text, the same UTF-8-then-Base64 encoding write
// applies to issuer, label and secret.
QByteArray b64(const QString& text) {
    return text.toUtf8().toBase64();
}

using test::sampleAccount;

// The second account's label "a|b" writes as "YXxi", so a '|' inside a field can never split it.
// Its secret keeps its lower case and space.
TEST(BackupPlaintextTest, WritesOneLinePerAccount) {
    const std::vector<OTPAccount> accounts{
        sampleAccount(QStringLiteral("Банк"), QStringLiteral("me"), QStringLiteral("JBSWY3DP"),
                      OTPAlgorithm::SHA256, 8, 60),
        sampleAccount(std::nullopt, QStringLiteral("a|b"), QStringLiteral("jbsw y3dp"),
                      OTPAlgorithm::SHA1, 6, 30),
        sampleAccount(QString(), QStringLiteral("x"), QStringLiteral("K"), OTPAlgorithm::SHA512, -1,
                      0),
    };
    // Lines are joined by "\n" with no trailing break. Both std::nullopt and an empty QString
    // issuer write an empty first field. Digits -1 and period 0 are written unchecked.
    EXPECT_EQ(BackupPlaintext::write(accounts),
              b64(QStringLiteral("Банк")) + "|bWU=|SkJTV1kzRFA=|SHA256|8|60\n" +
                  "|YXxi|amJzdyB5M2Rw|SHA1|6|30\n" + "|eA==|Sw==|SHA512|-1|0");
    // No accounts give an empty byte array rather than a lone line break.
    EXPECT_EQ(BackupPlaintext::write({}), QByteArray());
}

// One read attempt: a plaintext, plus the single account read must return or, when empty, the
// invalidData failure it must throw.
struct LineCase {
    const char* name;
    QByteArray plaintext;
    std::optional<OTPAccount> account;  // the only account expected; none: invalidData
};

TEST(BackupPlaintextTest, ReadsOrRefusesEachLine) {
    const QByteArray bank = b64(QStringLiteral("Банк"));
    // An empty issuer field reads back as std::nullopt, while empty label and secret fields read
    // back as empty strings. A leading '+' is accepted, but a space, a lone sign, a decimal point
    // or a value one past the qint64 maximum is refused.
    const LineCase cases[] = {
        {"all fields", bank + "|bWU=|SkJTV1kzRFA=|SHA256|8|60",
         sampleAccount(QStringLiteral("Банк"), QStringLiteral("me"), QStringLiteral("JBSWY3DP"),
                       OTPAlgorithm::SHA256, 8, 60)},
        // The secret is kept as written; digits and period are not range-checked.
        {"empty issuer, unchecked values", "|bWU=|amJzdyAxMA==|SHA1|+0|-9223372036854775808",
         sampleAccount(std::nullopt, QStringLiteral("me"), QStringLiteral("jbsw 10"),
                       OTPAlgorithm::SHA1, 0, std::numeric_limits<qint64>::min())},
        {"empty label and secret", "|||SHA512|9223372036854775807|30",
         sampleAccount(std::nullopt, QString(), QString(), OTPAlgorithm::SHA512,
                       std::numeric_limits<qint64>::max(), 30)},
        {"five fields", "|bWU=|SkJTV1kzRFA=|SHA1|6", std::nullopt},
        {"seven fields", "|bWU=|SkJTV1kzRFA=|SHA1|6|30|", std::nullopt},
        {"lower-case algorithm", "|bWU=|SkJTV1kzRFA=|sha1|6|30", std::nullopt},
        {"algorithm with a dash", "|bWU=|SkJTV1kzRFA=|SHA-1|6|30", std::nullopt},
        {"empty digits", "|bWU=|SkJTV1kzRFA=|SHA1||30", std::nullopt},
        {"digits with a space", "|bWU=|SkJTV1kzRFA=|SHA1| 6|30", std::nullopt},
        {"decimal point", "|bWU=|SkJTV1kzRFA=|SHA1|6.0|30", std::nullopt},
        {"sign alone", "|bWU=|SkJTV1kzRFA=|SHA1|-|30", std::nullopt},
        {"beyond 64 bits", "|bWU=|SkJTV1kzRFA=|SHA1|6|9223372036854775808", std::nullopt},
        {"Arabic-Indic digits", "|bWU=|SkJTV1kzRFA=|SHA1|\xd9\xa6|30", std::nullopt},
        {"issuer not Base64", "Bank|bWU=|SkJTV1kzRFA=|SHA1|6|30", std::nullopt},
        {"label without padding", "|bWU|SkJTV1kzRFA=|SHA1|6|30", std::nullopt},
        {"secret not UTF-8", "|bWU=|/w==|SHA1|6|30", std::nullopt},
        {"plaintext not UTF-8", "|bWU=|SkJTV1kzRFA=|SHA1|6|30\xff", std::nullopt},
        {"a 10 MB line", QByteArray(10 * 1024 * 1024, 'A'), std::nullopt},
    };
    for (const LineCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        // A gtest ASSERT failure does not throw, so the catch below only sees errors from read. An
        // ASSERT failing inside this loop ends the whole test, and later cases are not run.
        try {
            const std::vector<OTPAccount> accounts = BackupPlaintext::read(expected.plaintext);
            ASSERT_TRUE(expected.account) << "accepted";
            ASSERT_EQ(accounts.size(), 1u);
            // The copy is taken so the fresh fields can be overwritten before comparing.
            OTPAccount read = accounts.front();
            // Identity and dates are new; everything else must match.
            EXPECT_FALSE(read.id.isNull());
            // Both sides came from OTPAccount::newAccount, so id and dates always differ. Copying
            // them over leaves only the backup fields in the comparison.
            read.id = expected.account->id;
            read.createdAt = expected.account->createdAt;
            read.updatedAt = expected.account->updatedAt;
            EXPECT_EQ(read, *expected.account);
        } catch (const BackupError& error) {
            // Reaching here for a case that expects an account fails it, and the error text shows
            // why.
            EXPECT_FALSE(expected.account) << error.what();
            EXPECT_EQ(error.code(), BackupError::Code::invalidData);
        }
    }
}

// The second line has five fields, so read throws instead of returning the first account.
TEST(BackupPlaintextTest, OneBadLineFailsTheWholeFile) {
    EXPECT_THROW(BackupPlaintext::read("|bWU=|SkJTV1kzRFA=|SHA1|6|30\n|bWU=|SkJTV1kzRFA=|SHA1|6"),
                 BackupError);
}

// Input starts with "\r\n", has a blank "\r\n\r\n" line and ends with "\n". Accounts must still
// come out as a, b, c in file order.
TEST(BackupPlaintextTest, LinesSplitAtAnyLineBreakAndEmptyOnesAreSkipped) {
    const std::vector<OTPAccount> accounts = BackupPlaintext::read(
        "\r\n|YQ==|SkJTV1kzRFA=|SHA1|6|30\r\n\r\n|Yg==|SkJTV1kzRFA=|SHA1|6|30\xe2\x80\xa8"
        "|Yw==|SkJTV1kzRFA=|SHA1|6|30\n");
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].label, QStringLiteral("a"));
    EXPECT_EQ(accounts[1].label, QStringLiteral("b"));
    EXPECT_EQ(accounts[2].label, QStringLiteral("c"));
    // Each read account gets its own new id.
    EXPECT_NE(accounts[0].id, accounts[1].id);
    // Empty input and input of only line breaks both read as no accounts rather than as an error.
    EXPECT_TRUE(BackupPlaintext::read(QByteArray()).empty());
    EXPECT_TRUE(BackupPlaintext::read("\n\r\n").empty());
}

}  // namespace
}  // namespace kestrova
