/*
 * Drives SmtpMailer against a scripted SMTP server on loopback and checks the exact command
 * sequence, dot-stuffing, header encoding, the body's transfer encoding, the choice of AUTH
 * mechanism, and failures. The server's constructor blocks until its thread is listening and has
 * passed the port back through a promise. commands() and data() join that thread before they
 * return what it recorded. They must therefore be read only after send returned or threw, or they
 * wait until the server's own 5-second timeouts run out.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <future>
#include <thread>

#include "mail/SmtpMailer.h"

namespace kestrova::server {
namespace {

// A tiny SMTP server on 127.0.0.1 that follows a script, in its own thread with blocking sockets
// (the mailer blocks the test's thread). It records every command line and the DATA it got.
class ScriptedSmtpServer {
public:
    // The extensions become the EHLO reply's lines, and the last one is sent with "250 " instead
    // of "250-"; rcptReply is the answer to every RCPT TO.
    struct Script {
        QList<QByteArray> extensions{"8BITMIME", "AUTH PLAIN LOGIN"};
        QByteArray rcptReply = "250 OK";
        bool silent = false;  // accepts the connection and never says a word
    };

    // script_ is set in the initializer list before the thread starts, and portReady.get() waits
    // until serve() has called listen and published the port.
    explicit ScriptedSmtpServer(Script script) : script_(std::move(script)) {
        std::promise<quint16> port;
        auto portReady = port.get_future();
        // The promise is moved into the lambda and serve() takes it by reference, so it lives as
        // long as the thread needs it.
        thread_ = std::thread([this, p = std::move(port)]() mutable { serve(p); });
        port_ = portReady.get();
    }
    // Joining here keeps the thread from outliving the members it writes.
    ~ScriptedSmtpServer() { finish(); }

    quint16 port() const { return port_; }
    // Read after the mailer returned or threw: the thread is done by then or soon after.
    const QList<QByteArray>& commands() {
        finish();
        return commands_;
    }
    const QByteArray& data() {
        finish();
        return data_;
    }

private:
    // joinable() makes repeated calls harmless, because commands(), data() and the destructor all
    // call this.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }

    void serve(std::promise<quint16>& port) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port.set_value(server.serverPort());
        // If the mailer never connects within 5 s, serve() returns and commands_ stays empty.
        if (!server.waitForNewConnection(5000)) return;
        QTcpSocket* socket = server.nextPendingConnection();
        if (script_.silent) {
            // Holds the connection open without a greeting until the client hangs up or 5 s pass,
            // so the mailer must give up on its own timeout.
            socket->waitForDisconnected(5000);
            return;
        }
        reply(*socket, "220 test ESMTP");
        // Ends on QUIT, on a closed connection or on a 5 s silence, since converse() returns false
        // in each of these cases.
        while (converse(*socket)) {
        }
        socket->disconnectFromHost();
    }

    bool converse(QTcpSocket& socket) {
        const QByteArray line = readLine(socket);
        if (line.isNull()) return false;
        commands_.append(line);
        if (line.startsWith("EHLO")) return reply(socket, ehloReply());
        if (line == "AUTH LOGIN") return reply(socket, "334 VXNlcm5hbWU6");
        if (line.startsWith("AUTH PLAIN")) return reply(socket, "235 OK");
        if (line.startsWith("MAIL FROM")) return reply(socket, "250 OK");
        if (line.startsWith("RCPT TO")) return reply(socket, script_.rcptReply);
        if (line == "DATA") {
            reply(socket, "354 go on");
            // Gathers raw chunks until the data ends with CRLF.CRLF; the terminator stays in
            // data_, which is why the tests can look for "\r\n.\r\n".
            while (!data_.endsWith("\r\n.\r\n")) {
                const QByteArray more = readRaw(socket);
                if (more.isNull()) return false;
                data_ += more;
            }
            return reply(socket, "250 queued");
        }
        if (line == "QUIT") {
            reply(socket, "221 bye");
            return false;
        }
        // The two answers of AUTH LOGIN.
        if (commands_.size() >= 2 && commands_.at(commands_.size() - 2) == "AUTH LOGIN") {
            return reply(socket, "334 UGFzc3dvcmQ6");
        }
        return reply(socket, "235 OK");
    }

    // With the default script this builds "250-test\r\n250-8BITMIME\r\n250 AUTH PLAIN LOGIN";
    // reply() adds the final CRLF.
    QByteArray ehloReply() const {
        QByteArray text = "250-test";
        for (qsizetype i = 0; i < script_.extensions.size(); ++i) {
            text += (i + 1 == script_.extensions.size() ? "\r\n250 " : "\r\n250-") +
                    script_.extensions.at(i);
        }
        return text;
    }

    static QByteArray readLine(QTcpSocket& socket) {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(5000)) return {};
        }
        // chopped(2) strips the CR LF, so the mailer is expected to end its commands with CRLF.
        return socket.readLine().chopped(2);
    }
    static QByteArray readRaw(QTcpSocket& socket) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000)) return {};
        return socket.readAll();
    }
    // Always returns true, so converse() can return its result to keep the conversation going.
    static bool reply(QTcpSocket& socket, const QByteArray& text) {
        socket.write(text + "\r\n");
        socket.waitForBytesWritten(5000);
        return true;
    }

    Script script_;
    std::thread thread_;
    quint16 port_ = 0;
    QList<QByteArray> commands_;
    QByteArray data_;
};

// No STARTTLS and no user, so the mailer has no reason to upgrade or sign in.
MailSettings plainRelay(quint16 port) {
    MailSettings settings;
    settings.smtpHost = QStringLiteral("127.0.0.1");
    settings.smtpPort = port;
    settings.smtpStartTls = false;
    settings.from = QStringLiteral("Kestrova <no-reply@example.org>");
    return settings;
}

TEST(SmtpMailer, DeliversALetterWithItsLinesStuffedAndItsSubjectEncoded) {
    ScriptedSmtpServer server({});
    SmtpMailer mailer(plainRelay(server.port()));
    mailer.send(QStringLiteral("anna@example.org"), QStringLiteral("Код для входа"),
                QStringLiteral("Код:\n\n123456\n.a line that starts with a dot\n"));

    // BODY=8BITMIME is expected only because the default script offers 8BITMIME.
    const QList<QByteArray> expected{"EHLO example.org",
                                     "MAIL FROM:<no-reply@example.org> BODY=8BITMIME",
                                     "RCPT TO:<anna@example.org>", "DATA", "QUIT"};
    EXPECT_EQ(server.commands(), expected);  // no AUTH without a user
    const QByteArray data = server.data();
    EXPECT_TRUE(data.contains("Subject: =?UTF-8?B?" +
                              QStringLiteral("Код для входа").toUtf8().toBase64() + "?=\r\n"));
    EXPECT_TRUE(data.contains("Content-Transfer-Encoding: 8bit\r\n"));
    // The LF line ends have become CRLF, the line starting with a dot has had a second dot added
    // in front, and the terminator follows the last line.
    EXPECT_TRUE(data.contains("\r\n123456\r\n..a line that starts with a dot\r\n.\r\n"));
}

TEST(SmtpMailer, SignsInWithTheMechanismOnOfferAndFallsBackToBase64) {
    struct Case {
        const char* name;
        QByteArray extensions;
        QList<QByteArray> authCommands;
    };
    // The PLAIN credential is 13 bytes: a NUL, the user, a NUL, then the password. Offered both
    // mechanisms, the mailer must pick PLAIN; offered only LOGIN, it sends three lines.
    const Case cases[] = {
        {"PLAIN",
         "AUTH PLAIN LOGIN",
         {"AUTH PLAIN " + QByteArray("\0relay\0s3cret", 13).toBase64()}},
        {"LOGIN", "AUTH LOGIN", {"AUTH LOGIN", "cmVsYXk=", "czNjcmV0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpServer::Script script;
        // Without 8BITMIME the MAIL FROM carries no BODY parameter, and the non-ASCII body has to
        // go as base64.
        script.extensions = {c.extensions};  // and no 8BITMIME
        ScriptedSmtpServer server(script);
        MailSettings settings = plainRelay(server.port());
        settings.smtpUser = QStringLiteral("relay");
        settings.smtpPassword = QStringLiteral("s3cret");
        SmtpMailer(settings).send(QStringLiteral("anna@example.org"), QStringLiteral("s"),
                                  QStringLiteral("Привет"));
        const QList<QByteArray> commands = server.commands();
        // Index 0 is the EHLO, so the AUTH lines start at index 1 and MAIL FROM must come straight
        // after them.
        EXPECT_EQ(commands.mid(1, c.authCommands.size()), c.authCommands);
        EXPECT_EQ(commands.at(c.authCommands.size() + 1), "MAIL FROM:<no-reply@example.org>");
        EXPECT_TRUE(server.data().contains("Content-Transfer-Encoding: base64\r\n\r\n" +
                                           QStringLiteral("Привет\r\n").toUtf8().toBase64()));
    }
}

TEST(SmtpMailer, FailsOnARefusalASilentServerOrAMissingStartTls) {
    {
        ScriptedSmtpServer::Script script;
        script.rcptReply = "550 no such mailbox";
        ScriptedSmtpServer server(script);
        EXPECT_THROW(
            SmtpMailer(plainRelay(server.port()))
                .send(QStringLiteral("gone@example.org"), QStringLiteral("s"), QStringLiteral("t")),
            std::runtime_error);
        // A 550 answer to RCPT must make send throw before the message body is offered.
        EXPECT_FALSE(server.commands().contains("DATA"));
    }
    {
        ScriptedSmtpServer::Script script;
        script.silent = true;
        ScriptedSmtpServer server(script);
        // The second argument is the mailer's timeout, kept to 300 ms so that the silent server
        // fails the send quickly.
        SmtpMailer mailer(plainRelay(server.port()), std::chrono::milliseconds(300));
        EXPECT_THROW(
            mailer.send(QStringLiteral("a@example.org"), QStringLiteral("s"), QStringLiteral("t")),
            std::runtime_error);
    }
    {
        // The default EHLO reply has no STARTTLS, so with smtpStartTls set the mailer must throw
        // before it sends any AUTH.
        ScriptedSmtpServer server({});  // offers no STARTTLS
        MailSettings settings = plainRelay(server.port());
        settings.smtpStartTls = true;
        settings.smtpUser = QStringLiteral("relay");
        settings.smtpPassword = QStringLiteral("s3cret");
        EXPECT_THROW(SmtpMailer(settings).send(QStringLiteral("a@example.org"), QStringLiteral("s"),
                                               QStringLiteral("t")),
                     std::runtime_error);
        for (const QByteArray& command : server.commands()) {
            EXPECT_FALSE(command.startsWith("AUTH"));  // the password never went out in clear
        }
    }
}

}  // namespace
}  // namespace kestrova::server
