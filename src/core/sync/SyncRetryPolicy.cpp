/*
 * Decides which sync failures are tried again and how long to wait before the next try.
 */
#include "SyncRetryPolicy.h"

#include <limits>

#include "core/api/APIErrors.h"

namespace kestrova::SyncRetryPolicy {

bool isRetryable(const std::exception& error) {
    if (dynamic_cast<const TransportError*>(&error)) return true;
    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        // 429 is the only 4xx status retried; above 499 means every 5xx status.
        return api->statusCode() == 429 || api->statusCode() > 499;
    }
    return false;
}

qint64 delayMilliseconds(int afterAttempt) {
    const int attempt = afterAttempt < 0 ? 0 : afterAttempt;
    // A shift by 64 or more is undefined for a 64-bit value.
    if (attempt > 63) return 0;
    constexpr qint64 base = 350;
    // Doubling stops at the largest value rather than wrapping.
    if (base > (std::numeric_limits<qint64>::max() >> attempt)) {
        return std::numeric_limits<qint64>::max();
    }
    return base << attempt;
}

}  // namespace kestrova::SyncRetryPolicy
