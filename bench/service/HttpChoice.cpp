// Which HTTP library carries kestrova-sync: Qt HttpServer or cpp-httplib. Each serves one fixed
// JSON body on 127.0.0.1 and 50 keep-alive clients (blocking sockets, one thread each) fetch it
// for a few seconds; the program prints requests per second and the 99th percentile of the
// request time for both. A second round answers after a 2 ms pause, the stand-in for a blocking
// database call (a commit with synchronous=FULL): what one event loop does with the service's
// real work. Not a test: run it by hand (build target bench_service_http_choice).
#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QThread>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int clients = 50;
constexpr auto runFor = std::chrono::seconds(4);
const char fixedBody[] = R"({"status":"ok"})";

struct Figures {
    double requestsPerSecond = 0;
    double p99Ms = 0;
    long failures = 0;
};

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one answer: the head up to the blank line, then Content-Length bytes of body.
bool readAnswer(int fd, std::string& buffer) {
    for (;;) {
        const auto headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::string head = buffer.substr(0, headEnd);
            std::transform(head.begin(), head.end(), head.begin(), ::tolower);
            const auto at = head.find("content-length:");
            const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
            if (buffer.size() >= headEnd + 4 + length) {
                buffer.erase(0, headEnd + 4 + length);
                return true;
            }
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

// One client: a keep-alive connection that reconnects when the server closes it.
void client(quint16 port, const std::string& path, Clock::time_point until,
            std::vector<double>& latencies, long& failures) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    int fd = -1;
    std::string buffer;
    while (Clock::now() < until) {
        if (fd < 0) {
            fd = connectTo(port);
            buffer.clear();
            if (fd < 0) {
                ++failures;
                continue;
            }
        }
        const auto start = Clock::now();
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 ||
            !readAnswer(fd, buffer)) {
            ::close(fd);
            fd = -1;
            ++failures;
            continue;
        }
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    if (fd >= 0) ::close(fd);
}

constexpr auto blockingPause = std::chrono::milliseconds(2);

Figures drive(quint16 port, const std::string& path) {
    std::vector<std::vector<double>> latencies(clients);
    std::vector<long> failures(clients, 0);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto until = start + runFor;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back(client, port, std::cref(path), until, std::ref(latencies[size_t(i)]),
                             std::ref(failures[size_t(i)]));
    }
    for (std::thread& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    Figures figures;
    for (int i = 0; i < clients; ++i) {
        all.insert(all.end(), latencies[size_t(i)].begin(), latencies[size_t(i)].end());
        figures.failures += failures[size_t(i)];
    }
    std::sort(all.begin(), all.end());
    figures.requestsPerSecond = double(all.size()) / seconds;
    if (!all.empty()) figures.p99Ms = all[all.size() * 99 / 100];
    return figures;
}

struct Pair {
    Figures fixed;
    Figures blocking;
};

Pair measureQtHttpServer() {
    // The server lives on a thread of its own with its event loop, as it would in the service.
    std::atomic<quint16> port{0};
    QThread thread;
    QObject context;
    context.moveToThread(&thread);
    std::unique_ptr<QHttpServer> server;
    QObject::connect(&thread, &QThread::started, &context, [&] {
        server = std::make_unique<QHttpServer>();
        server->route(QStringLiteral("/api/health/live"), [] {
            return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                                       QByteArray(fixedBody));
        });
        server->route(QStringLiteral("/api/blocking"), [] {
            std::this_thread::sleep_for(blockingPause);
            return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                                       QByteArray(fixedBody));
        });
        port = server->listen(QHostAddress::LocalHost, 0);
    });
    thread.start();
    while (port == 0) QThread::msleep(10);
    const Pair figures{drive(port, "/api/health/live"), drive(port, "/api/blocking")};
    QMetaObject::invokeMethod(
        &context, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return figures;
}

Pair measureHttplib() {
    httplib::Server server;
    // One worker per connection while it lasts: the pool must hold every keep-alive client.
    server.new_task_queue = [] { return new httplib::ThreadPool(clients + 14); };
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    server.Get("/api/health/live", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(fixedBody, "application/json; charset=utf-8");
    });
    server.Get("/api/blocking", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(blockingPause);
        response.set_content(fixedBody, "application/json; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&server] { server.listen_after_bind(); });
    const Pair figures{drive(quint16(port), "/api/health/live"),
                       drive(quint16(port), "/api/blocking")};
    server.stop();
    listener.join();
    return figures;
}

void print(const char* name, const Pair& pair) {
    for (const auto& [round, figures] :
         {std::pair{"fixed", pair.fixed}, std::pair{"blocking 2 ms", pair.blocking}}) {
        std::printf("%-14s %-14s %9.0f req/s  p99 %8.2f ms  failures %ld\n", name, round,
                    figures.requestsPerSecond, figures.p99Ms, figures.failures);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    std::printf("%d keep-alive clients, %lld s each, fixed JSON body on 127.0.0.1\n", clients,
                static_cast<long long>(runFor.count()));
    print("Qt HttpServer", measureQtHttpServer());
    print("cpp-httplib", measureHttplib());
    return 0;
}
