#pragma once

#include <memory>

class QNetworkAccessManager;

#include "app/platform/Clipboard.h"
#include "app/platform/Clock.h"
#include "app/platform/NetworkMonitor.h"
#include "app/platform/Preferences.h"
#include "core/api/APIClient.h"
#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/LocalLockManager.h"

namespace kestrova {

// Everything AppStore works through. The application gives it the real services
// (systemServices()); tests give it temporary files, a memory keychain, the loopback service,
// fakes of the platform and a manual clock. Every member must be set.
struct AppServices {
    std::shared_ptr<EncryptedAccountStore> storage;
    std::shared_ptr<LocalLockManager> lockManager;
    std::shared_ptr<APIClient> api;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<NetworkMonitor> networkMonitor;
    std::shared_ptr<Clock> clock;
};

// The application's services: the vault in the user's data folder and the lock manager, each on
// its own keychain store of the application ID over the Secret Service; the fingerprint
// through fprintd; the sync service at its build-time URL through `network`, which must outlive
// them; QSettings, QClipboard, QNetworkInformation and the system clock. Call it once, on the
// main thread, with the QGuiApplication running.
AppServices systemServices(QNetworkAccessManager* network);

}  // namespace kestrova
