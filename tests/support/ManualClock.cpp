/*
 * Parks each waiting coroutine in sleepers_, keyed by the elapsed time it ends at, and advance()
 * resumes them in key order; now() is the start plus elapsed_.
 */
#include "ManualClock.h"

#include <utility>

namespace kestrova::test {

struct ManualClock::Wait {
    ManualClock* clock;
    std::chrono::milliseconds end;

    // A wait whose end is already reached, such as a zero delay, never suspends.
    bool await_ready() const noexcept { return end <= clock->elapsed_; }
    void await_suspend(std::coroutine_handle<> handle) { clock->sleepers_.emplace(end, handle); }
    void await_resume() const noexcept {}
};

ManualClock::ManualClock(QDateTime start) : start_(std::move(start)) {}

ManualClock::~ManualClock() {
    auto sleepers = std::move(sleepers_);
    sleepers_.clear();
    for (auto& [end, handle] : sleepers) handle.resume();
}

QDateTime ManualClock::now() const {
    return start_.addMSecs(elapsed_.count());
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds delay) {
    if (sleepsEndAtOnce_) {
        sleeps_.push_back(delay);
        advance(delay);
        co_return;
    }
    Wait wait{this, elapsed_ + delay};
    co_await wait;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const auto target = elapsed_ + by;
    while (!sleepers_.empty() && sleepers_.begin()->first <= target) {
        const auto first = sleepers_.begin();
        const auto handle = first->second;
        // Time steps to each wait's end before resuming it, so the task sees now() at that end; a
        // wait added while resuming is also handled if it ends by target.
        if (first->first > elapsed_) elapsed_ = first->first;
        sleepers_.erase(first);
        handle.resume();
    }
    elapsed_ = target;
}

}  // namespace kestrova::test
