/*
 * Tests the emailed six-digit codes through the accounts harness. A sign-in code makes a
 * passwordless account only once it is confirmed. Codes expire, a new request replaces the old
 * code, wrong guesses use up a fixed number of tries, and each purpose accepts only its own codes.
 * Unknown addresses get the same answer as known ones, stored codes are keyed hashes, and a failed
 * delivery leaves no code in the log. Each test reads the code from the harness's mailer after a
 * request, so a request must come before its confirm.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include "auth/AccountMessages.h"
#include "server/auth/AccountsHarness.h"

namespace kestrova::test {
namespace {

namespace Messages = server::AccountMessages;

const QString email = QStringLiteral("ivan@example.org");
const QString password = QStringLiteral("correct horse");
const QString requestPath = QStringLiteral("auth/email-code/request");
const QString confirmPath = QStringLiteral("auth/email-code/confirm");

// Returns a six-digit guess that cannot be the right code: "000000", or "111111" when the real
// code happens to be "000000". The tests can then spend tries without ever guessing right by
// chance.
QString otherThan(const QString& code) {
    return code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
}

class EmailCodesTest : public ::testing::Test {
protected:
    // If no letter was sent, this returns an empty string rather than failing, so the later
    // confirm fails on the code instead.
    QString requestCode() {
        EXPECT_EQ(h.post(requestPath, h.emailBody(email)).status, 200);
        return h.mailer.lastCode(email).value_or(QString());
    }
    server::HttpResponse confirm(const QString& code) {
        return h.post(confirmPath, h.codeBody(email, code));
    }

    AccountsHarness h;
};

TEST_F(EmailCodesTest, ASignInCodeMakesAnAccountWithoutPasswordOnlyWhenItComesBack) {
    const QString code = requestCode();
    EXPECT_EQ(code.size(), 6);
    EXPECT_EQ(h.mailer.letters.back().subject, QStringLiteral("Код для входа в Kestrova"));
    // A request alone creates no user row; the account appears only when the code comes back.
    EXPECT_EQ(h.count(QStringLiteral("users")), 0);

    const auto answer = confirm(code);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(
        h.profile(h.tokens(answer).access),
        (QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("hasPassword"), false}}));
    EXPECT_EQ(h.message(confirm(code)), Messages::wrongCode);  // used up
}

TEST_F(EmailCodesTest, CodesExpireAndANewRequestReplacesTheOldCode) {
    const QString expiring = requestCode();
    // The clock moves forward by exactly the code's lifetime, and a code at that boundary already
    // counts as expired.
    h.clock.advanceSeconds(h.settings.codeLifetimeSeconds);
    EXPECT_EQ(h.message(confirm(expiring)), Messages::wrongCode);

    const QString first = requestCode();
    const QString second = requestCode();
    // Two requests can draw the same code by chance. The first code is tried only when it differs,
    // because confirming it would otherwise use up the second.
    if (first != second) {
        EXPECT_EQ(confirm(first).status, 400);
    }
    EXPECT_EQ(confirm(second).status, 200);
}

TEST_F(EmailCodesTest, WrongCodesUseUpTheTriesAndThenTheCodeIsDead) {
    const QString code = requestCode();
    // This loop runs codeTries - 1 times and each wrong guess answers wrongCode. With codeTries =
    // 3, two guesses answer wrongCode and the third, the last allowed, answers codeExhausted.
    for (int i = 1; i < h.settings.codeTries; ++i) {
        EXPECT_EQ(h.message(confirm(otherThan(code))), Messages::wrongCode);
    }
    const auto last = confirm(otherThan(code));
    EXPECT_EQ(last.status, 400);
    EXPECT_EQ(h.message(last), Messages::codeExhausted);
    EXPECT_EQ(h.message(confirm(code)), Messages::codeExhausted);  // even the right one
    EXPECT_EQ(h.count(QStringLiteral("users")), 0);

    EXPECT_EQ(confirm(requestCode()).status, 200);  // a new code has its tries again
}

TEST_F(EmailCodesTest, APurposeTakesOnlyItsOwnCodes) {
    // Registration mails a verification code, which becomes the last code for this address.
    h.registerAccount(email, password);
    const QString verification = *h.mailer.lastCode(email);
    EXPECT_EQ(confirm(verification).status, 400);  // not a sign-in code
    const QString signIn = requestCode();
    EXPECT_EQ(
        h.post(QStringLiteral("auth/email/verification/confirm-code"), h.codeBody(email, signIn))
            .status,
        400);
}

TEST_F(EmailCodesTest, RequestsAnswerAlikeWhetherTheAddressHasAnAccountOrNot) {
    const QString unknown = QStringLiteral("nobody@example.org");
    // Both routes answer 200 with the literal body "{}" and send no letter for an unknown address,
    // so the answer does not show whether an account exists.
    for (const char* path : {"auth/password/reset/request", "auth/email/verification/request"}) {
        SCOPED_TRACE(path);
        const auto answer = h.post(QString::fromLatin1(path), h.emailBody(unknown));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, QByteArray("{}"));
    }
    EXPECT_TRUE(h.mailer.letters.empty());
    EXPECT_EQ(h.count(QStringLiteral("users")), 0);

    h.registerAccount(email, password);
    // The upper-cased address still finds the account, so address lookup ignores case.
    h.post(QStringLiteral("auth/email/verification/request"), h.emailBody(email.toUpper()));
    EXPECT_EQ(h.mailer.letters.size(), 2u);  // registration's and the resent one
    h.post(QStringLiteral("auth/email/verification/confirm-code"),
           h.codeBody(email, *h.mailer.lastCode(email)));
    h.post(QStringLiteral("auth/email/verification/request"), h.emailBody(email));
    EXPECT_EQ(h.mailer.letters.size(), 2u);  // a confirmed address gets no more codes
}

TEST_F(EmailCodesTest, AResetCodeSignsInWithoutThePasswordAndEndsTheOtherSessions) {
    h.registerAccount(email, password);
    const Tokens old = h.login(email, password);
    EXPECT_EQ(h.post(QStringLiteral("auth/password/reset/request"), h.emailBody(email)).status,
              200);
    EXPECT_EQ(h.mailer.letters.back().subject, QStringLiteral("Восстановление пароля Kestrova"));

    // The reset code is confirmed at the same route as sign-in codes. Confirming it signs the user
    // in, removes the password and ends the earlier session.
    const auto answer = confirm(*h.mailer.lastCode(email));
    ASSERT_EQ(answer.status, 200);
    const Tokens fresh = h.tokens(answer);
    EXPECT_EQ(h.profile(fresh.access).value(QStringLiteral("hasPassword")), false);
    EXPECT_EQ(h.profileStatus(old.access), 401);
    EXPECT_EQ(h.post(QStringLiteral("auth/login"), h.credentials(email, password)).status, 401);
    // The account screen then offers to set a password, without the forgotten one.
    EXPECT_EQ(
        h.post(QStringLiteral("auth/password/change"),
               {{QStringLiteral("newPassword"), QStringLiteral("brand new one")}}, fresh.access)
            .status,
        200);
}

// A six-digit code read back from an unkeyed hash takes a million tries at most: the stored
// form is keyed with the service's own secret.
TEST_F(EmailCodesTest, CodesAreStoredAsHashesKeyedWithTheServicesSecret) {
    const QString code = requestCode();
    QSqlDatabase db = h.database.connection();
    // After one request the table holds this single code, so only the first row is read.
    server::SqlRows row = server::execute(db, QStringLiteral("SELECT code_hash FROM email_codes"));
    ASSERT_TRUE(row.next());
    const QByteArray stored = row.value(0).toString().toLatin1();
    // The hashed message is the purpose "sign-in", the address and the code, joined by newlines.
    // The stored hex must differ from plain SHA-256 and match HMAC-SHA256 under the harness's code
    // key.
    const QByteArray message = "sign-in\n" + email.toUtf8() + "\n" + code.toUtf8();
    EXPECT_NE(stored, QCryptographicHash::hash(message, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(stored, QMessageAuthenticationCode::hash(message, AccountsHarness::codeKey(),
                                                       QCryptographicHash::Sha256)
                          .toHex());
}

// The message handler must be a captureless lambda to convert to QtMessageHandler, so it reaches
// its storage through this function-local static.
QStringList& capturedLog() {
    static QStringList lines;
    return lines;
}

TEST_F(EmailCodesTest, AFailedDeliveryIsReportedAndLogsNoCode) {
    h.mailer.failing = true;
    capturedLog().clear();
    // The handler is in place only around the one request and the previous one is restored
    // afterwards. Any run of six digits in the joined log fails the check.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& line) { capturedLog() << line; });
    const auto answer = h.post(requestPath, h.emailBody(email));
    qInstallMessageHandler(previous);
    ASSERT_FALSE(capturedLog().isEmpty());
    EXPECT_FALSE(capturedLog()
                     .join(QLatin1Char(' '))
                     .contains(QRegularExpression(QStringLiteral("\\d{6}"))));
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(h.message(answer), Messages::mailFailed);
    // Registration stands without its letter: the code can be sent again.
    EXPECT_EQ(h.post(QStringLiteral("auth/register"), h.credentials(email, password)).status, 200);
}

}  // namespace
}  // namespace kestrova::test
