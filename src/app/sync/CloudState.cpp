/*
 * Implements CloudState's setters through one helper that compares, stores and emits only on a
 * real change. The waiting-for-server state is a count of calls rather than a flag, and errors are
 * turned into text before being handed on through errorReported.
 */
#include "CloudState.h"

#include "app/ErrorText.h"

namespace kestrova {
namespace {

// T needs operator==, because an equal value returns before the store and no signal fires; the
// signal is emitted through a pointer to the member signal, so one helper serves every property.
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
void CloudState::setOffline(bool offline, std::optional<QString> problem) {
    // Back online drops any reason, so connectionProblem is never left set while isOffline is
    // false; the reason is stored first, so a listener of isOfflineChanged already reads the new
    // one.
    if (!offline) problem.reset();
    assign(this, connectionProblem_, std::move(problem), &CloudState::connectionProblemChanged);
    assign(this, isOffline_, offline, &CloudState::isOfflineChanged);
}
void CloudState::setNeedsEmailVerification(bool needed) {
    assign(this, needsEmailVerification_, needed, &CloudState::needsEmailVerificationChanged);
}
void CloudState::setSessionEndedReason(std::optional<QString> reason) {
    assign(this, sessionEndedReason_, std::move(reason), &CloudState::sessionEndedReasonChanged);
}

void CloudState::beginWaitingForServer() {
    // Only the edges signal: two calls beginning move the count 0→1 (emits) and 1→2 (silent), and
    // ending moves it 2→1 (silent) and 1→0 (emits).
    if (++waitingCalls_ == 1) emit isWaitingForServerChanged();
}
void CloudState::endWaitingForServer() {
    // An end with no matching begin leaves the count at zero instead of going negative.
    if (waitingCalls_ > 0 && --waitingCalls_ == 0) emit isWaitingForServerChanged();
}

void CloudState::reportError(const std::exception& error) {
    emit errorReported(errorText(error));
}

void CloudState::reportMessage(const QString& text) {
    emit errorReported(text);
}

}  // namespace kestrova
