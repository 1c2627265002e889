/*
 * A mutex-guarded count of taken slots with a condition variable: enter waits until a slot is free
 * or the wait time ends, and each Slot's destructor hands its slot back through leave, which wakes
 * one waiter.
 */
#include "HashingGate.h"

#include <algorithm>
#include <chrono>

#include "auth/AccountMessages.h"
#include "http/HttpFailure.h"

namespace kestrova::server {

HashingGate::HashingGate(int capacity, int waitMs)
    : capacity_(std::max(1, capacity)), waitMs_(waitMs) {}

HashingGate::Slot::~Slot() {
    gate_->leave();
}

HashingGate::Slot HashingGate::enter() {
    std::unique_lock lock(mutex_);
    // With a predicate, wait_for rechecks taken_ after every wake and answers false only when the
    // time ran out with every slot still taken.
    if (!free_.wait_for(lock, std::chrono::milliseconds(waitMs_),
                        [this] { return taken_ < capacity_; })) {
        throw HttpFailure(503, AccountMessages::busy);
    }
    ++taken_;
    peak_ = std::max(peak_, taken_);
    return Slot(*this);
}

int HashingGate::peak() const {
    const std::lock_guard lock(mutex_);
    return peak_;
}

void HashingGate::leave() {
    {
        const std::lock_guard lock(mutex_);
        --taken_;
    }
    free_.notify_one();
}

}  // namespace kestrova::server
