/*
 * Converts sync statuses to and from their case names and tells which statuses the next
 * synchronisation uploads. Parsing walks a list of all six statuses and compares each name, so a
 * new status needs both the switch and that list.
 */
#include "SyncStatus.h"

#include <array>

namespace kestrova {

namespace {
// Same order as the enum; the names are distinct, so at most one matches.
constexpr std::array<SyncStatus, 6> allStatuses{
    SyncStatus::localOnly,     SyncStatus::pendingCreate, SyncStatus::pendingUpdate,
    SyncStatus::pendingDelete, SyncStatus::synced,        SyncStatus::conflict};
}

QString nameOf(SyncStatus status) {
    switch (status) {
        case SyncStatus::localOnly:
            return QStringLiteral("localOnly");
        case SyncStatus::pendingCreate:
            return QStringLiteral("pendingCreate");
        case SyncStatus::pendingUpdate:
            return QStringLiteral("pendingUpdate");
        case SyncStatus::pendingDelete:
            return QStringLiteral("pendingDelete");
        case SyncStatus::synced:
            return QStringLiteral("synced");
        case SyncStatus::conflict:
            return QStringLiteral("conflict");
    }
    return {};
}

std::optional<SyncStatus> syncStatusNamed(const QString& text) {
    for (SyncStatus status : allStatuses) {
        if (text == nameOf(status)) return status;
    }
    return std::nullopt;
}

// localOnly counts, so an account never sent is uploaded as well; pendingDelete, synced and
// conflict give false.
bool awaitsUpload(SyncStatus status) {
    return status == SyncStatus::localOnly || status == SyncStatus::pendingCreate ||
           status == SyncStatus::pendingUpdate;
}

}  // namespace kestrova
