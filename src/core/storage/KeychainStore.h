#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

#include "core/storage/KeychainBackend.h"

namespace kestrova {

// The application's few small secrets, kept together in one keychain item: a JSON container
// mapping key names to bytes (account "kestrova-secure-container-v1" under `service`).
//
// The container is cached for the life of the process, keyed by (backend, service), so every
// store on one service of one backend sees the same values. One process-wide lock guards the
// cache and every keychain call, making each read-modify-write atomic.
//
// Throws SecureStoreError::keychain(status) for a keychain failure and DecodingError when the
// stored container is not a valid container (nothing overwrites it then).
class KeychainStore {
public:
    // The names below are stored in users' keyrings: they must never change.
    static constexpr const char* containerAccount = "kestrova-secure-container-v1";
    // Before the container existed the master key was an item of its own under this account.
    static constexpr const char* legacyMasterKeyAccount = "vault-master-key-v1";

    KeychainStore(QString service, std::shared_ptr<KeychainBackend> backend);

    std::optional<QByteArray> data(const QString& key);
    void set(const QByteArray& value, const QString& key);
    void remove(const QString& key);  // removing an absent key is not an error

    const QString& service() const { return service_; }

private:
    QString service_;
    std::shared_ptr<KeychainBackend> backend_;
};

}  // namespace kestrova
