#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "storage/KeychainBackend.h"

namespace kestrova {

// The user's keychain through the Secret Service (libsecret; any provider serves): one item per
// (service, account) with the schema attributes "service" and "account", created in the default
// collection.
//
// Status mapping:
//   item found / updated / added                        → success (0)
//   no item with these attributes                        → itemNotFound (−25300)
//   add of an item that already exists                   → duplicateItem (−25299)
//   default collection still locked after its prompt was
//   dismissed or timed out, or the prompt already failed
//   once in this process                                 → interactionNotAllowed (−25308)
//   no session bus, nobody provides the Secret Service,
//   or there is no default collection                    → notAvailable (−25291)
//   any other failure, a call that did not answer in
//   time included                                        → internalFailure (−26276)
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

    qint32 find(const QString& service, const QString& account,
                std::optional<QByteArray>& data) override;
    qint32 update(const QString& service, const QString& account, const QByteArray& data) override;
    qint32 add(const QString& service, const QString& account, const QByteArray& data) override;

private:
    struct Session;
    qint32 open(Session& session);

    std::chrono::milliseconds callTimeout_;
    std::chrono::milliseconds promptTimeout_;
    std::mutex mutex_;
    bool promptedOnce_ = false;
};

// The real keychain backend, one per process.
std::shared_ptr<KeychainBackend> secretServiceKeychain();

}  // namespace kestrova
