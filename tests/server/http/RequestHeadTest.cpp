#include <gtest/gtest.h>

#include "http/RequestHead.h"

namespace kestrova::server {
namespace {

TEST(RequestHead, FindsTheEndAndTheBodysFramingAsTheBytesArrive) {
    const QByteArray request =
        "PATCH /api/vault/items/x?a=b HTTP/1.1\r\nHost: x\r\ncontent-length: %31%32\r\n"
        "Content-Length: 99\r\n\r\n{\"payload\":1}GET /next";
    const qsizetype headLength = request.indexOf("\r\n\r\n") + 4;
    RequestHead head;
    // Byte by byte, as a slow client sends it: nothing is decided before the blank line.
    for (qsizetype size = 0; size < headLength; ++size) {
        ASSERT_EQ(head.scan(QByteArrayView(request).first(size)), RequestHead::Scan::incomplete)
            << size;
    }
    ASSERT_EQ(head.scan(request), RequestHead::Scan::complete);
    EXPECT_EQ(head.length(), headLength);
    EXPECT_EQ(head.method(), "PATCH");
    EXPECT_EQ(head.target(), "/api/vault/items/x?a=b");
    // The first length counts, percent-decoded as the HTTP library reads it.
    EXPECT_EQ(head.contentLength(), 12u);
    EXPECT_FALSE(head.hasTransferEncoding());
}

TEST(RequestHead, TellsHowTheBodyIsFramed) {
    const struct {
        QByteArray fields;
        std::optional<quint64> length;
        bool transferEncoding;
    } cases[] = {
        {"", std::nullopt, false},
        {"Content-Length: 0\r\n", 0, false},
        {"Content-Length:\r\n", std::nullopt, false},
        {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", 5, true},
        {"transfer-encoding: gzip, chunked\r\n", std::nullopt, true},
        {"X-Content-Length: 5\r\n", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.toStdString());
        RequestHead head;
        ASSERT_EQ(head.scan("POST / HTTP/1.1\r\n" + c.fields + "\r\n"),
                  RequestHead::Scan::complete);
        EXPECT_EQ(head.contentLength(), c.length);
        EXPECT_EQ(head.hasTransferEncoding(), c.transferEncoding);
    }
}

TEST(RequestHead, RefusesAHeadOverItsBoundsBeforeItEnds) {
    const QByteArray line = "GET / HTTP/1.1\r\n";
    const QByteArray field = "X: y\r\n";
    RequestHead atLimit;
    EXPECT_EQ(atLimit.scan(line + field.repeated(RequestHead::maximumFields) + "\r\n"),
              RequestHead::Scan::complete);
    // One field too many is refused without waiting for the end.
    RequestHead tooMany;
    EXPECT_EQ(tooMany.scan(line + field.repeated(RequestHead::maximumFields + 1)),
              RequestHead::Scan::tooLarge);
    // So are 64 KiB without a blank line, whatever their lines; a whole head of that size fits.
    RequestHead endless;
    EXPECT_EQ(endless.scan(line + QByteArray(RequestHead::maximumBytes, 'x')),
              RequestHead::Scan::tooLarge);
    const QByteArray big = line + "X: " + QByteArray(RequestHead::maximumBytes, 'x');
    RequestHead whole;
    EXPECT_EQ(whole.scan(big.first(RequestHead::maximumBytes - 4) + "\r\n\r\n"),
              RequestHead::Scan::complete);
    // A bare LF line does not end a head: the library would not take it for the end either.
    RequestHead bare;
    EXPECT_EQ(bare.scan(line + "X: y\n\n"), RequestHead::Scan::incomplete);
}

}  // namespace
}  // namespace kestrova::server
