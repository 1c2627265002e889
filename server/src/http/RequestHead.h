#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kestrova::server {

// The head of one HTTP/1.1 request (its request line and header fields, up to the blank line) as
// the listener finds it in what a connection has sent, before the HTTP library parses it: how long
// it is, and what frames the body after it. The listener refuses a head over the bounds below
// while it arrives, so no client makes the service hold more than that for it.
class RequestHead {
public:
    static constexpr qsizetype maximumBytes = 64 * 1024;
    static constexpr int maximumFields = 100;

    enum class Scan : unsigned char { incomplete, complete, tooLarge };

    // Looks for the end of the head in `input`: the connection's unread bytes, starting where
    // the request starts. Call it again with the same bytes and more at the end as they arrive;
    // it goes on from where it stopped.
    Scan scan(QByteArrayView input);

    // Once complete: the head's length in bytes, its blank line included, …
    qsizetype length() const { return length_; }
    // … the request line's method and target (empty when the line does not have them), …
    const QByteArray& method() const { return method_; }
    const QByteArray& target() const { return target_; }
    // … and how its body is framed: the first Content-Length read as the HTTP library reads it
    // (none: no body), or any Transfer-Encoding, which the front end refuses (411).
    std::optional<quint64> contentLength() const { return contentLength_; }
    bool hasTransferEncoding() const { return transferEncoding_; }

    // The request line's method and target of an incomplete or refused head, for the log.
    static void requestLine(QByteArrayView input, QByteArray& method, QByteArray& target);

private:
    void readField(QByteArrayView line);

    qsizetype scanned_ = 0;    // bytes looked at so far
    qsizetype lineStart_ = 0;  // where the line being read starts
    int lines_ = 0;
    qsizetype length_ = 0;
    QByteArray method_;
    QByteArray target_;
    std::optional<quint64> contentLength_;
    bool transferEncoding_ = false;
};

}  // namespace kestrova::server
