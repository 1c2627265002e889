/*
 * Checks TOTPGenerator::generate against the RFC 6238 and RFC 4226 test values and against a
 * truncation computed here from crypto::hmac. It also checks the order in which parameters are
 * validated, that Base32 errors pass through unchanged, and that secondsRemaining rounds as
 * expected. Secrets are built by Base32-encoding raw bytes, so every code test also depends on
 * Base32::encode. The generator takes a secret text, a time, an algorithm, a digit count and a
 * period, and returns the code as a string.
 */
#include <gtest/gtest.h>

#include <QtEndian>

#include <utility>

#include "core/crypto/Hmac.h"
#include "core/otp/Base32.h"
#include "core/otp/OTPErrors.h"
#include "core/otp/TOTPGenerator.h"

namespace kestrova {
namespace {

// Builds a UTC instant from milliseconds since the epoch; the tests pass seconds times 1000, plus
// 999 where a time at the end of a step is wanted.
QDateTime at(qint64 milliseconds) {
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// The key is the ASCII bytes themselves, so a seed string stands for its own bytes once encoded.
QString secretOf(const char* ascii) {
    return Base32::encode(QByteArray(ascii));
}

// The three seeds are 20, 32 and 64 bytes long, one per hash, and each algorithm's rows use its
// own seed.
const char* const sha1Seed = "12345678901234567890";
const char* const sha256Seed = "12345678901234567890123456789012";
const char* const sha512Seed = "1234567890123456789012345678901234567890123456789012345678901234";

TEST(TOTPGeneratorTest, Rfc6238AppendixB) {
    struct Row {
        qint64 seconds;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    // 20000000000 seconds does not fit in 32 bits, so that row requires 64-bit time arithmetic.
    // The first row, 59 seconds, falls in step 1 of 30 seconds each.
    const Row rows[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Row& row : rows) {
        const QDateTime time = at(row.seconds * 1000);
        EXPECT_EQ(TOTPGenerator::generate(secretOf(sha1Seed), time, OTPAlgorithm::SHA1, 8, 30),
                  QLatin1String(row.sha1));
        EXPECT_EQ(TOTPGenerator::generate(secretOf(sha256Seed), time, OTPAlgorithm::SHA256, 8, 30),
                  QLatin1String(row.sha256));
        EXPECT_EQ(TOTPGenerator::generate(secretOf(sha512Seed), time, OTPAlgorithm::SHA512, 8, 30),
                  QLatin1String(row.sha512));
    }
}

// RFC 4226 Appendix D: HOTP values and their 31-bit truncations for counters 0 to 9.
TEST(TOTPGeneratorTest, Rfc4226AppendixDWithPeriodOne) {
    const char* const sixDigits[] = {"755224", "287082", "359152", "969429", "338314",
                                     "254676", "287922", "162583", "399871", "520489"};
    const char* const tenDigits[] = {"1284755224", "1094287082", "0137359152", "1726969429",
                                     "1640338314", "0868254676", "1918287922", "0082162583",
                                     "0673399871", "0645520489"};
    for (int counter = 0; counter < 10; ++counter) {
        // With a period of 1 second, 999 ms into second n must still give counter n, so the step
        // is rounded down. For example, 3999 ms must give the code for counter 3.
        const QDateTime time = at(counter * 1000 + 999);
        EXPECT_EQ(TOTPGenerator::generate(secretOf(sha1Seed), time, OTPAlgorithm::SHA1, 6, 1),
                  QLatin1String(sixDigits[counter]));
        // Every width is the value modulo 10^width: the last digits of the ten-digit code.
        for (int width = 7; width <= 10; ++width) {
            // right(width) keeps the last digits of the ten-digit value: at counter 0, width 7
            // takes 1284755224 down to 4755224.
            EXPECT_EQ(
                TOTPGenerator::generate(secretOf(sha1Seed), time, OTPAlgorithm::SHA1, width, 1),
                QLatin1String(tenDigits[counter]).right(width))
                << "counter " << counter << ", " << width << " digits";
        }
    }
    // Leading zeros are kept at every width: counter 7 gives 82162583.
    EXPECT_EQ(TOTPGenerator::generate(secretOf(sha1Seed), at(7000), OTPAlgorithm::SHA1, 9, 1),
              QStringLiteral("082162583"));
}

// Digits must lie between 6 and 10, the period must be positive and the time must not be before
// the epoch. The secret "0" is not Base32, so a Base32Error thrown in place of a TOTPError would
// escape the catch and fail the test. Row {0, 0, 0} expects invalidDigits, so digits are checked
// before the period.
TEST(TOTPGeneratorTest, ParametersAreCheckedBeforeTheSecret) {
    struct Row {
        qint64 digits;
        qint64 period;
        qint64 milliseconds;
        TOTPError::Code expected;
    };
    const Row rows[] = {
        {5, 30, 0, TOTPError::Code::invalidDigits},
        {11, 30, 0, TOTPError::Code::invalidDigits},
        {0, 0, 0, TOTPError::Code::invalidDigits},
        {-8, 30, 0, TOTPError::Code::invalidDigits},
        {6, 0, 0, TOTPError::Code::invalidPeriod},
        {6, -30, 0, TOTPError::Code::invalidPeriod},
        {6, 30, -1, TOTPError::Code::invalidTime},
        {8, 30, -86400000, TOTPError::Code::invalidTime},
    };
    for (const Row& row : rows) {
        try {
            // An invalid secret must not be looked at when a parameter is wrong.
            TOTPGenerator::generate(QStringLiteral("0"), at(row.milliseconds), OTPAlgorithm::SHA1,
                                    row.digits, row.period);
            ADD_FAILURE() << row.digits << " " << row.period;
        } catch (const TOTPError& error) {
            EXPECT_EQ(error.code(), row.expected) << row.digits << " " << row.period;
        }
    }
    // A default-constructed, invalid QDateTime must also be refused, though which TOTPError code
    // it gets is left open.
    EXPECT_THROW(
        TOTPGenerator::generate(secretOf(sha1Seed), QDateTime(), OTPAlgorithm::SHA1, 6, 30),
        TOTPError);
    EXPECT_EQ(TOTPError(TOTPError::Code::invalidDigits).description(),
              QStringLiteral("Количество цифр должно быть от 6 до 10."));
    EXPECT_EQ(TOTPError(TOTPError::Code::invalidPeriod).description(),
              QStringLiteral("Период должен быть больше нуля."));
}

// " - " normalises to nothing and "ABCя" holds a letter outside the alphabet; both must surface as
// the decoder's own Base32Error, with the character upper-cased, and not as a TOTPError.
TEST(TOTPGeneratorTest, SecretErrorsPassThroughAndAnyKeyLengthWorks) {
    EXPECT_THROW(TOTPGenerator::generate(QStringLiteral(" - "), at(0), OTPAlgorithm::SHA1, 6, 30),
                 Base32Error);
    try {
        TOTPGenerator::generate(QStringLiteral("ABCя"), at(0), OTPAlgorithm::SHA1, 6, 30);
        ADD_FAILURE();
    } catch (const Base32Error& error) {
        EXPECT_EQ(error, Base32Error::invalidCharacter(QStringLiteral("Я")));
    }
    // A single character decodes to an empty key; keys longer than a block are hashed first.
    for (OTPAlgorithm algorithm : allOTPAlgorithms) {
        // Runs of 'A' decode to all-zero keys. 1 letter gives 0 bytes, 100 letters give 62 and 300
        // letters give 187, which is longer than the 128-byte block of SHA512.
        for (int length : {1, 2, 100, 300}) {
            const QString secret(length, QLatin1Char('A'));
            EXPECT_EQ(TOTPGenerator::generate(secret, at(0), algorithm, 6, 30).size(), 6);
        }
    }
    // A secret with separators and lower case gives the code of its canonical form.
    const QString canonical = secretOf(sha1Seed);
    // Lower case plus padding must give the same first RFC 6238 SHA1 code at 59 seconds as the
    // canonical secret.
    EXPECT_EQ(TOTPGenerator::generate(canonical.toLower() + QStringLiteral("=="), at(59000),
                                      OTPAlgorithm::SHA1, 8, 30),
              QStringLiteral("94287082"));
}

// Keys on both sides of each hash's block length (decoded in place into the key block, or too long
// for it and hashed first), through the ASCII fast path and, forced by a no-break space, the full
// decoder: the code is the RFC 4226 truncation of the general HMAC of the counter.
TEST(TOTPGeneratorTest, KeysAroundTheBlockLengthGiveTheCodeOfTheGeneralHmac) {
    // The expected code comes from the big-endian 8-byte counter 1700000000 / 30 = 56666666. The
    // low four bits of the last MAC byte give an offset, four bytes read from there have the top
    // bit cleared, and the result mod 10^8 is zero-padded to 8 digits. Lengths 63, 64 and 65
    // straddle the 64-byte block of SHA1 and SHA256, and 127, 128 and 129 that of SHA512.
    const std::pair<OTPAlgorithm, crypto::HashFunction> hashes[] = {
        {OTPAlgorithm::SHA1, crypto::HashFunction::SHA1},
        {OTPAlgorithm::SHA256, crypto::HashFunction::SHA256},
        {OTPAlgorithm::SHA512, crypto::HashFunction::SHA512}};
    const qint64 seconds = 1700000000;
    QByteArray counter(8, '\0');
    qToBigEndian<quint64>(static_cast<quint64>(seconds / 30), counter.data());
    for (const auto& [algorithm, function] : hashes) {
        for (int length : {1, 20, 63, 64, 65, 127, 128, 129, 200}) {
            QByteArray key;
            // Each byte is i * 37 + 11 wrapped to a char, so keys vary byte by byte and are not
            // runs of one value.
            for (int i = 0; i < length; ++i) key.append(static_cast<char>(i * 37 + 11));
            const QByteArray mac = crypto::hmac(function, key, counter);
            const int offset = mac.back() & 0x0F;
            const quint32 value = qFromBigEndian<quint32>(mac.constData() + offset) & 0x7FFFFFFF;
            const QString expected =
                QStringLiteral("%1").arg(value % 100000000, 8, 10, QLatin1Char('0'));

            const QString secret = Base32::encode(key);
            // The no-break space must be dropped by normalisation, yet it forces the full decoder.
            // For a 1-byte key the text has only 2 letters, so left(3) takes all of it and the
            // space ends up last.
            const QString unicode = secret.left(3) + QChar(0x00A0) + secret.mid(3);
            for (const QString& text : {secret, unicode}) {
                EXPECT_EQ(TOTPGenerator::generate(text, at(seconds * 1000), algorithm, 8, 30),
                          expected)
                    << "hash " << crypto::digestLength(function) << ", key " << length;
            }
        }
    }
}

// At an exact step boundary a whole period remains, so 60000 ms with period 30 gives 30. Partial
// seconds round up: 89900 ms is 29.9 seconds into its step, leaves 0.1 and reports 1. A period of
// zero or less gives 0.
TEST(TOTPGeneratorTest, SecondsRemaining) {
    const std::tuple<qint64, qint64, qint64> rows[] = {
        {60000, 30, 30}, {89900, 30, 1}, {0, 30, 30},    {61000, 30, 29},
        {60000, 0, 0},   {60000, -5, 0}, {59999, 60, 1},
    };
    for (const auto& [milliseconds, period, expected] : rows) {
        EXPECT_EQ(TOTPGenerator::secondsRemaining(at(milliseconds), period), expected)
            << milliseconds << " " << period;
    }
}

}  // namespace
}  // namespace kestrova
