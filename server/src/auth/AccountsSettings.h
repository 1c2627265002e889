#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kestrova::server {

// The account rules an operator may tune. The defaults suit a small deployment.
struct AccountsSettings {
    qint64 accessTokenLifetimeSeconds = 15 * 60;
    qint64 refreshTokenLifetimeSeconds = 60LL * 24 * 3600;
    qint64 codeLifetimeSeconds = 10 * 60;
    int codeTries = 5;
    int minimumPasswordLength = 8;
    // Over a sliding window: sign-in attempts and code requests per client address and per
    // account from one client address, and failures (a wrong password or code) per account from
    // every address together. An address alone cannot lock the owner out of the account; many
    // addresses guessing one account's password or code are stopped together. Beyond any limit
    // the service answers 429.
    int attemptsPerAddress = 30;
    int attemptsPerAccount = 10;  // from one client address
    int failuresPerAccount = 100;
    qint64 attemptWindowSeconds = 15 * 60;
    // Argon2id cost; memory in KiB.
    quint32 argon2TimeCost = 3;
    quint32 argon2MemoryKiB = 64 * 1024;
    quint32 argon2Parallelism = 1;
    // Hashes run at once: as many as fit this memory, at least one. Others wait up to
    // argon2WaitMs for their turn and are then answered 503.
    quint32 argon2MemoryBudgetKiB = 256 * 1024;
    int argon2WaitMs = 5000;
    // A refresh token just rotated away answers the same new pair this long (a retry whose
    // answer was lost, or refreshes racing); presented later it ends its session.
    qint64 refreshGraceSeconds = 60;
    // 32 bytes: the key of the HMAC-SHA256 that e-mail codes are stored as.
    QByteArray codeKey;
};

}  // namespace kestrova::server
