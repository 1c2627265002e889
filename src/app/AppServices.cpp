/*
 * Builds the AppServices the application runs on, each member backed by a platform or system
 * implementation: keychain stores named by the application ID, fprintd for the fingerprint, and
 * the API client aimed at the build-time sync URL. The clock is made first because the account
 * store's date function keeps its own copy of the clock's shared pointer.
 */
#include "AppServices.h"

#include "app/platform/SettingsPreferences.h"
#include "app/platform/SystemClipboard.h"
#include "app/platform/SystemClock.h"
#include "app/platform/SystemNetworkMonitor.h"
#include "core/config/ApplicationInfo.h"
#include "core/storage/FprintdAuthenticator.h"
#include "core/storage/SecretServiceKeychain.h"

namespace kestrova {

AppServices systemServices(QNetworkAccessManager* network) {
    const QString service = ApplicationInfo::applicationId();
    AppServices services;
    // Must come before the storage: the lambda below copies this pointer, so the clock lives as
    // long as the store keeps that function.
    services.clock = std::make_shared<SystemClock>();
    // Two keychain stores on one service: both see one container through the store's cache. The
    // vault dates its writes by the application's clock.
    services.storage = std::make_shared<EncryptedAccountStore>(
        std::nullopt, std::make_shared<KeychainStore>(service, secretServiceKeychain()),
        [clock = services.clock] { return clock->now(); });
    services.lockManager = std::make_shared<LocalLockManager>(
        std::make_shared<KeychainStore>(service, secretServiceKeychain()),
        std::make_shared<FprintdAuthenticator>());
    services.api = std::make_shared<APIClient>(ApplicationInfo::syncServiceURL(), network);
    services.preferences = std::make_shared<SettingsPreferences>();
    services.clipboard = std::make_shared<SystemClipboard>();
    services.networkMonitor = std::make_shared<SystemNetworkMonitor>();
    return services;
}

}  // namespace kestrova
