#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kestrova::server {
namespace {

// The binary as an operator runs it: initialised folder, environment overrides, signals.
class SyncProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        QProcess init;
        init.start(QStringLiteral(KESTROVA_SYNC_BINARY), {QStringLiteral("--init"), dir_.path()});
        ASSERT_TRUE(init.waitForFinished(30000));
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().constData();
        QTcpServer probe;  // a port that was free a moment ago
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        environment_.insert(QStringLiteral("KESTROVA_SYNC_HTTP_PORT"),
                            QString::number(probe.serverPort()));
    }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment_);
        process.start(
            QStringLiteral(KESTROVA_SYNC_BINARY),
            {QStringLiteral("--config"), dir_.filePath(QStringLiteral("kestrova-sync.conf"))});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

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
    const Case cases[] = {
        {QStringLiteral("KESTROVA_SYNC_LOG_LEVEL"), QStringLiteral("loud"), 2,
         "KESTROVA_SYNC_LOG_LEVEL"},
        {QStringLiteral("KESTROVA_SYNC_HTTP_CERTIFICATE"), QString(), 1, "loopback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable.toStdString());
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

}  // namespace
}  // namespace kestrova::server
