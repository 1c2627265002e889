#include "RequestHead.h"

#include <cstdlib>

namespace kestrova::server {

namespace {

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                               text.back() == '\n'))
        text.chop(1);
    return text;
}

bool sameName(QByteArrayView name, QByteArrayView expected) {
    return name.compare(expected, Qt::CaseInsensitive) == 0;
}

}  // namespace

RequestHead::Scan RequestHead::scan(QByteArrayView input) {
    if (length_ > 0) return Scan::complete;
    const qsizetype end = std::min(input.size(), maximumBytes);
    while (scanned_ < end) {
        const qsizetype newline = input.indexOf('\n', scanned_);
        if (newline < 0 || newline >= end) {
            scanned_ = end;
            break;
        }
        const QByteArrayView line = input.sliced(lineStart_, newline + 1 - lineStart_);
        scanned_ = newline + 1;
        lineStart_ = scanned_;
        // The head ends at a line that is exactly CRLF, as the HTTP library reads it (a bare LF
        // line is skipped there, not taken for the end).
        if (line == "\r\n" && lines_ > 0) {
            length_ = scanned_;
            requestLine(input, method_, target_);
            return Scan::complete;
        }
        if (lines_ > maximumFields) return Scan::tooLarge;  // the request line and this many
        if (lines_ > 0) readField(line);
        ++lines_;
    }
    return input.size() >= maximumBytes ? Scan::tooLarge : Scan::incomplete;
}

void RequestHead::readField(QByteArrayView line) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return;
    const QByteArrayView name = line.first(colon);
    if (sameName(name, "Transfer-Encoding")) transferEncoding_ = true;
    if (!sameName(name, "Content-Length") || contentLength_) return;
    // The library percent-decodes every header value and reads the length with strtoull: the
    // body is framed as it will read it.
    const QByteArray value =
        QByteArray::fromPercentEncoding(trimmed(line.sliced(colon + 1)).toByteArray());
    if (value.isEmpty()) return;  // an empty value is no field to the library
    contentLength_ = std::strtoull(value.constData(), nullptr, 10);
}

void RequestHead::requestLine(QByteArrayView input, QByteArray& method, QByteArray& target) {
    const qsizetype newline = input.indexOf('\n');
    const QByteArrayView line = trimmed(newline < 0 ? input : input.first(newline));
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) return;
    method = line.first(space).toByteArray();
    const QByteArrayView rest = line.sliced(space + 1);
    target = rest.first(rest.indexOf(' ') < 0 ? rest.size() : rest.indexOf(' ')).toByteArray();
}

}  // namespace kestrova::server
