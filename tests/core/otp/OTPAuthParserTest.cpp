/*
 * Tests OTPAuthParser::parse, which turns an otpauth link into an OTPAccount or throws. Both main
 * tests are tables. Each Accepted row gives a link and the issuer, label, secret, algorithm,
 * digits and period the account must carry. Each Refused row gives either the OTPAuthError code or
 * the exact Base32Error the link must throw. Another test checks the fields every freshly parsed
 * account starts with, and the last one pins the Russian description of each error code.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>
#include <variant>

#include "core/otp/OTPAuthParser.h"
#include "core/otp/OTPErrors.h"

namespace kestrova {
namespace {

// Expected account for one accepted link. Rows that leave out the last three fields expect SHA1, 6
// digits and 30 seconds, which is what a link that omits or cannot read these parameters must
// give.
struct Accepted {
    const char* uri;
    // nullopt means the account must have no issuer at all, which differs from an empty one; a
    // label prefix before a colon or a non-blank issuer parameter fills it.
    std::optional<QString> issuer;
    QString label;
    QString secret;
    OTPAlgorithm algorithm = OTPAlgorithm::SHA1;
    qint64 digits = 6;
    qint64 period = 30;
};

// Rows that spell the secret in lower case, with spaces, dashes or padding, still expect this
// canonical text, so they check normalisation as well as parsing.
const QString key = QStringLiteral("JBFHX9CSUMMI2IFV");

TEST(OTPAuthParserTest, AcceptedLinksGiveTheirAccount) {
    // Digits and period are taken as read even when out of range: %2B8 gives 8, -15 stays -15 and
    // 4 stays 4. Only a value that does not read as an integer falls back to the default. Examples
    // are letters, an empty value, a leading space, and 99999999999999999999, which does not fit a
    // qint64.
    const Accepted cases[] = {
        {"otpauth://totp/GitHub:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=GitHub",
         QStringLiteral("GitHub"), QStringLiteral("alice@example.com"), key},
        // Scheme and type in upper case; no issuer anywhere.
        {"OTPAUTH://TOTP/alice?secret=JBFHX9CSUMMI2IFV", std::nullopt, QStringLiteral("alice"),
         key},
        // Name then colon, with an issuer parameter.
        {"otpauth://totp/alice:?issuer=Corp&secret=JBFHX9CSUMMI2IFV", QStringLiteral("Corp"),
         QStringLiteral("alice"), key},
        // An issuer parameter of only spaces gives way to the label's prefix.
        {"otpauth://totp/Corp:alice?issuer=%20%20&secret=JBFHX9CSUMMI2IFV", QStringLiteral("Corp"),
         QStringLiteral("alice"), key},
        // The parameter wins over the prefix; an escaped colon splits like a plain one.
        {"otpauth://totp/Prefix%3Aalice?issuer=Param&secret=JBFHX9CSUMMI2IFV",
         QStringLiteral("Param"), QStringLiteral("alice"), key},
        {"otpauth://totp/a:b:c?secret=JBFHX9CSUMMI2IFV", QStringLiteral("a"), QStringLiteral("b:c"),
         key},
        {"otpauth://totp/:alice?secret=JBFHX9CSUMMI2IFV", std::nullopt, QStringLiteral("alice"),
         key},
        {"otpauth://totp///alice?secret=JBFHX9CSUMMI2IFV", std::nullopt, QStringLiteral("alice"),
         key},
        // Percent-encoded UTF-8 in the label.
        {"otpauth://totp/%D0%91%D0%B0%D0%BD%D0%BA:%D0%B8%D0%B2%D0%B0%D0%BD?secret=JBFHX9CSUMMI2IFV",
         QStringLiteral("Банк"), QStringLiteral("иван"), key},
        // The whole label is trimmed of white space and line breaks, the name of spaces and tabs
        // only, so a line break after the colon stays.
        {"otpauth://totp/%20Corp%20:%20alice%09?secret=JBFHX9CSUMMI2IFV", QStringLiteral("Corp"),
         QStringLiteral("alice"), key},
        {"otpauth://totp/Corp:%0Aalice?secret=JBFHX9CSUMMI2IFV", QStringLiteral("Corp"),
         QStringLiteral("\nalice"), key},
        // "+" is not a space.
        {"otpauth://totp/a+b?secret=JBFHX9CSUMMI2IFV&issuer=A+B", QStringLiteral("A+B"),
         QStringLiteral("a+b"), key},
        // The secret is stored normalised.
        {"otpauth://totp/alice?secret=jbsw%20y3dp-ehpk3pxp%3D%3D", std::nullopt,
         QStringLiteral("alice"), key},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&algorithm=sha512&digits=8&period=60",
         std::nullopt, QStringLiteral("alice"), key, OTPAlgorithm::SHA512, 8, 60},
        // Parameter names in any case; values of digits and period that do not read fall back.
        {"otpauth://totp/alice?SECRET=JBFHX9CSUMMI2IFV&Algorithm=Sha256&DIGITS=abc&Period=",
         std::nullopt, QStringLiteral("alice"), key, OTPAlgorithm::SHA256, 6, 30},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=%2B8&period=-15", std::nullopt,
         QStringLiteral("alice"), key, OTPAlgorithm::SHA1, 8, -15},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=4&period=99999999999999999999",
         std::nullopt, QStringLiteral("alice"), key, OTPAlgorithm::SHA1, 4, 30},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV&digits=%206&period", std::nullopt,
         QStringLiteral("alice"), key},
        // Parameters the parser does not read may repeat and hold anything escaped.
        {"otpauth://totp/alice?image=a&image=%FF&secret=JBFHX9CSUMMI2IFV#frag", std::nullopt,
         QStringLiteral("alice"), key},
        {"otpauth://user@TOTP:8080/alice?secret=JBFHX9CSUMMI2IFV", std::nullopt,
         QStringLiteral("alice"), key},
    };
    // SCOPED_TRACE tags each failure with its link. Catching LocalizedError records a refusal as a
    // failure and lets the remaining rows still run, instead of ending the test on the first
    // thrown link.
    for (const Accepted& expected : cases) {
        SCOPED_TRACE(expected.uri);
        try {
            // fromUtf8 hands the parser the link's characters as written, so raw Cyrillic reaches
            // it as Cyrillic; the refused table relies on this to get malformedURI for an
            // unescaped label.
            const OTPAccount account = OTPAuthParser::parse(QString::fromUtf8(expected.uri));
            EXPECT_EQ(account.issuer, expected.issuer);
            EXPECT_EQ(account.label, expected.label);
            EXPECT_EQ(account.secretBase32, expected.secret);
            EXPECT_EQ(account.algorithm, expected.algorithm);
            EXPECT_EQ(account.digits, expected.digits);
            EXPECT_EQ(account.periodSeconds, expected.period);
        } catch (const LocalizedError& error) {
            ADD_FAILURE() << "refused: " << error.what();
        }
    }
}

// Parsing the same link twice must give two different non-null ids, so identity is fresh per parse
// and not derived from the link. The stamps must also be fresh: createdAt is no earlier than the
// time taken before parsing, and updatedAt equals it.
TEST(OTPAuthParserTest, AParsedAccountIsANewAccount) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const OTPAccount first =
        OTPAuthParser::parse(QStringLiteral("otpauth://totp/Corp:alice?secret=JBFHX9CSUMMI2IFV"));
    const OTPAccount second =
        OTPAuthParser::parse(QStringLiteral("otpauth://totp/Corp:alice?secret=JBFHX9CSUMMI2IFV"));

    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_GE(first.createdAt, before);
    EXPECT_EQ(first.updatedAt, first.createdAt);
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(first.syncStatus, SyncStatus::localOnly);
    EXPECT_EQ(first.sortOrder, 0);
    EXPECT_EQ(first.localSecretAvailable, true);
    // Each optional sync field must be unset and favourite false; one check covers them all, so a
    // failure does not say which field was set.
    EXPECT_FALSE(first.remoteID || first.deletedAt || first.lastSyncedAt || first.conflictRemote ||
                 first.favorite);
}

// Expected refusal. A bare code is enough for OTPAuthError, while a whole Base32Error is compared
// by equality, so the offending character it carries is checked too.
struct Refused {
    const char* uri;
    std::variant<OTPAuthError::Code, Base32Error> error;
};

TEST(OTPAuthParserTest, RefusedLinksGiveTheirError) {
    using Code = OTPAuthError::Code;
    const Refused cases[] = {
        {"otpauth://totp/a b?secret=JBFHX9CSUMMI2IFV", Code::malformedURI},
        {"otpauth://totp/alice?secret=JBSW%zz", Code::malformedURI},
        {"otpauth://totp/alice%2?secret=JBFHX9CSUMMI2IFV", Code::malformedURI},
        {"otpauth://totp/Банк?secret=JBFHX9CSUMMI2IFV", Code::malformedURI},
        {"otpauth://totp/alice?secret=JBFHX9CSUMMI2IFV#a#b", Code::malformedURI},
        {"otpauth://to[tp/alice?secret=JBFHX9CSUMMI2IFV", Code::malformedURI},
        {"http://totp/alice?secret=JBFHX9CSUMMI2IFV", Code::malformedURI},
        {"//totp/alice?secret=JBFHX9CSUMMI2IFV", Code::malformedURI},
        {"", Code::malformedURI},
        // Failures end at the first step that fails.
        {"otpauth://hotp/a b", Code::malformedURI},
        {"otpauth://hotp/alice?secret=JBFHX9CSUMMI2IFV&counter=1", Code::unsupportedType},
        {"otpauth://hotp/alice", Code::unsupportedType},
        {"otpauth:totp/alice?secret=JBFHX9CSUMMI2IFV", Code::unsupportedType},
        {"otpauth:///alice?secret=JBFHX9CSUMMI2IFV", Code::unsupportedType},
        {"otpauth://totp?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp///?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp/:?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp/%3A%3A?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp/%20%0A%09?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp/%FF?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp/%C0%AF?secret=JBFHX9CSUMMI2IFV", Code::missingLabel},
        {"otpauth://totp/alice", Code::missingSecret},
        {"otpauth://totp/alice?secret=", Code::missingSecret},
        {"otpauth://totp/alice?secret", Code::missingSecret},
        {"otpauth://totp/alice?secret=%20%0A", Code::missingSecret},
        {"otpauth://totp/alice?secret=JBSWY1DP",
         Base32Error::invalidCharacter(QStringLiteral("1"))},
        {"otpauth://totp/alice?secret=JBSWY0DP",
         Base32Error::invalidCharacter(QStringLiteral("0"))},
        {"otpauth://totp/alice?secret=----", Base32Error::emptySecret()},
        {"otpauth://totp/alice?secret=JBSWY3DP&algorithm=SHA-256", Code::invalidAlgorithm},
        {"otpauth://totp/alice?secret=JBSWY3DP&algorithm=", Code::invalidAlgorithm},
        {"otpauth://totp/alice?secret=JBSWY3DP&algorithm=MD5", Code::invalidAlgorithm},
        // A link that says two things about a parameter it reads.
        {"otpauth://totp/alice?secret=JBSWY3DP&Secret=GEZDGNBV", Code::malformedURI},
        {"otpauth://totp/alice?secret=JBSWY3DP&digits=6&digits=8", Code::malformedURI},
        {"otpauth://totp/alice?secret=JBSWY3DP&issuer=A&ISSUER", Code::malformedURI},
        // A value the parser reads must decode.
        {"otpauth://totp/alice?secret=JBSWY3DP&issuer=%FF", Code::malformedURI},
    };
    // A link that parses is reported as accepted. Each catch first asserts that the row expected
    // that kind of error; an ASSERT returns from the test, so a wrong kind stops the remaining
    // rows. An exception of neither type escapes and fails the test.
    for (const Refused& expected : cases) {
        SCOPED_TRACE(expected.uri);
        try {
            OTPAuthParser::parse(QString::fromUtf8(expected.uri));
            ADD_FAILURE() << "accepted";
        } catch (const OTPAuthError& error) {
            ASSERT_TRUE(std::holds_alternative<OTPAuthError::Code>(expected.error)) << error.what();
            EXPECT_EQ(error.code(), std::get<OTPAuthError::Code>(expected.error)) << error.what();
        } catch (const Base32Error& error) {
            ASSERT_TRUE(std::holds_alternative<Base32Error>(expected.error)) << error.what();
            EXPECT_EQ(error, std::get<Base32Error>(expected.error)) << error.what();
        }
    }
}

// Each code's description is pinned to its exact text, so a change in wording shows here.
TEST(OTPAuthParserTest, ErrorsReadInRussian) {
    using Code = OTPAuthError::Code;
    EXPECT_EQ(OTPAuthError(Code::malformedURI).description(),
              QStringLiteral("Некорректная ссылка otpauth."));
    EXPECT_EQ(OTPAuthError(Code::unsupportedType).description(),
              QStringLiteral("Поддерживаются только TOTP-коды."));
    EXPECT_EQ(OTPAuthError(Code::missingSecret).description(),
              QStringLiteral("В ссылке отсутствует секрет."));
    EXPECT_EQ(OTPAuthError(Code::missingLabel).description(),
              QStringLiteral("В ссылке отсутствует название аккаунта."));
    EXPECT_EQ(OTPAuthError(Code::invalidAlgorithm).description(),
              QStringLiteral("Неподдерживаемый алгоритм TOTP."));
}

}  // namespace
}  // namespace kestrova
