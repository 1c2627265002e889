/*
 * Tests the mailer that writes each letter to a folder instead of sending it, and the factory that
 * chooses between that mailer and SMTP. The factory returns an OutboxMailer when only an outbox
 * folder is set and an SmtpMailer once an SMTP host is set. Sent letters are checked on disk for
 * folder and file modes, one .eml file per letter, MIME-encoded non-ASCII headers and CRLF line
 * ends. An address that carries CR LF must throw and leave the folder empty.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "mail/MailSettings.h"
#include "mail/MailerFactory.h"
#include "mail/OutboxMailer.h"
#include "mail/SmtpMailer.h"

namespace kestrova::server {
namespace {

// Keeps only the permission bits, so 0700 and 0600 compare directly; a failed stat gives 0, which
// matches no expected mode.
unsigned mode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return status.st_mode & 0777U;
}

TEST(OutboxMailer, EachLetterIsOneWholePrivateFileReadableAsMail) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("outbox"));
    MailSettings settings;
    settings.outboxFolder = folder;
    settings.from = QStringLiteral("Кестрова <no-reply@example.org>");
    const auto mailer = makeMailer(settings);
    // The folder is set and no SMTP host is, so the factory must hand back the outbox mailer; the
    // cast is null for any other type.
    ASSERT_NE(dynamic_cast<OutboxMailer*>(mailer.get()), nullptr);

    mailer->send(QStringLiteral("anna@example.org"), QStringLiteral("Код для входа в Kestrova"),
                 QStringLiteral("Код для входа:\n\n123456\n"));
    mailer->send(QStringLiteral("ivan@example.org"), QStringLiteral("Second"),
                 QStringLiteral("text"));

    EXPECT_EQ(mode(folder), 0700);
    // QDir::Hidden is included so that a dot-named temporary file left by a write that did not
    // finish would also be counted.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 2);  // nothing left behind under a temporary name
    bool found = false;
    for (const QString& name : files) {
        EXPECT_TRUE(name.endsWith(QStringLiteral(".eml")));
        QFile file(QDir(folder).filePath(name));
        EXPECT_EQ(mode(file.fileName()), 0600);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray message = file.readAll();
        // The directory lists files by name, not in sending order, so the first letter is picked
        // out by its To line and `found` proves that it was seen.
        if (!message.contains("To: anna@example.org\r\n")) continue;
        found = true;
        // The Cyrillic subject and display name must appear as UTF-8 base64 encoded words, while
        // the bare address after them stays readable.
        EXPECT_TRUE(message.contains("Subject: =?UTF-8?B?"));
        EXPECT_TRUE(message.contains("From: =?UTF-8?B?"));
        EXPECT_TRUE(message.contains("<no-reply@example.org>"));
        EXPECT_TRUE(message.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
        // The body stays readable UTF-8 for the operator.
        EXPECT_TRUE(message.contains(QStringLiteral("Код для входа:\r\n\r\n123456\r\n").toUtf8()));
    }
    EXPECT_TRUE(found);
}

TEST(OutboxMailer, RefusesAnAddressThatWouldAddAHeader) {
    QTemporaryDir dir;
    OutboxMailer mailer(dir.path(), QStringLiteral("no-reply@example.org"));
    EXPECT_ANY_THROW(mailer.send(QStringLiteral("a@example.org\r\nBcc: b@example.org"),
                                 QStringLiteral("s"), QStringLiteral("t")));
    // The refusal has to come before any file is made, a temporary one included.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(MailerFactory, ChoosesSmtpWhenAHostIsSet) {
    MailSettings settings;
    settings.smtpHost = QStringLiteral("mail.example.org");
    EXPECT_NE(dynamic_cast<SmtpMailer*>(makeMailer(settings).get()), nullptr);
}

}  // namespace
}  // namespace kestrova::server
