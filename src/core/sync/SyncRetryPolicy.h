#pragma once

#include <QtGlobal>

#include <exception>

namespace kestrova {

// When a failed call to the sync service is tried again, and after how long.
namespace SyncRetryPolicy {

// Tries of one operation in all.
inline constexpr int maximumAttempts = 3;

// Transient failures: no HTTP answer, 429, and 500 and above. Everything else (other statuses,
// 401 and 409 among them, decoding, storage) is final.
bool isRetryable(const std::exception& error);

// 350 ms doubled per attempt: 350, 700, 1400 … A negative attempt counts as 0; past 63 the
// result is 0.
qint64 delayMilliseconds(int afterAttempt);

}  // namespace SyncRetryPolicy
}  // namespace kestrova
