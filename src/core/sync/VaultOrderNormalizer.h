#pragma once

#include <QUuid>

#include <vector>

namespace kestrova {

// Turns the local arrangement into an order the service accepts.
namespace VaultOrderNormalizer {

// Every distinct id of `activeRemoteOrder` exactly once: first those `localOrder` places, in its
// order (a repeated id keeps its first place), then the rest in the service's order. Ids the
// service does not list are dropped.
std::vector<QUuid> normalize(const std::vector<QUuid>& localOrder,
                             const std::vector<QUuid>& activeRemoteOrder);

}  // namespace VaultOrderNormalizer
}  // namespace kestrova
