/*
 * Builds a plain-text mail message as raw bytes, with header fields in which non-ASCII text
 * becomes RFC 2047 encoded words, a fresh Message-ID under the sender's domain, and a UTF-8 body
 * with CRLF line ends sent as 8bit or base64. compose checks both addresses first and throws
 * std::invalid_argument before building anything. address takes the bare address out of a "Name
 * <addr>" mailbox. dotStuffed doubles the dots that start lines, as the SMTP DATA command
 * requires; compose does not call it.
 */
#include "MailFormat.h"

#include <QUuid>

#include <algorithm>

#include <stdexcept>

namespace kestrova::server::MailFormat {

namespace {
bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// RFC 2047 encoded words, each under the 75-character limit, split between characters.
QByteArray encodedWords(const QString& text) {
    // ASCII text goes out unchanged; a single non-ASCII character turns the whole text into
    // encoded words.
    if (isAscii(text)) return text.toLatin1();
    QByteArray result;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!result.isEmpty()) result += "\r\n ";
        result += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character so that no chunk splits it; a high surrogate
        // at the very end is taken alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // At most 45 bytes per word: they encode to 60 base64 characters, which with the 12 of
        // "=?UTF-8?B?" and "?=" make 72, under 75. Each later word starts on a folded line.
        if (chunk.size() + bytes.size() > 45) flush();
        chunk += bytes;
        i += length;
    }
    flush();
    return result;
}

QByteArray mailbox(const QString& text) {
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    // When there is no '<' or nothing comes before it, the mailbox goes out trimmed and is not
    // encoded.
    if (open <= 0) return text.trimmed().toUtf8();
    const QString name = text.left(open).trimmed();
    return encodedWords(name) + ' ' + text.mid(open).trimmed().toLatin1();
}

QByteArray crlfLines(const QString& text) {
    QString normal = text;
    // CRLF and lone CR both become LF first, so the later LF-to-CRLF step gives each line exactly
    // one CRLF and never doubles one.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray bytes = normal.toUtf8();
    bytes.replace("\n", "\r\n");
    // The last line is always completed, e.g. "hi" becomes "hi\r\n".
    if (!bytes.endsWith("\r\n")) bytes += "\r\n";
    return bytes;
}

QByteArray base64Lines(const QByteArray& bytes) {
    const QByteArray encoded = bytes.toBase64();
    QByteArray result;
    // Base64 lines of at most 76 characters, each ended by CRLF, as MIME requires.
    for (qsizetype i = 0; i < encoded.size(); i += 76) result += encoded.mid(i, 76) + "\r\n";
    return result;
}
}  // namespace

QByteArray compose(const QString& from, const QString& to, const QString& subject,
                   const QString& text, BodyEncoding encoding) {
    // Only the bare address of `from` is checked, but `to` is checked as given: a "Name <addr>"
    // value for `to` holds '<' and is refused.
    requireSafeAddress(address(from));
    requireSafeAddress(to);
    const QString domain = address(from).section(QLatin1Char('@'), -1);
    QByteArray message;
    message += "From: " + mailbox(from) + "\r\n";
    message += "To: " + to.toUtf8() + "\r\n";
    message += "Subject: " + encodedWords(subject) + "\r\n";
    message += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
               '@' + domain.toUtf8() + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=UTF-8\r\n";
    if (encoding == BodyEncoding::eightBit) {
        message += "Content-Transfer-Encoding: 8bit\r\n\r\n" + crlfLines(text);
    } else {
        message += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(crlfLines(text));
    }
    return message;
}

QString address(const QString& mailbox) {
    const qsizetype open = mailbox.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = mailbox.lastIndexOf(QLatin1Char('>'));
    // A '>' must come after the last '<'; otherwise the whole text, trimmed, is taken as the
    // address.
    if (open >= 0 && close > open) return mailbox.mid(open + 1, close - open - 1).trimmed();
    return mailbox.trimmed();
}

void requireSafeAddress(const QString& address) {
    // Rejects text that has no '@' or that holds whitespace, a control character below 0x20, '<'
    // or '>', since each of these would change the header line the address goes into.
    const bool unsafe = !address.contains(QLatin1Char('@')) ||
                        std::any_of(address.begin(), address.end(), [](QChar c) {
                            return c.isSpace() || c.unicode() < 0x20 || c == QLatin1Char('<') ||
                                   c == QLatin1Char('>');
                        });
    if (unsafe) throw std::invalid_argument("unusable mail address");
}

QByteArray dotStuffed(const QByteArray& message) {
    // The first line has no CRLF before it, so the replace below cannot reach a dot at the very
    // start, and it is doubled here.
    QByteArray result = message.startsWith('.') ? "." + message : message;
    result.replace("\r\n.", "\r\n..");
    return result;
}

}  // namespace kestrova::server::MailFormat
