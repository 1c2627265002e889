#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "app/platform/SingleInstance.h"

namespace kestrova {
namespace {

using Role = SingleInstance::Role;
using namespace std::chrono_literals;

// Instances of one name in a private folder, as two launches of the application see them.
class SingleInstanceTest : public ::testing::Test {
protected:
    std::unique_ptr<SingleInstance> instance(
        std::chrono::milliseconds patience = SingleInstance::defaultPatience) {
        return std::make_unique<SingleInstance>(folder.path(), name, patience);
    }
    QString socketPath() const { return folder.filePath(name + QStringLiteral(".socket")); }
    QString lockPath() const { return folder.filePath(name + QStringLiteral(".lock")); }

    // A raw client of the primary's socket, as any process of the user could open one.
    std::unique_ptr<QLocalSocket> connectClient() const {
        auto client = std::make_unique<QLocalSocket>();
        client->connectToServer(socketPath());
        EXPECT_TRUE(client->waitForConnected(2000)) << client->errorString().toStdString();
        return client;
    }

    QTemporaryDir folder;
    const QString name = QStringLiteral("org.kestrova.test");
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsOverAndTheNextAfterTheExitIsPrimaryAgain) {
    auto primary = instance();
    ASSERT_EQ(primary->start(), Role::primary) << primary->errorString().toStdString();
    QSignalSpy activations(primary.get(), &SingleInstance::activationRequested);

    EXPECT_EQ(instance()->start(), Role::handedOver);
    ASSERT_TRUE(activations.wait(2000));
    EXPECT_EQ(activations.count(), 1);

    // A primary that exits leaves nothing behind that the next launch must wait out.
    primary.reset();
    EXPECT_FALSE(QFile::exists(socketPath()));
    auto next = instance(0ms);
    EXPECT_EQ(next->start(), Role::primary) << next->errorString().toStdString();
}

// A crashed primary leaves its socket file behind: nothing listens there, and it is in the way of
// a new server.
TEST_F(SingleInstanceTest, TheSocketFileOfACrashedPrimaryDoesNotBlockANewOne) {
    const QByteArray path = QFile::encodeName(socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath()));

    auto primary = instance(0ms);
    ASSERT_EQ(primary->start(), Role::primary) << primary->errorString().toStdString();
    QSignalSpy activations(primary.get(), &SingleInstance::activationRequested);
    EXPECT_EQ(instance()->start(), Role::handedOver);
    EXPECT_TRUE(activations.wait(2000));
}

// The primary has run for hours: its lock file is old, but its process is alive, so a later
// launch must not take the lock over (and remove the live socket).
TEST_F(SingleInstanceTest, TheOldLockOfALivePrimaryIsNotTakenOver) {
    auto primary = instance();
    ASSERT_EQ(primary->start(), Role::primary);
    QFile lock(lockPath());
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                 QFileDevice::FileModificationTime));
    lock.close();

    QSignalSpy activations(primary.get(), &SingleInstance::activationRequested);
    EXPECT_EQ(instance()->start(), Role::handedOver);
    EXPECT_TRUE(activations.wait(2000));
}

// Someone holds the lock and nobody answers (a primary hung before it listened): the launch gives
// up after its patience rather than become a second primary.
TEST_F(SingleInstanceTest, WithTheLockHeldAndNoAnswerTheLaunchFails) {
    QLockFile holder(lockPath());
    ASSERT_TRUE(holder.tryLock(0));

    auto launch = instance(300ms);
    EXPECT_EQ(launch->start(), Role::failed);
    EXPECT_TRUE(launch->errorString().contains(QStringLiteral("не отвечает")))
        << launch->errorString().toStdString();
    EXPECT_FALSE(QFile::exists(socketPath()));
}

// Any process of the user may connect: only the exact line "activate" brings the window forward,
// and neither junk nor a silent connection keeps the primary from serving the next request.
TEST_F(SingleInstanceTest, OnlyTheExactRequestActivates) {
    auto primary = instance();
    ASSERT_EQ(primary->start(), Role::primary);
    QSignalSpy activations(primary.get(), &SingleInstance::activationRequested);

    const auto silent = connectClient();
    {
        // "activate" without its line end, then gone.
        const auto client = connectClient();
        client->write("activate");
        client->flush();
        client->disconnectFromServer();
    }
    const QByteArray junk[] = {
        QByteArrayLiteral("ACTIVATE\n"),   QByteArrayLiteral("activate \n"),
        QByteArrayLiteral("activate\r\n"), QByteArrayLiteral("activatex\n"),
        QByteArrayLiteral("\n"),           QByteArray("activ\0ate\n", 10),
        QByteArray(1 << 20, 'a'),  // no line at all: dropped once the bound is reached
    };
    for (const QByteArray& payload : junk) {
        const auto client = connectClient();
        client->write(payload);
        // The primary answers junk by hanging up.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return client->state() == QLocalSocket::UnconnectedState; }, 2000))
            << payload.left(16).toStdString();
    }
    EXPECT_EQ(activations.count(), 0);

    const auto client = connectClient();
    client->write("activate\n");
    ASSERT_TRUE(activations.wait(2000));
    QTest::qWait(200);
    EXPECT_EQ(activations.count(), 1);
}

}  // namespace
}  // namespace kestrova
