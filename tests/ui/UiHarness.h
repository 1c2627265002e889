#pragma once

// The real main window over a store on the app tests' fakes (memory keychain, temporary vault,
// manual clock, fake clipboard), started the way the application starts it: shown, which
// bootstraps the store.

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

#include "app/AppStoreHarness.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/InterfaceLocale.h"
#include "ui/shell/MainWindow.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova::test {

class WindowHarness : public ::testing::Test {
protected:
    void start(std::vector<OTPAccount> accounts = {}, bool withPIN = false) {
        InterfaceLocale::apply();
        KestrovaTheme::apply(*qApp);
        if (!accounts.empty()) harness.storeVault(std::move(accounts));
        if (withPIN) harness.storePIN();
        store = makeStore();
        window = std::make_unique<MainWindow>(*store);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return store->hasBootstrapped(); }));
    }

    // A store's writes run on after the operation that started them returns. One more call
    // through the store's own vault queues behind them, so none is left in flight when the store
    // goes.
    void TearDown() override {
        if (storage) test::await(storage->loadAccounts());
    }

    ContentView& content() const { return *window->content(); }
    template <class T>
    T* find(const QString& name) const {
        return window->findChild<T*>(name);
    }
    // The top-level alert with this object name that is up, if any.
    static QMessageBox* openAlert(const QString& name) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->objectName() == name && box->isVisible()) return box;
        }
        return nullptr;
    }

    // StoreHarness::makeStore, keeping the vault store for TearDown.
    std::unique_ptr<AppStore> makeStore() {
        harness.lockManager =
            std::make_shared<LocalLockManager>(harness.keychainStore(), harness.biometrics);
        storage =
            std::make_shared<EncryptedAccountStore>(harness.vaultPath, harness.keychainStore());
        AppServices services;
        services.storage = storage;
        services.lockManager = harness.lockManager;
        services.api = std::make_shared<APIClient>(harness.service.baseURL(), &harness.manager,
                                                   transferTimeout);
        services.preferences = harness.preferences;
        services.clipboard = harness.clipboard;
        services.networkMonitor = harness.network;
        services.clock = harness.clock;
        return std::make_unique<AppStore>(std::move(services));
    }

    StoreHarness harness;
    // How long a request may go without a byte before it counts as timed out.
    std::chrono::milliseconds transferTimeout = std::chrono::seconds(60);
    std::shared_ptr<EncryptedAccountStore> storage;
    std::unique_ptr<AppStore> store;  // outlives the window that shows it
    std::unique_ptr<MainWindow> window;
};

}  // namespace kestrova::test
