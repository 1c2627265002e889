#pragma once

// A small keychain setup shared by the storage tests.

#include <memory>

#include "core/storage/KeychainStore.h"
#include "support/MemoryKeychain.h"

namespace kestrova::test {

// A fresh memory keychain and a container store on it.
struct MemoryKeychainSetup {
    std::shared_ptr<MemoryKeychain> backend = std::make_shared<MemoryKeychain>();
    std::shared_ptr<KeychainStore> keychain =
        std::make_shared<KeychainStore>(QStringLiteral("org.kestrova.tests"), backend);
};

}  // namespace kestrova::test
