#pragma once

#include <QtGlobal>

namespace kestrova::server {

// The account rules an operator may tune. The defaults suit a small deployment.
struct AccountsSettings {
    qint64 accessTokenLifetimeSeconds = 15 * 60;
    qint64 refreshTokenLifetimeSeconds = 60LL * 24 * 3600;
    qint64 codeLifetimeSeconds = 10 * 60;
    int codeTries = 5;
    int minimumPasswordLength = 8;
    // Sign-in attempts and code requests, each counted per client address and per account over
    // a sliding window; beyond either limit the service answers 429.
    int attemptsPerAddress = 30;
    int attemptsPerAccount = 10;
    qint64 attemptWindowSeconds = 15 * 60;
    // Argon2id cost; memory in KiB.
    quint32 argon2TimeCost = 3;
    quint32 argon2MemoryKiB = 64 * 1024;
    quint32 argon2Parallelism = 1;
};

}  // namespace kestrova::server
