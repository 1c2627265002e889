/*
 * Runs the real service binary as a child process, its path taken from KESTROVA_SYNC_BINARY, and
 * checks what an operator sees. This covers JSON log lines on stderr, exit codes, a clean stop on
 * SIGTERM, refusal of bad settings, a log line for a failed TLS handshake, and file modes. The
 * fixture runs --init into a temporary folder first. Each test then starts the binary with
 * --config on the generated file and with overrides in environment_. logLine() gathers stderr into
 * a buffer that the caller keeps, so successive waits share one log.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "support/LoopbackHttpClient.h"

namespace kestrova::server {
namespace {

// The binary as an operator runs it: initialised folder, environment overrides, signals.
class SyncProcessTest : public ::testing::Test {
protected:
    // Each test gets freshly generated settings, keys and certificate in its own temporary folder.
    void SetUp() override {
        QProcess init;
        init.start(QStringLiteral(KESTROVA_SYNC_BINARY), {QStringLiteral("--init"), dir_.path()});
        ASSERT_TRUE(init.waitForFinished(30000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().constData();
        // probe is destroyed when SetUp returns, which frees the port for the service before it
        // binds.
        QTcpServer probe;  // a port that was free a moment ago
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        environment_.insert(QStringLiteral("KESTROVA_SYNC_HTTP_PORT"),
                            QString::number(probe.serverPort()));
    }

    // Tests may change environment_ before calling this. A failed ASSERT here returns only from
    // start(), and the caller goes on.
    void start(QProcess& process) {
        process.setProcessEnvironment(environment_);
        process.start(
            QStringLiteral(KESTROVA_SYNC_BINARY),
            {QStringLiteral("--config"), dir_.filePath(QStringLiteral("kestrova-sync.conf"))});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

public:
    // Reads the process's log until a line holds `text`; the line, or nothing after `waitMs`.
    static QByteArray logLine(QProcess& process, QByteArray& log, const QByteArray& text,
                              int waitMs = 10000) {
        // Set so that waitForReadyRead waits on stderr, where the log goes.
        process.setReadChannel(QProcess::StandardError);
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            log += process.readAllStandardError();
            // Rescans the whole buffer on every pass, so a line read during an earlier call is
            // still found, and the first matching line is the one returned.
            for (const QByteArray& line : log.split('\n')) {
                if (line.contains(text)) return line;
            }
            // The deadline is checked only after the scan, so a line already in the buffer is
            // returned even once the time has run out.
            if (deadline.hasExpired()) return {};
            process.waitForReadyRead(100);
        }
    }

protected:
    QTemporaryDir dir_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

TEST_F(SyncProcessTest, StartsAndStopsCleanlyOnSigterm) {
    QProcess process;
    start(process);
    process.setReadChannel(QProcess::StandardError);
    QByteArray log;
    while (!log.contains("\"event\":\"started\"") && process.waitForReadyRead(10000))
        log += process.readAllStandardError();
    ASSERT_TRUE(log.contains("\"event\":\"started\"")) << log.constData();
    // On Unix terminate() sends SIGTERM, and the service has to exit normally with code 0.
    process.terminate();  // SIGTERM
    ASSERT_TRUE(process.waitForFinished(15000));
    log += process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(log.contains("\"event\":\"stopped\"")) << log.constData();
}

TEST_F(SyncProcessTest, RefusesToStartWithABadConfigurationOrPlainHttpOffLoopback) {
    struct Case {
        QString variable;
        QString value;
        int exitCode;
        const char* reason;
    };
    // A bad log level must exit with code 2 and name the variable; plain HTTP on all interfaces
    // must exit with code 1 and mention loopback.
    const Case cases[] = {
        {QStringLiteral("KESTROVA_SYNC_LOG_LEVEL"), QStringLiteral("loud"), 2,
         "KESTROVA_SYNC_LOG_LEVEL"},
        {QStringLiteral("KESTROVA_SYNC_HTTP_CERTIFICATE"), QString(), 1, "loopback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.toStdString());
        // Rebuilt for each case, so one case's overrides do not carry into the next.
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("KESTROVA_SYNC_HTTP_PORT"), QStringLiteral("1"));
        environment_.insert(c.variable, c.value);
        // Plain HTTP comes from dropping the certificate and key, on every interface.
        if (c.exitCode == 1) {
            environment_.insert(QStringLiteral("KESTROVA_SYNC_HTTP_KEY"), QString());
            environment_.insert(QStringLiteral("KESTROVA_SYNC_HTTP_LISTEN"),
                                QStringLiteral("0.0.0.0"));
        }
        QProcess process;
        start(process);
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        const QByteArray log = process.readAllStandardError();
        EXPECT_TRUE(log.contains(c.reason)) << log.constData();
    }
}

// Someone who speaks no TLS to the HTTPS port (a scanner, a misconfigured client) leaves one log
// line that says who and why, and nothing of what they sent.
TEST_F(SyncProcessTest, LogsAFailedTlsHandshakeWithoutWhatWasSent) {
    QProcess process;
    start(process);
    QByteArray log;
    ASSERT_FALSE(logLine(process, log, "\"event\":\"started\"").isEmpty()) << log.constData();
    QTcpSocket plain;
    // Plain TCP to the HTTPS port, then cleartext HTTP holding a host name and method that must
    // not show up in the log.
    plain.connectToHost(
        QHostAddress::LocalHost,
        static_cast<quint16>(
            environment_.value(QStringLiteral("KESTROVA_SYNC_HTTP_PORT")).toUInt()));
    ASSERT_TRUE(plain.waitForConnected(5000));
    plain.write("GET /api/health HTTP/1.1\r\nHost: private.example\r\n\r\n");
    plain.waitForDisconnected(5000);

    const QByteArray line = logLine(process, log, "tls handshake failed");
    // Stopped before the ASSERT below, so the process ends even when that ASSERT returns early.
    process.terminate();
    process.waitForFinished(15000);
    ASSERT_FALSE(line.isEmpty()) << log.constData();
    const QJsonObject entry = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(entry.value(QStringLiteral("peer")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(entry.value(QStringLiteral("reason")).toString().isEmpty()) << line.constData();
    EXPECT_FALSE(line.contains("private.example")) << line.constData();
    EXPECT_FALSE(line.contains("GET")) << line.constData();
}

// Run by hand under the usual umask, the service keeps its folder and every file in it to its
// owner; a deployment from before the code key gets one at start, with a log line.
TEST(SyncServiceFiles, AreTheOwnersAloneWhateverTheUmask) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    // The children inherit the umask, so it is set before --init and before the service starts,
    // then put back once the start has been issued.
    const mode_t previous = ::umask(022);
    QProcess init;
    init.start(QStringLiteral(KESTROVA_SYNC_BINARY), {QStringLiteral("--init"), folder});
    ASSERT_TRUE(init.waitForFinished(30000));
    ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().constData();
    // Without its code key the service has to make a new one at start and log "code key created".
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/codes.key")));

    QTcpServer probe;  // a port that was free a moment ago
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // Closed at once so the port is free before the service binds to it.
    probe.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTROVA_SYNC_HTTP_PORT"), QString::number(port));
    // Empty certificate and key mean plain HTTP, on loopback here, which the test client can
    // speak.
    environment.insert(QStringLiteral("KESTROVA_SYNC_HTTP_CERTIFICATE"), QString());
    environment.insert(QStringLiteral("KESTROVA_SYNC_HTTP_KEY"), QString());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KESTROVA_SYNC_BINARY),
                  {QStringLiteral("--config"), folder + QStringLiteral("/kestrova-sync.conf")});
    ::umask(previous);
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray log;
    ASSERT_FALSE(SyncProcessTest::logLine(process, log, "\"event\":\"started\"").isEmpty())
        << log.constData();
    EXPECT_TRUE(log.contains("\"event\":\"code key created\"")) << log.constData();
    // A letter in the outbox, and the database's journal files, while the service runs.
    test::LoopbackHttpClient client(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(10));
    // The 200 matters: the request is what makes the outbox letter and the database writes whose
    // file modes are checked below.
    EXPECT_EQ(client
                  .send("POST", QStringLiteral("/api/auth/email-code/request"),
                        QJsonDocument(QJsonObject{
                            {QStringLiteral("email"), QStringLiteral("me@example.org")}}))
                  .status,
              200);

    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777
                                                                         : 0;
    };
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/outbox")), 0700u);
    QStringList files{QStringLiteral("sealing.key"),
                      QStringLiteral("codes.key"),
                      QStringLiteral("tls.key"),
                      QStringLiteral("kestrova-sync.sqlite3"),
                      QStringLiteral("kestrova-sync.sqlite3-wal"),
                      QStringLiteral("kestrova-sync.sqlite3-shm")};
    for (const QString& letter : QDir(folder + QStringLiteral("/outbox")).entryList(QDir::Files))
        files << QStringLiteral("outbox/") + letter;
    // Six fixed files plus the outbox letters make seven only when exactly one letter was written.
    EXPECT_EQ(files.size(), 7);
    for (const QString& file : files)
        EXPECT_EQ(modeOf(folder + QLatin1Char('/') + file), 0600u) << file.toStdString();
    // The newly created code key must be 32 bytes long.
    EXPECT_EQ(QFile(folder + QStringLiteral("/codes.key")).size(), 32);
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(15000));
}

}  // namespace
}  // namespace kestrova::server
