/*
 * Builds the order sent to the service in two passes sharing one seen set: local ids the service
 * lists, then the service's leftovers. For example, local b,x,a,b with remote a,b,c gives b,a,c.
 */
#include "VaultOrderNormalizer.h"

#include <QSet>

namespace kestrova::VaultOrderNormalizer {

std::vector<QUuid> normalize(const std::vector<QUuid>& localOrder,
                             const std::vector<QUuid>& activeRemoteOrder) {
    const QSet<QUuid> active(activeRemoteOrder.begin(), activeRemoteOrder.end());
    QSet<QUuid> seen;
    std::vector<QUuid> result;
    // Each active id lands exactly once, so the distinct count is the final size.
    result.reserve(active.size());
    for (const QUuid& id : localOrder) {
        if (active.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            result.push_back(id);
        }
    }
    for (const QUuid& id : activeRemoteOrder) {
        if (!seen.contains(id)) {
            seen.insert(id);
            result.push_back(id);
        }
    }
    return result;
}

}  // namespace kestrova::VaultOrderNormalizer
