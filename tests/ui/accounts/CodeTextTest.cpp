/*
 * Checks how CodeText groups and strips a generated code, that it shows an error word when
 * generation fails, and how TimerRing counts down within a period, all at one fixed UTC instant.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "core/otp/TOTPGenerator.h"
#include "support/SampleAccounts.h"
#include "ui/accounts/CodeText.h"
#include "ui/accounts/TimerRing.h"

namespace kestrova {
namespace {

const QDateTime at = QDateTime::fromSecsSinceEpoch(1750000000, QTimeZone::utc());

TEST(CodeTextTest, SplitsTheDigitsAtHalfRoundedDownWithOneNoBreakSpace) {
    struct Case {
        qint64 digits;
        int firstGroup;
    };
    // The first group is half the digits, rounded down: 7 digits give 3 then 4, as in "123 4567".
    for (const Case c : {Case{6, 3}, Case{7, 3}, Case{8, 4}, Case{10, 5}}) {
        OTPAccount account = test::sampleAccount(0);
        account.digits = c.digits;
        const QString code = TOTPGenerator::generate(account.secretBase32, at, account.algorithm,
                                                     c.digits, account.periodSeconds);
        const QString shown = CodeText::display(account, at);
        EXPECT_EQ(shown, code.left(c.firstGroup) + QChar(0x00A0) + code.mid(c.firstGroup))
            << c.digits;
        // forCopy removes the no-break space and gives back the plain code.
        EXPECT_EQ(CodeText::forCopy(shown), code) << c.digits;
    }
}

TEST(CodeTextTest, ShowsOshibkaWhenTheCodeCannotBeGenerated) {
    // Each account breaks one input: a secret outside base32, 5 digits, or a zero period.
    OTPAccount badSecret = test::sampleAccount(0);
    badSecret.secretBase32 = QStringLiteral("NOT*BASE32");
    OTPAccount badDigits = test::sampleAccount(1);
    badDigits.digits = 5;
    OTPAccount badPeriod = test::sampleAccount(2);
    badPeriod.periodSeconds = 0;
    for (const OTPAccount& account : {badSecret, badDigits, badPeriod}) {
        EXPECT_EQ(CodeText::display(account, at), QStringLiteral("Ошибка"));
    }
}

TEST(TimerRingTest, CountsDownThePeriodAndRestartsFullAtTheBoundary) {
    // 1750000000 is 10 seconds into a 30-second period.
    EXPECT_EQ(TimerRing::secondsShown(at, 30), 20);
    EXPECT_DOUBLE_EQ(TimerRing::fractionRemaining(at, 30), 20.0 / 30.0);
    // Fractions of a second round the printed seconds up.
    EXPECT_EQ(TimerRing::secondsShown(at.addMSecs(19500), 30), 1);
    // At +20 s the next period starts, so the ring is full again: 30 seconds and 1.0.
    EXPECT_EQ(TimerRing::secondsShown(at.addSecs(20), 30), 30);
    EXPECT_DOUBLE_EQ(TimerRing::fractionRemaining(at.addSecs(20), 30), 1.0);
    // A zero period yields an empty ring.
    EXPECT_DOUBLE_EQ(TimerRing::fractionRemaining(at, 0), 0.0);
}

}  // namespace
}  // namespace kestrova
