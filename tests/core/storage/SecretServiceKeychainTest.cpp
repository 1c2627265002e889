/*
 * Exercises the Secret Service keychain on a live session bus: the find, add and update statuses
 * for a service and account pair, a whole vault saved and read back through two separate backends,
 * and the unavailable status when nothing provides the service. The two live tests share a fixture
 * that skips them unless a session bus address is set. The unavailable test runs the storage child
 * program under a bus address it picks itself, so a hang costs a child process and a 60-second
 * wait, not the test runner. Each test draws a fresh service name, so items left by earlier runs
 * never match.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>

#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/SecretServiceKeychain.h"
#include "support/AwaitTask.h"
#include "support/SampleAccounts.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using test::await;

// Appends a random UUID to a fixed prefix, so each call gives a service name no stored item
// carries yet; the not-found checks depend on this.
QString uniqueService() {
    return QStringLiteral("org.kestrova.tests.") +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// These talk to the real Secret Service of the session bus that the test command starts
// (gnome-keyring, unlocked).
class SecretServiceKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this variable the keychain has no bus to reach, so the live tests are skipped
        // rather than failed.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "no session bus: run through scripts/test.sh";
        }
    }
};

TEST_F(SecretServiceKeychainTest, ItemsAreFoundUpdatedAndAddedByServiceAndAccount) {
    SecretServiceKeychain keychain;
    const QString service = uniqueService();
    const QString account = QStringLiteral("kestrova-secure-container-v1");
    // Nine bytes including a NUL and a 0xff byte; the explicit length keeps the leading zero byte,
    // which a plain C string would cut off, so the round trip checks binary data, not text.
    const QByteArray first("\x00\x01binary\xff", 9);
    std::optional<QByteArray> data;

    // Order matters: find and update must report itemNotFound before the first add, and a second
    // add of the same pair must report duplicateItem instead of overwriting.
    EXPECT_EQ(keychain.find(service, account, data), KeychainStatus::itemNotFound);
    EXPECT_EQ(data, std::nullopt);
    EXPECT_EQ(keychain.update(service, account, first), KeychainStatus::itemNotFound);
    ASSERT_EQ(keychain.add(service, account, first), KeychainStatus::success);
    EXPECT_EQ(keychain.add(service, account, first), KeychainStatus::duplicateItem);
    ASSERT_EQ(keychain.find(service, account, data), KeychainStatus::success);
    EXPECT_EQ(data, first);

    EXPECT_EQ(keychain.update(service, account, "second"), KeychainStatus::success);
    // A fresh keychain object reads the updated value, so the check does not depend on anything
    // the first object holds.
    EXPECT_EQ(SecretServiceKeychain().find(service, account, data), KeychainStatus::success);
    EXPECT_EQ(data, QByteArray("second"));
    // Items match on both the service and the account: another account under the same service, or
    // the same account under a new service, finds nothing.
    EXPECT_EQ(keychain.find(service, QStringLiteral("other"), data), KeychainStatus::itemNotFound);
    EXPECT_EQ(keychain.find(uniqueService(), account, data), KeychainStatus::itemNotFound);
}

// The whole vault over the real keychain; the reading side uses a backend of its own, so its
// container comes from the Secret Service, not from the process cache.
TEST_F(SecretServiceKeychainTest, VaultAndSessionSurviveInTheRealKeychain) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("vault-v1.enc"));
    const QString service = uniqueService();
    const AuthSession session{QStringLiteral("access"), QStringLiteral("refresh"), std::nullopt};
    {
        // The writing store lives in its own scope, so it is destroyed before the reader opens the
        // same file.
        EncryptedAccountStore store(
            path, std::make_shared<KeychainStore>(service, secretServiceKeychain()));
        await(store.saveAccounts(test::sampleAccounts(3)));
        await(store.saveSession(session));
    }
    // The reader gets a new SecretServiceKeychain rather than the one secretServiceKeychain()
    // returns.
    EncryptedAccountStore reader(
        path, std::make_shared<KeychainStore>(service, std::make_shared<SecretServiceKeychain>()));
    EXPECT_EQ(await(reader.loadAccounts()), test::sampleAccounts(3));
    EXPECT_EQ(await(reader.loadSession()), session);
}

// Runs the storage child's probe-keychain mode with only the bus address replaced and returns the
// status number it prints, or "hung" if it has not exited within 60 seconds; a hung child is
// killed and then waited for, so it does not outlive the test.
QString probeWithBus(const QString& address) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(KESTROVA_STORAGE_CHILD), {QStringLiteral("probe-keychain")});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return QStringLiteral("hung");
    }
    // trimmed drops the newline the child prints after the status number.
    return QString::fromLatin1(child.readAllStandardOutput().trimmed());
}

// Without any Secret Service the keychain answers "not available" instead of waiting: a bus
// address nobody listens on, and a bus of our own where nobody provides the service.
TEST(SecretServiceUnavailableTest, NoServiceGivesItsOwnStatusInsteadOfAHang) {
    QTemporaryDir folder;
    // A socket path inside the empty temporary folder: nothing listens there, so the connection
    // fails.
    EXPECT_EQ(
        probeWithBus(QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("no-bus"))),
        QString::number(static_cast<int>(KeychainStatus::unavailable)));

    // A minimal session bus configuration: it listens on a socket in the temporary folder, accepts
    // EXTERNAL authentication and lets any client own any name, yet nothing ever claims the Secret
    // Service name.
    const QString config = folder.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        QFile::encodeName(folder.path()) +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n");
    file.close();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    // A daemon that cannot start is taken as not installed, and the test is skipped rather than
    // failed.
    if (!bus.waitForStarted(10000)) GTEST_SKIP() << "dbus-daemon is not installed";
    // With --print-address=1 the daemon writes its address to standard output, so the first line
    // read is the address handed to the child.
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(bus.readLine().trimmed());
    EXPECT_EQ(probeWithBus(address),
              QString::number(static_cast<int>(KeychainStatus::unavailable)));
    // The daemon is stopped so it does not outlive the test and its temporary folder.
    bus.terminate();
    bus.waitForFinished(5000);
}

}  // namespace
}  // namespace kestrova
