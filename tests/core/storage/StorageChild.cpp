// The other side of the storage tests that need a process of their own.
//
//   save-loop <vault path> <master key in Base64>
//       loads the vault, then saves a list one account longer than the last, for ever; prints
//       the length of each list once its save has returned.
//   hold <vault path> <master key in Base64>
//       loads the vault, prints the number of accounts, and keeps the store until its input
//       closes.
//   probe-keychain
//       looks an item up in the Secret Service of the session bus and prints the status.

#include <QCoreApplication>

#include <cstdio>

#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/SecretServiceKeychain.h"
#include "support/AwaitTask.h"
#include "support/SampleAccounts.h"
#include "support/StorageFixtures.h"

namespace {

int saveLoop(const QString& path, const QByteArray& key) {
    kestrova::test::MemoryKeychainSetup setup;
    setup.keychain->set(key, QStringLiteral("vault-master-key-v1"));
    kestrova::EncryptedAccountStore store(path, setup.keychain);
    int count = static_cast<int>(kestrova::test::await(store.loadAccounts()).size());
    for (int round = 0; round < 100000; ++round) {
        ++count;
        kestrova::test::await(store.saveAccounts(kestrova::test::sampleAccounts(count)));
        std::printf("%d\n", count);
        std::fflush(stdout);
    }
    return 0;
}

int hold(const QString& path, const QByteArray& key) {
    kestrova::test::MemoryKeychainSetup setup;
    setup.keychain->set(key, QStringLiteral("vault-master-key-v1"));
    kestrova::EncryptedAccountStore store(path, setup.keychain);
    std::printf("%zu\n", kestrova::test::await(store.loadAccounts()).size());
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

int probeKeychain() {
    std::optional<QByteArray> data;
    const kestrova::KeychainResult result = kestrova::secretServiceKeychain()->find(
        QStringLiteral("org.kestrova.probe"), QStringLiteral("probe"), data);
    std::printf("%d\n", static_cast<int>(result.status));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("save-loop")) {
        return saveLoop(arguments[2], QByteArray::fromBase64(arguments[3].toLatin1()));
    }
    if (arguments.size() == 4 && arguments[1] == QLatin1String("hold")) {
        return hold(arguments[2], QByteArray::fromBase64(arguments[3].toLatin1()));
    }
    if (arguments.size() == 2 && arguments[1] == QLatin1String("probe-keychain")) {
        return probeKeychain();
    }
    std::fprintf(stderr, "usage: save-loop <path> <key> | hold <path> <key> | probe-keychain\n");
    return 2;
}
