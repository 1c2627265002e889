#include "KeychainStore.h"

#include <QMap>

#include <map>
#include <mutex>
#include <utility>

#include "core/crypto/ScopedWipe.h"
#include "core/json/Json.h"
#include "core/storage/StorageErrors.h"

namespace kestrova {
namespace {

using Values = QMap<QString, QByteArray>;

// The cache is keyed by the backend's identity. A weak pointer keeps the identity unique even
// after the backend is gone, so a new backend at a reused address never inherits a container.
struct CacheKey {
    std::weak_ptr<KeychainBackend> backend;
    QString service;
};
struct CacheKeyLess {
    bool operator()(const CacheKey& a, const CacheKey& b) const {
        if (a.backend.owner_before(b.backend)) return true;
        if (b.backend.owner_before(a.backend)) return false;
        return a.service < b.service;
    }
};

std::mutex& cacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<CacheKey, Values, CacheKeyLess>& cachedContainers() {
    static std::map<CacheKey, Values, CacheKeyLess> containers;
    return containers;
}

const QString& containerAccount() {
    static const QString account = QString::fromLatin1(KeychainStore::containerAccount);
    return account;
}

// {"values":{name: the Base64 of its bytes, …}}, the names in sorted order.
QByteArray encodeContainer(const Values& values) {
    JsonWriter writer;
    writer.beginObject();
    writer.key("values");
    writer.map(values, &JsonWriter::base64);
    writer.endObject();
    return writer.take();
}

Values decodeContainer(const QByteArray& bytes) {
    return JsonObjectReader(json::parseDocument(bytes), QString()).map("values", &JsonRead::base64);
}

void check(KeychainResult result) {
    if (result.status != KeychainStatus::success) {
        throw SecureStoreError::keychain(std::move(result));
    }
}

// Writes the container: update the item, or add it when there is none yet. Lock held.
void persist(KeychainBackend& backend, const QString& service, const Values& values) {
    QByteArray bytes = encodeContainer(values);
    const crypto::ScopedWipe wipeBytes(bytes);
    KeychainResult updated = backend.update(service, containerAccount(), bytes);
    if (updated == KeychainStatus::itemNotFound) {
        check(backend.add(service, containerAccount(), bytes));
    } else {
        check(std::move(updated));
    }
}

// The first container of a keychain: empty, or holding the master key of the legacy item.
Values startContainer(KeychainBackend& backend, const QString& service) {
    std::optional<QByteArray> legacy;
    KeychainResult status =
        backend.find(service, QString::fromLatin1(KeychainStore::legacyMasterKeyAccount), legacy);
    const bool hasLegacy = legacy.has_value();
    QByteArray legacyBytes = hasLegacy ? std::move(*legacy) : QByteArray();
    legacy.reset();
    const crypto::ScopedWipe wipeLegacy(legacyBytes);
    Values values;
    if (status == KeychainStatus::success && hasLegacy) {
        values.insert(QString::fromLatin1(KeychainStore::legacyMasterKeyAccount), legacyBytes);
    } else if (status.status != KeychainStatus::itemNotFound) {
        throw SecureStoreError::keychain(std::move(status));
    }
    persist(backend, service, values);
    return values;
}

// The container's values, from the cache or the keychain. Lock held.
Values load(const std::shared_ptr<KeychainBackend>& backend, const QString& service) {
    auto& cache = cachedContainers();
    const CacheKey key{backend, service};
    if (const auto cached = cache.find(key); cached != cache.end()) return cached->second;

    std::optional<QByteArray> found;
    KeychainResult status = backend->find(service, containerAccount(), found);
    const bool hasContainer = found.has_value();
    QByteArray bytes = hasContainer ? std::move(*found) : QByteArray();
    found.reset();
    const crypto::ScopedWipe wipeBytes(bytes);
    Values values;
    if (status == KeychainStatus::success && hasContainer) {
        values = decodeContainer(bytes);
    } else if (status == KeychainStatus::itemNotFound) {
        values = startContainer(*backend, service);
    } else {
        throw SecureStoreError::keychain(std::move(status));
    }
    cache[key] = values;
    return values;
}

void store(const std::shared_ptr<KeychainBackend>& backend, const QString& service,
           const Values& values) {
    persist(*backend, service, values);
    cachedContainers()[CacheKey{backend, service}] = values;
}

}  // namespace

KeychainStore::KeychainStore(QString service, std::shared_ptr<KeychainBackend> backend)
    : service_(std::move(service)), backend_(std::move(backend)) {}

std::optional<QByteArray> KeychainStore::data(const QString& key) {
    const std::lock_guard lock(cacheLock());
    const Values values = load(backend_, service_);
    const auto found = values.constFind(key);
    if (found == values.cend()) return std::nullopt;
    return *found;
}

void KeychainStore::set(const QByteArray& value, const QString& key) {
    const std::lock_guard lock(cacheLock());
    Values values = load(backend_, service_);
    // The value replaced: once the cache lets go of it, this is its last holder.
    QByteArray previous = values.value(key);
    const crypto::ScopedWipe wipePrevious(previous);
    values.insert(key, value);
    store(backend_, service_, values);
}

void KeychainStore::remove(const QString& key) {
    const std::lock_guard lock(cacheLock());
    Values values = load(backend_, service_);
    QByteArray previous = values.take(key);
    const crypto::ScopedWipe wipePrevious(previous);
    store(backend_, service_, values);
}

}  // namespace kestrova
