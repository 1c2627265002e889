/*
 * Runs real processes, either the single-instance probe or the application binary, with runtime,
 * home and XDG folders redirected into temporary folders, so that launches of one test meet only
 * one another. Launch keeps a process and the standard output gathered so far. Tests poll with
 * QTest::qWaitFor, which spins the event loop while waiting, and end a probe that became primary
 * by closing its standard input.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/config/ApplicationInfo.h"

namespace kestrova {
namespace {

// A launched process and everything it has printed so far.
struct Launch {
    // Held through unique_ptr because QProcess, as a QObject, cannot be copied or moved, while
    // Launch must move into a vector and out of launch().
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray output;

    // readAllStandardOutput consumes what it returns, so the text is added to output and the whole
    // is split each time; empty pieces from the trailing newline are dropped, so
    // "primary\nactivated\n" gives {"primary", "activated"}.
    QByteArrayList lines() {
        output += process->readAllStandardOutput();
        QByteArrayList all = output.split('\n');
        all.removeAll(QByteArray());
        return all;
    }
    bool running() const { return process->state() != QProcess::NotRunning; }
    // A crash, a kill or a nonzero exit code all count as unclean.
    bool exitedCleanly() const {
        return !running() && process->exitStatus() == QProcess::NormalExit &&
               process->exitCode() == 0;
    }
    // Used only to attach the process's error output to a failed expectation.
    std::string errors() const { return process->readAllStandardError().toStdString(); }
};

// Real processes in a private runtime folder, so they meet only one another.
class SingleInstanceProcessTest : public ::testing::Test {
protected:
    Launch launch(const QString& program) const {
        // The system environment is kept apart from the folders replaced below, so the program
        // still finds its libraries.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           home.filePath(QStringLiteral("cache")));
        // The offscreen platform lets the application binary start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // No keychain: a second launch that reached for one would fail loudly.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
        Launch launch;
        launch.process->setProcessEnvironment(environment);
        launch.process->start(program, {});
        EXPECT_TRUE(launch.process->waitForStarted(10000)) << program.toStdString();
        return launch;
    }
    // The probe's path comes from the build through KESTROVA_SINGLE_INSTANCE_PROBE.
    Launch probe() const { return launch(QStringLiteral(KESTROVA_SINGLE_INSTANCE_PROBE)); }

    // Ends a primary probe the way it expects: its input closes.
    static void finish(Launch& primary) {
        // Closing the write channel gives the probe end of file on its input, which makes it quit
        // with code 0.
        primary.process->closeWriteChannel();
        EXPECT_TRUE(primary.process->waitForFinished(10000));
        EXPECT_TRUE(primary.exitedCleanly()) << primary.errors();
    }

    QTemporaryDir runtime;  // 0700, as the session's runtime folder is
    QTemporaryDir home;
};

// Four probes start at once; exactly one must keep running as primary, and each of the other three
// exits cleanly after printing only "handed-over".
TEST_F(SingleInstanceProcessTest, OfLaunchesAtOnceOneIsPrimaryAndTheOthersHandOverToIt) {
    std::vector<Launch> launches;
    for (int i = 0; i < 4; ++i) launches.push_back(probe());
    const auto finished = [&] {
        return std::count_if(launches.begin(), launches.end(),
                             [](const Launch& l) { return !l.running(); });
    };
    // The waiting ends only when exactly three launches have finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished() == 3; }, 30000));

    Launch* primary = nullptr;
    for (Launch& l : launches) {
        if (l.running()) {
            primary = &l;
            continue;
        }
        EXPECT_TRUE(l.exitedCleanly()) << l.errors();
        EXPECT_EQ(l.lines(), QByteArrayList{"handed-over"});
    }
    ASSERT_NE(primary, nullptr);
    // Activations arrive after the others have already exited, so the primary's lines are polled
    // until there are four: "primary" plus one "activated" for each of the three hand-overs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return primary->lines().size() == 4; }, 10000));
    EXPECT_EQ(primary->lines(), (QByteArrayList{"primary", "activated", "activated", "activated"}));
    finish(*primary);
}

// A primary killed outright leaves its lock file and its socket behind: the next launch becomes
// primary at once, and the one after hands over to it.
TEST_F(SingleInstanceProcessTest, TheLaunchAfterAKilledPrimaryTakesOver) {
    Launch killed = probe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !killed.lines().isEmpty(); }, 10000));
    ASSERT_EQ(killed.lines(), QByteArrayList{"primary"});
    // kill() ends the process at once on Unix, so it cannot remove its lock file or socket.
    killed.process->kill();
    ASSERT_TRUE(killed.process->waitForFinished(10000));

    Launch next = probe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !next.lines().isEmpty(); }, 10000));
    ASSERT_EQ(next.lines(), QByteArrayList{"primary"}) << next.errors();

    Launch later = probe();
    // This third launch is expected to exit by itself, so it is awaited like a process rather than
    // polled for output.
    ASSERT_TRUE(later.process->waitForFinished(10000));
    EXPECT_TRUE(later.exitedCleanly()) << later.errors();
    EXPECT_EQ(later.lines(), QByteArrayList{"handed-over"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.lines().size() == 2; }, 10000));
    EXPECT_EQ(next.lines(), (QByteArrayList{"primary", "activated"}));
    finish(next);
}

// Uses the application binary itself: its socket is named by the application id inside the
// redirected runtime folder.
TEST_F(SingleInstanceProcessTest, TheApplicationHandsASecondLaunchToTheFirst) {
    const QString app = QStringLiteral(KESTROVA_APP_BINARY);
    const QString socket =
        QDir(runtime.path()).filePath(ApplicationInfo::applicationId() + QStringLiteral(".socket"));
    Launch first = launch(app);
    // Waits for the socket file, or for the first launch to die, which the next assertion then
    // reports with its errors.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket) || !first.running(); }, 30000));
    ASSERT_TRUE(first.running()) << first.errors();

    Launch second = launch(app);
    ASSERT_TRUE(second.process->waitForFinished(20000));
    EXPECT_TRUE(second.exitedCleanly()) << second.errors();
    // Gives the first launch time to handle the activation; it must still be running afterwards.
    QTest::qWait(200);
    EXPECT_TRUE(first.running()) << first.errors();

    // The application has no input to close, so it is killed.
    first.process->kill();
    first.process->waitForFinished(10000);
}

}  // namespace
}  // namespace kestrova
