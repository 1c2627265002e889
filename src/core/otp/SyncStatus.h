#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// Pending synchronisation work for one account; its text form is the case name.
enum class SyncStatus { localOnly, pendingCreate, pendingUpdate, pendingDelete, synced, conflict };

QString nameOf(SyncStatus status);
// Exact and case-sensitive: only the six case names are accepted.
std::optional<SyncStatus> syncStatusNamed(const QString& text);

// A live account in this state holds a change the service does not have yet, which the next
// synchronisation sends (a conflict waits for the user instead).
bool awaitsUpload(SyncStatus status);

}  // namespace kestrova
