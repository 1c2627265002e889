#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "core/storage/KeychainBackend.h"

namespace kestrova {

// The user's keychain through the Secret Service (libsecret; any provider serves): one item per
// (service, account) with the schema attributes "service" and "account", created in the default
// collection.
//
// Answers:
//   item found / updated / added                        → success
//   no item with these attributes                        → itemNotFound
//   add of an item that already exists                   → duplicateItem
//   default collection still locked after its prompt was
//   dismissed or timed out, or the prompt already failed
//   once in this process                                 → locked
//   no session bus, nobody provides the Secret Service,
//   or there is no default collection                    → unavailable
//   any other failure, a call that did not answer in
//   time included                                        → failed
// A failure carries libsecret's message as its detail when there is one.
//
// Every call is bounded: `callTimeout` for ordinary calls, `promptTimeout` for the unlock
// prompt. The user is asked to unlock at most once per backend; the application uses one
// backend per process (secretServiceKeychain()).
class SecretServiceKeychain : public KeychainBackend {
public:
    explicit SecretServiceKeychain(
        std::chrono::milliseconds callTimeout = std::chrono::seconds(10),
        std::chrono::milliseconds promptTimeout = std::chrono::minutes(2));
    ~SecretServiceKeychain() override;

    KeychainResult find(const QString& service, const QString& account,
                        std::optional<QByteArray>& data) override;
    KeychainResult update(const QString& service, const QString& account,
                          const QByteArray& data) override;
    KeychainResult add(const QString& service, const QString& account,
                       const QByteArray& data) override;

private:
    struct Session;
    KeychainResult open(Session& session);

    std::chrono::milliseconds callTimeout_;
    std::chrono::milliseconds promptTimeout_;
    std::mutex mutex_;
    bool promptedOnce_ = false;
};

// The real keychain backend, one per process.
std::shared_ptr<KeychainBackend> secretServiceKeychain();

}  // namespace kestrova
