// The measured side of the start-up benchmark: the application's own start (main.cpp) on the
// services systemServices() builds, with one difference: the keychain is a memory keychain
// holding the container the runner saved, so the vault is opened with its real master key
// without a Secret Service daemon. What the Secret Service itself costs (libsecret, a session-bus
// round trip per lookup) is therefore not in the figure. The vault is a real file, read and
// decrypted by the real store; the window is the real one, and showing it starts the store. The
// program ends at the first frame in which the account list shows rows with their codes.
//
// Usage: startup-ours <folder>, where the folder holds "Kestrova/vault-v1.enc" and the
// container in the file "keychain-container".
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QTranslator>

#include <cstdio>
#include <memory>

#include "FirstFrame.h"
#include "app/AppServices.h"
#include "app/AppStore.h"
#include "app/platform/ProcessHeap.h"
#include "app/platform/SettingsPreferences.h"
#include "app/platform/SystemClipboard.h"
#include "app/platform/SystemClock.h"
#include "app/platform/SystemNetworkMonitor.h"
#include "core/api/APIClient.h"
#include "core/config/ApplicationInfo.h"
#include "core/storage/EncryptedAccountStore.h"
#include "core/storage/FprintdAuthenticator.h"
#include "core/storage/KeychainStore.h"
#include "core/storage/LocalLockManager.h"
#include "support/MemoryKeychain.h"
#include "ui/accounts/AccountListView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/theme/KestrovaTheme.h"

namespace {

using namespace kestrova;

// systemServices() with the vault and the preferences in `folder` and the keychain in memory.
AppServices benchmarkServices(const QString& folder, std::shared_ptr<KeychainBackend> keychain,
                              QNetworkAccessManager* network) {
    const QString service = ApplicationInfo::applicationId();
    AppServices services;
    services.storage = std::make_shared<EncryptedAccountStore>(
        folder + QStringLiteral("/Kestrova/") + QLatin1String(EncryptedAccountStore::fileName),
        std::make_shared<KeychainStore>(service, keychain));
    services.lockManager =
        std::make_shared<LocalLockManager>(std::make_shared<KeychainStore>(service, keychain),
                                           std::make_shared<FprintdAuthenticator>());
    services.api = std::make_shared<APIClient>(ApplicationInfo::syncServiceURL(), network);
    services.preferences =
        std::make_shared<SettingsPreferences>(folder + QStringLiteral("/Kestrova.conf"));
    services.clipboard = std::make_shared<SystemClipboard>();
    services.networkMonitor = std::make_shared<SystemNetworkMonitor>();
    services.clock = std::make_shared<SystemClock>();
    return services;
}

}  // namespace

int main(int argc, char* argv[]) {
    ProcessHeap::shareOneArena();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setDesktopFileName(ApplicationInfo::applicationId());

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: startup-ours <folder>\n");
        return 2;
    }
    const QString folder = arguments.at(1);
    QFile container(folder + QStringLiteral("/keychain-container"));
    if (!container.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "startup-ours: no keychain container in %s\n", qPrintable(folder));
        return 2;
    }
    auto keychain = std::make_shared<MemoryKeychain>();
    keychain->putItem(ApplicationInfo::applicationId(),
                      QLatin1String(KeychainStore::containerAccount), container.readAll());

    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslator);
    }

    KestrovaTheme::apply(application);

    QNetworkAccessManager network;
    AppStore store(benchmarkServices(folder, std::move(keychain), &network));

    MainWindow window(store);
    test::FirstFrameReporter reporter(window.content()->accountList());
    // A start that fails (the vault unreadable, the key missing) shows an alert and never a row:
    // it ends at once, without a frame, so it cannot pass for a measured start.
    QObject::connect(&store, &AppStore::errorMessageChanged, &application, [&store] {
        if (!store.errorMessage()) return;
        std::fprintf(stderr, "startup-ours: %s\n", qPrintable(*store.errorMessage()));
        QCoreApplication::exit(1);
    });
    window.show();
    return QApplication::exec();
}
