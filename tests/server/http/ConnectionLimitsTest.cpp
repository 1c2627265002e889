#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/LoopbackHttpClient.h"
#include "support/SyncServiceProcess.h"

namespace kestrova::test {
namespace {

// A raw TCP connection to the service, for what no well-behaved client sends: a head that never
// ends, bytes one at a time.
class RawConnection {
public:
    RawConnection(int port, const char* source = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        connected_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // Writes all of `bytes`; false once the service has closed the connection.
    bool write(QByteArrayView bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent,
                                     static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += n;
        }
        return true;
    }

    // What the service sends until it closes the connection, or until `waitMs` pass without
    // anything more; `closed` tells which.
    QByteArray read(int waitMs, bool* closed = nullptr) {
        QByteArray answer;
        char buffer[4096];
        for (;;) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, waitMs) <= 0) break;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed != nullptr) *closed = true;
                return answer;
            }
            answer.append(buffer, n);
        }
        if (closed != nullptr) *closed = false;
        return answer;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The service with small bounds, so that reaching them takes a few connections and a second.
SyncServiceProcess::Options tightListener(QMap<QString, QString> extra = {}) {
    SyncServiceProcess::Options options;
    options.settings = {{QStringLiteral("http/threads"), QStringLiteral("4")},
                        {QStringLiteral("http/head_timeout_seconds"), QStringLiteral("1")},
                        {QStringLiteral("http/body_timeout_seconds"), QStringLiteral("1")},
                        {QStringLiteral("http/connections_per_address"), QStringLiteral("3")},
                        {QStringLiteral("http/queue_length"), QStringLiteral("8")},
                        {QStringLiteral("http/keep_alive_seconds"), QStringLiteral("1")}};
    options.settings.insert(extra);
    return options;
}

const QByteArray healthHead = "GET /api/health/live HTTP/1.1\r\nHost: x\r\n";

TEST(ConnectionLimits, AHeadOverItsBoundsIsRefusedWhileItArrives) {
    SyncServiceProcess service;
    ASSERT_TRUE(service.start()) << service.error().toStdString();
    const auto fields = [](int count, int size) {
        QByteArray block;
        for (int i = 0; i < count; ++i)
            block += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(size, 'v') + "\r\n";
        return block;
    };
    const struct {
        const char* name;
        QByteArray head;
        const char* status;
    } cases[] = {
        {"100 fields", healthHead + fields(98, 1) + "Connection: close\r\n\r\n", "HTTP/1.1 200"},
        {"101 fields", healthHead + fields(100, 1) + "\r\n", "HTTP/1.1 431"},
        {"70 KiB in ten fields", healthHead + fields(10, 7000) + "\r\n", "HTTP/1.1 431"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(service.port());
        ASSERT_TRUE(connection.connected());
        connection.write(c.head);
        const QByteArray answer = connection.read(5000);
        EXPECT_TRUE(answer.startsWith(c.status)) << answer.left(200).constData();
        if (answer.startsWith("HTTP/1.1 431")) {
            EXPECT_TRUE(answer.contains(R"({"message":")")) << answer.constData();
        }
    }

    // A head that never ends: the service stops reading it long before it is all sent.
    RawConnection flood(service.port());
    ASSERT_TRUE(flood.connected());
    flood.write(healthHead);
    const QByteArray line = "X-Flood: " + QByteArray(1000, 'f') + "\r\n";
    const QByteArray block = line.repeated(64);
    qint64 written = 0;
    while (written < 64LL * 1024 * 1024 && flood.write(block)) written += block.size();
    EXPECT_LT(written, 32LL * 1024 * 1024) << "the service read on";

    LoopbackHttpClient control(service.host(), service.port(), std::chrono::seconds(5));
    EXPECT_EQ(control.get(service.basePath() + QStringLiteral("health")).status, 200);
}

// A client that sends a byte now and then holds a connection no longer than the deadline of its
// request's head or body, one client address holds a few connections at most, and whoever else
// comes meanwhile is served.
TEST(ConnectionLimits, SlowClientsAreCutOffAndCannotTakeEveryWorker) {
    SyncServiceProcess service(tightListener());
    ASSERT_TRUE(service.start()) << service.error().toStdString();
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(service.port()));
        ASSERT_TRUE(slow.back()->connected());
        // Half of them dribble their head, the other half a body the head announced.
        slow.back()->write(i % 2 == 0 ? healthHead
                                      : "POST /api/auth/login HTTP/1.1\r\nHost: x\r\n"
                                        "Content-Length: 1000\r\n\r\n{");
    }
    std::atomic<bool> done{false};
    std::thread dribbler([&] {
        const QDeadlineTimer end(4000);
        while (!end.hasExpired() && !done) {
            for (auto& connection : slow) connection->write(" ");
            QThread::msleep(100);
        }
    });

    // Meanwhile another client is served at once, again and again.
    LoopbackHttpClient control(service.host(), service.port(), std::chrono::seconds(2));
    control.setSourceAddress(SyncServiceProcess::controlAddress());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(control.get(service.basePath() + QStringLiteral("health")).status, 200) << i;
        QThread::msleep(200);
    }

    // Three from the one address were served and cut off at their deadline, the rest refused.
    int timedOut = 0;
    int refused = 0;
    for (auto& connection : slow) {
        bool closed = false;
        const QByteArray answer = connection->read(3000, &closed);
        EXPECT_TRUE(closed) << answer.constData();
        if (answer.startsWith("HTTP/1.1 408")) ++timedOut;
        if (answer.startsWith("HTTP/1.1 429")) ++refused;
    }
    done = true;
    dribbler.join();
    EXPECT_EQ(timedOut, 3);
    EXPECT_EQ(refused, 5);
}

TEST(ConnectionLimits, AFullQueueIsAnsweredAtOnce) {
    SyncServiceProcess service(
        tightListener({{QStringLiteral("http/threads"), QStringLiteral("1")},
                       {QStringLiteral("http/queue_length"), QStringLiteral("1")},
                       {QStringLiteral("http/connections_per_address"), QStringLiteral("100")}}));
    ASSERT_TRUE(service.start()) << service.error().toStdString();
    RawConnection served(service.port());  // holds the one worker until its head's deadline
    served.write(healthHead);
    QThread::msleep(100);
    RawConnection queued(service.port());
    QThread::msleep(100);
    RawConnection refused(service.port());
    const QByteArray answer = refused.read(500);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 503")) << answer.constData();
    EXPECT_TRUE(answer.contains(R"({"message":"Сервер перегружен. Повторите позже."})"))
        << answer.constData();

    // The queued connection is served once the worker is free.
    queued.write(healthHead + "Connection: close\r\n\r\n");
    EXPECT_TRUE(queued.read(3000).startsWith("HTTP/1.1 200"));
}

}  // namespace
}  // namespace kestrova::test
