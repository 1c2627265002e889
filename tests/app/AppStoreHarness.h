#pragma once

// What an AppStore runs on in the tests, held the way a user's computer holds it between starts:
// the vault in a temporary folder, the keychain in memory, the preferences; the loopback sync
// service; fakes of the desktop and a manual clock. Each makeStore() is a new start of the
// program on them.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "app/AppStore.h"
#include "core/crypto/AesGcm.h"
#include "core/json/Json.h"
#include "core/otp/AccountJson.h"
#include "core/storage/KeychainStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClipboard.h"
#include "support/FakeNetworkMonitor.h"
#include "support/FakeSyncService.h"
#include "support/ManualClock.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryPreferences.h"
#include "support/ScriptedBiometrics.h"

namespace kestrova::test {

inline const QString keychainService = QStringLiteral("org.kestrova.tests");
inline const QString storedPIN = QStringLiteral("2468");
inline const QString biometricsKey = QStringLiteral("kestrova.lock.biometrics");

// The keychain value of a PIN credential for storedPIN, derived once for all tests.
inline QByteArray pinCredential() {
    static const QByteArray credential = [] {
        auto keychain =
            std::make_shared<KeychainStore>(keychainService, std::make_shared<MemoryKeychain>());
        LocalLockManager manager(keychain, nullptr);
        await(manager.setPIN(storedPIN));
        return *keychain->data(QLatin1String(LocalLockManager::account));
    }();
    return credential;
}

// Runs the event loop until `done` holds (a request reached the service, a background run
// ended); false when ten seconds pass first.
inline bool runUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Accounts as the vault file holds them: dates in whole seconds (the service's carry
// milliseconds).
inline std::vector<OTPAccount> asStored(const std::vector<OTPAccount>& accounts) {
    return json::decode<std::vector<OTPAccount>>(json::encode(accounts));
}

class StoreHarness {
public:
    StoreHarness() : service(ownService) {}
    // A second computer of the same user: its own vault, keychain and preferences, the same
    // service.
    explicit StoreHarness(FakeSyncService& shared) : service(shared) {}
    StoreHarness(const StoreHarness&) = delete;
    StoreHarness& operator=(const StoreHarness&) = delete;

    QTemporaryDir temporary;
    const QString folder = temporary.filePath(QStringLiteral("Kestrova"));
    const QString vaultPath = folder + QStringLiteral("/vault-v1.enc");

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<ScriptedBiometrics> biometrics = std::make_shared<ScriptedBiometrics>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeNetworkMonitor> network = std::make_shared<FakeNetworkMonitor>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeSyncService ownService;
    FakeSyncService& service;
    QNetworkAccessManager manager;
    // The lock manager of the last start.
    std::shared_ptr<LocalLockManager> lockManager;

    std::shared_ptr<KeychainStore> keychainStore() const {
        return std::make_shared<KeychainStore>(keychainService, keychain);
    }
    EncryptedAccountStore vault() const {
        return EncryptedAccountStore(vaultPath, keychainStore());
    }

    // A new start: the keychain's items move to a new backend, so nothing the keychain store
    // cached for the last one is seen, as in a new process; the network monitor is new too.
    std::unique_ptr<AppStore> makeStore() {
        auto fresh = std::make_shared<MemoryKeychain>();
        for (const char* account :
             {KeychainStore::containerAccount, KeychainStore::legacyMasterKeyAccount}) {
            const QString name = QLatin1String(account);
            if (auto item = keychain->item(keychainService, name)) {
                fresh->putItem(keychainService, name, *item);
            }
        }
        keychain = fresh;
        network = std::make_shared<FakeNetworkMonitor>();
        lockManager = std::make_shared<LocalLockManager>(keychainStore(), biometrics);
        AppServices services;
        services.storage = std::make_shared<EncryptedAccountStore>(vaultPath, keychainStore());
        services.lockManager = lockManager;
        services.api = std::make_shared<APIClient>(service.baseURL(), &manager);
        services.preferences = preferences;
        services.clipboard = clipboard;
        services.networkMonitor = network;
        services.clock = clock;
        return std::make_unique<AppStore>(std::move(services));
    }

    void storePIN() {
        keychainStore()->set(pinCredential(), QLatin1String(LocalLockManager::account));
    }
    // Signed in as me@example.org (a user the service gains if it does not know it yet).
    AuthSession storeSession() {
        if (!service.hasUser(QStringLiteral("me@example.org"))) {
            service.addUser(QStringLiteral("me@example.org"), QStringLiteral("password1"));
        }
        AuthSession session = service.issueSession(QStringLiteral("me@example.org"));
        await(vault().saveSession(session));
        return session;
    }
    void storeVault(std::vector<OTPAccount> accounts) {
        await(vault().saveAccounts(std::move(accounts)));
    }
    // Read without a store: the started application's store holds the vault's lock.
    std::vector<OTPAccount> vaultOnDisk() const {
        const auto key =
            keychainStore()->data(QLatin1String(EncryptedAccountStore::keyAccount)).value();
        return json::decode<std::vector<OTPAccount>>(crypto::AesGcm::open(key, vaultBytes()));
    }
    QByteArray vaultBytes() const {
        QFile file(vaultPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList filesInFolder() const { return QDir(folder).entryList(QDir::Files); }

    // Puts a regular file where the vault's folder belongs, so every write of the vault fails;
    // repairVaultFolder() puts the folder back.
    void breakVaultFolder() {
        QDir().rename(folder, folder + QStringLiteral(".aside"));
        QFile blocker(folder);
        blocker.open(QIODevice::WriteOnly);
    }
    void repairVaultFolder() {
        QFile::remove(folder);
        QDir().rename(folder + QStringLiteral(".aside"), folder);
    }

    // Lets work started in the background get past the lock manager: one call through its
    // thread, which runs after every earlier call there and finishes after them.
    void settle() { await(lockManager->hasPIN()); }
};

// Counts the synchronisation work a store was asked for.
class RequestCounter {
public:
    explicit RequestCounter(AppStore& store) {
        QObject::connect(&store, &AppStore::syncRequested, &context_, [this] { ++syncs; });
        QObject::connect(&store, &AppStore::orderSyncRequested, &context_,
                         [this] { ++orderSyncs; });
    }

    int syncs = 0;
    int orderSyncs = 0;

private:
    QObject context_;  // the connections end with the counter
};

}  // namespace kestrova::test
