/*
 * Fake fingerprint reader: authenticate() records each reason, parks in open_ while holding_ is
 * set, then answers from answer_. release() resumes every parked prompt to get that answer.
 * cancel() raises cancelling_ only while it resumes them, so each of those prompts throws fallback
 * instead.
 */
#include "ScriptedBiometrics.h"

#include <utility>

#include "core/storage/StorageErrors.h"

namespace kestrova::test {

struct ScriptedBiometrics::Held {
    ScriptedBiometrics* reader;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { reader->open_.push_back(handle); }
    void await_resume() const noexcept {}
};

QCoro::Task<bool> ScriptedBiometrics::authenticate(QString reason) {
    reasons_.push_back(std::move(reason));
    if (holding_) {
        Held held{this};
        co_await held;
        // cancelling_ is true only while cancel() is resuming handles, so a prompt resumed by
        // release() falls through to answer_.
        if (cancelling_) throw BiometricError(BiometricError::Code::fallback);
    }
    switch (answer_) {
        case Answer::match:
            co_return true;
        case Answer::decline:
            co_return false;
        case Answer::fail:
            break;
    }
    throw BiometricError(BiometricError::Code::failed);
}

void ScriptedBiometrics::release() {
    holding_ = false;
    // The list is moved out before resuming, so a prompt opened during the resumes lands in the
    // emptied open_ rather than in the list being walked.
    auto open = std::move(open_);
    open_.clear();
    for (auto handle : open) handle.resume();
}

void ScriptedBiometrics::cancel() {
    cancelling_ = true;
    auto open = std::move(open_);
    open_.clear();
    for (auto handle : open) handle.resume();
    cancelling_ = false;
}

}  // namespace kestrova::test
