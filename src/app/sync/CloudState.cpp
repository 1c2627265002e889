#include "CloudState.h"

#include "ErrorText.h"

namespace kestrova {
namespace {

template <class T, class Signal>
void assign(CloudState* state, T& field, T value, Signal changed) {
    if (field == value) return;
    field = std::move(value);
    emit(state->*changed)();
}

}  // namespace

void CloudState::setSession(std::optional<AuthSession> session) {
    assign(this, session_, std::move(session), &CloudState::sessionChanged);
}
void CloudState::setAccountProfile(std::optional<AccountProfile> profile) {
    assign(this, accountProfile_, std::move(profile), &CloudState::accountProfileChanged);
}
void CloudState::setLastSyncAt(std::optional<QDateTime> at) {
    assign(this, lastSyncAt_, std::move(at), &CloudState::lastSyncAtChanged);
}
void CloudState::setSyncing(bool syncing) {
    assign(this, isSyncing_, syncing, &CloudState::isSyncingChanged);
}
void CloudState::setOffline(bool offline) {
    assign(this, isOffline_, offline, &CloudState::isOfflineChanged);
}

void CloudState::reportError(const std::exception& error) {
    emit errorReported(errorText(error));
}

void CloudState::reportMessage(const QString& text) {
    emit errorReported(text);
}

}  // namespace kestrova
