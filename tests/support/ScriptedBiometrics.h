#pragma once

#include <QString>

#include <atomic>
#include <coroutine>
#include <vector>

#include "core/storage/BiometricAuthenticator.h"

namespace kestrova::test {

// A fingerprint reader whose answers the test decides: a match, a declined check (false), or
// a failed one (BiometricError::failed). Every prompt's reason is recorded. While held, prompts
// stay open until release(), so a test can act in between.
class ScriptedBiometrics : public BiometricAuthenticator {
public:
    enum class Answer { match, decline, fail };

    bool isAvailable() override { return available_; }  // called on the lock manager's thread
    QCoro::Task<bool> authenticate(QString reason) override;
    // Ends every open prompt with BiometricError::fallback, as the reader's "use the PIN" does.
    void cancel() override;

    void setAvailable(bool available) { available_ = available; }
    void answerWith(Answer answer) { answer_ = answer; }
    void hold() { holding_ = true; }
    // Answers every open prompt, in the order they opened.
    void release();

    const std::vector<QString>& reasons() const { return reasons_; }
    int prompts() const { return static_cast<int>(reasons_.size()); }

private:
    struct Held;

    std::atomic<bool> available_ = true;
    Answer answer_ = Answer::match;
    bool holding_ = false;
    bool cancelling_ = false;
    std::vector<QString> reasons_;
    std::vector<std::coroutine_handle<>> open_;
};

}  // namespace kestrova::test
