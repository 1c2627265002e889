#pragma once

#include <QByteArray>
#include <QString>

// One plain-text letter as Internet message bytes (RFC 5322 with MIME, CRLF line ends).
namespace kestrova::server::MailFormat {

enum class BodyEncoding : unsigned char {
    eightBit,  // UTF-8 as it is: readable in the outbox; over SMTP only with 8BITMIME
    base64,    // for relays that take 7-bit only
};

QByteArray compose(const QString& from, const QString& to, const QString& subject,
                   const QString& text, BodyEncoding encoding);

// The bare address of "Name <user@host>" (or of "user@host").
QString address(const QString& mailbox);

// Throws std::invalid_argument for an address that could smuggle a header or an SMTP command:
// line breaks, angle brackets, white space, no '@'.
void requireSafeAddress(const QString& address);

// Doubles a leading '.' on each line, as the SMTP DATA phase requires.
QByteArray dotStuffed(const QByteArray& message);

}  // namespace kestrova::server::MailFormat
