#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/storage/KeychainBackend.h"

namespace kestrova {

// A keychain held in memory, for tests and benchmarks. Any answer can be injected for any
// operation, and every call is counted, so a test can see whether the keychain was touched.
class MemoryKeychain : public KeychainBackend {
public:
    enum class Operation { find, update, add };

    KeychainResult find(const QString& service, const QString& account,
                        std::optional<QByteArray>& data) override;
    KeychainResult update(const QString& service, const QString& account,
                          const QByteArray& data) override;
    KeychainResult add(const QString& service, const QString& account,
                       const QByteArray& data) override;

    // From now on `operation` answers `failure` without doing anything (until cleared).
    void failWith(Operation operation, KeychainResult failure);
    void clearFailures();
    int callCount(Operation operation) const;

    // Direct access to the stored items, bypassing failures and counters.
    std::optional<QByteArray> item(const QString& service, const QString& account) const;
    void putItem(const QString& service, const QString& account, const QByteArray& data);

private:
    std::optional<KeychainResult> enter(Operation operation);

    mutable std::mutex mutex_;
    std::map<std::pair<QString, QString>, QByteArray> items_;
    std::map<Operation, KeychainResult> failures_;
    std::map<Operation, int> calls_;
};

}  // namespace kestrova
