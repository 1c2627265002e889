/*
 * Speaks SMTP as a client on a blocking QSslSocket. SmtpMailer::send checks the recipient and
 * builds a fresh SmtpConversation for each letter. It opens the conversation (greeting, EHLO,
 * optional STARTTLS and AUTH), composes the letter in the encoding the server allows, then sends
 * the envelope and DATA. Every wait in one conversation draws on a single deadline started at
 * construction, and each failure is a std::runtime_error naming the stage.
 */
#include "SmtpMailer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslSocket>
#include <QStringList>

#include <stdexcept>

#include "core/crypto/ScopedWipe.h"
#include "mail/MailFormat.h"

namespace kestrova::server {

namespace {

struct Reply {
    int code = 0;
    QList<QByteArray> lines;  // the text after "NNN-" / "NNN "
};

// One SMTP conversation on a blocking socket, bounded by one deadline.
class SmtpConversation {
public:
    SmtpConversation(const MailSettings& settings, std::chrono::milliseconds timeout)
        : settings_(settings), deadline_(timeout) {}

    void run(const QString& to, const QByteArray& message, bool eightBit);
    // Meaningful only after open(): it reads the capabilities of the last EHLO, which after
    // STARTTLS belong to the encrypted session.
    bool offers8BitMime() const { return capable("8BITMIME"); }

    void open();

private:
    Reply read();
    QByteArray readLine();
    void write(const QByteArray& bytes);
    Reply command(const QByteArray& line, int expected, const char* stage);
    static void expect(const Reply& reply, int expected, const char* stage);
    void hello();
    void startTls();
    void authenticate();
    bool capable(const QByteArray& keyword) const;
    QByteArray authMechanisms() const;

    const MailSettings& settings_;
    QDeadlineTimer deadline_;
    QSslSocket socket_;
    QList<QByteArray> capabilities_;
};

void SmtpConversation::open() {
    socket_.connectToHost(settings_.smtpHost, static_cast<quint16>(settings_.smtpPort));
    if (!socket_.waitForConnected(deadline_.remainingTime())) {
        throw std::runtime_error("smtp: connect: " + socket_.errorString().toStdString());
    }
    expect(read(), 220, "greeting");
    hello();
    if (settings_.smtpStartTls) startTls();
    if (!settings_.smtpUser.isEmpty()) authenticate();
}

void SmtpConversation::run(const QString& to, const QByteArray& message, bool eightBit) {
    const QByteArray from = MailFormat::address(settings_.from).toUtf8();
    // BODY=8BITMIME is declared only when the letter was composed with the raw UTF-8 body.
    command("MAIL FROM:<" + from + ">" + (eightBit ? " BODY=8BITMIME" : ""), 250, "MAIL FROM");
    command("RCPT TO:<" + to.toUtf8() + ">", 250, "RCPT TO");
    command("DATA", 354, "DATA");
    write(MailFormat::dotStuffed(message) + ".\r\n");
    expect(read(), 250, "end of data");
    write("QUIT\r\n");  // the letter is accepted; the answer to QUIT changes nothing
}

void SmtpConversation::hello() {
    // The EHLO argument is the domain of the sender address: "Kestrova <no-reply@localhost>" gives
    // "no-reply@localhost", and the text after its last '@' is "localhost".
    const QByteArray domain =
        MailFormat::address(settings_.from).section(QLatin1Char('@'), -1).toUtf8();
    capabilities_ = command("EHLO " + domain, 250, "EHLO").lines;
}

void SmtpConversation::startTls() {
    // With STARTTLS configured there is no fallback to plain text; a server that does not list it
    // ends the conversation.
    if (!capable("STARTTLS")) throw std::runtime_error("smtp: the server offers no STARTTLS");
    command("STARTTLS", 220, "STARTTLS");
    socket_.setPeerVerifyName(settings_.smtpHost);
    socket_.startClientEncryption();
    if (!socket_.waitForEncrypted(deadline_.remainingTime())) {
        throw std::runtime_error("smtp: TLS: " + socket_.errorString().toStdString());
    }
    hello();  // the capabilities before TLS are not to be trusted
}

void SmtpConversation::authenticate() {
    // The password may travel unencrypted only when the peer is a loopback address.
    const bool loopback = QHostAddress(socket_.peerAddress()).isLoopback();
    if (!socket_.isEncrypted() && !loopback) {
        throw std::runtime_error("smtp: refusing to send the password without TLS");
    }
    QByteArray user = settings_.smtpUser.toUtf8();
    QByteArray password = settings_.smtpPassword.toUtf8();
    const crypto::ScopedWipe wipePassword(password);
    const QByteArray mechanisms = authMechanisms();
    // PLAIN is preferred. Its token is base64 of NUL, user, NUL, password, so user "a" and
    // password "b" give "AGEAYg==".
    if (mechanisms.split(' ').contains("PLAIN")) {
        const QByteArray nul(1, '\0');
        QByteArray token = (nul + user + nul + password).toBase64();
        const crypto::ScopedWipe wipeToken(token);
        command("AUTH PLAIN " + token, 235, "AUTH PLAIN");
    } else if (mechanisms.split(' ').contains("LOGIN")) {
        command("AUTH LOGIN", 334, "AUTH LOGIN");
        command(user.toBase64(), 334, "AUTH LOGIN user");
        QByteArray token = password.toBase64();
        const crypto::ScopedWipe wipeToken(token);
        command(token, 235, "AUTH LOGIN password");
    } else {
        throw std::runtime_error("smtp: the server offers neither AUTH PLAIN nor AUTH LOGIN");
    }
}

bool SmtpConversation::capable(const QByteArray& keyword) const {
    return std::any_of(capabilities_.begin(), capabilities_.end(), [&](const QByteArray& line) {
        // Case-insensitive match of the keyword alone or as the first word of a line: "size 1000"
        // matches "SIZE", but "SIZEX" does not. The keyword must be passed in upper case.
        return line.toUpper() == keyword || line.toUpper().startsWith(keyword + ' ');
    });
}

QByteArray SmtpConversation::authMechanisms() const {
    for (const QByteArray& line : capabilities_) {
        const QByteArray upper = line.toUpper();
        // "AUTH PLAIN LOGIN" and the older "AUTH=PLAIN LOGIN" both give "PLAIN LOGIN". With no
        // such line the result is empty and authenticate() refuses.
        if (upper.startsWith("AUTH ") || upper.startsWith("AUTH=")) return upper.mid(5).trimmed();
    }
    return {};
}

Reply SmtpConversation::command(const QByteArray& line, int expected, const char* stage) {
    write(line + "\r\n");
    Reply reply = read();
    expect(reply, expected, stage);
    return reply;
}

void SmtpConversation::expect(const Reply& reply, int expected, const char* stage) {
    if (reply.code == expected) return;
    // Only the first reply line is quoted, so the message carries the server's answer and never
    // the letter.
    const QByteArray text = reply.lines.isEmpty() ? QByteArray() : reply.lines.first();
    throw std::runtime_error(std::string("smtp: ") + stage + ": " + std::to_string(reply.code) +
                             ' ' + text.toStdString());
}

Reply SmtpConversation::read() {
    Reply reply;
    for (;;) {
        const QByteArray line = readLine();
        // A dash in the fourth place means more lines follow. "250-PIPELINING" then "250 8BITMIME"
        // give code 250 and lines ["PIPELINING", "8BITMIME"]; a non-numeric code reads as 0 and
        // then fails expect().
        if (line.size() < 3) throw std::runtime_error("smtp: malformed reply");
        reply.code = line.left(3).toInt();
        reply.lines.append(line.mid(4));
        if (line.size() == 3 || line.at(3) != '-') return reply;
    }
}

QByteArray SmtpConversation::readLine() {
    // Waits until a whole line is buffered; once the deadline has passed, the next wait fails at
    // once and throws.
    while (!socket_.canReadLine()) {
        if (deadline_.hasExpired() || !socket_.waitForReadyRead(deadline_.remainingTime())) {
            throw std::runtime_error("smtp: no answer: " + socket_.errorString().toStdString());
        }
    }
    return socket_.readLine().trimmed();
}

void SmtpConversation::write(const QByteArray& bytes) {
    socket_.write(bytes);
    // Blocks until the socket has handed on every byte, against the same deadline as the reads.
    while (socket_.bytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(deadline_.remainingTime())) {
            throw std::runtime_error("smtp: write: " + socket_.errorString().toStdString());
        }
    }
}

}  // namespace

SmtpMailer::SmtpMailer(MailSettings settings, std::chrono::milliseconds timeout)
    : settings_(std::move(settings)), timeout_(timeout) {}

void SmtpMailer::send(const QString& to, const QString& subject, const QString& text) {
    // The recipient is checked before any connection is made, since it is spliced into RCPT TO as
    // it is.
    MailFormat::requireSafeAddress(to);
    SmtpConversation conversation(settings_, timeout_);
    conversation.open();
    // The encoding follows the capabilities of the last EHLO; a server without 8BITMIME gets a
    // base64 body.
    const bool eightBit = conversation.offers8BitMime();
    const QByteArray message = MailFormat::compose(
        settings_.from, to, subject, text,
        eightBit ? MailFormat::BodyEncoding::eightBit : MailFormat::BodyEncoding::base64);
    conversation.run(to, message, eightBit);
}

}  // namespace kestrova::server
