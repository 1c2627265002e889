#pragma once

#include <condition_variable>
#include <mutex>

namespace kestrova::server {

// Bounds how many password hashes run at once. Each Argon2 hash takes the configured memory for
// as long as it runs, so a burst of sign-ins (of addresses that exist or not) would otherwise
// take as much memory as it has requests. A caller waits a bounded time for a slot and is
// refused with 503 after it: the client retries later.
class HashingGate {
public:
    HashingGate(int capacity, int waitMs);

    // A slot held until the object goes.
    class Slot {
    public:
        explicit Slot(HashingGate& gate) : gate_(&gate) {}
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        HashingGate* gate_;
    };

    // Takes a slot, waiting for one up to the wait time; throws HttpFailure 503 after it.
    [[nodiscard]] Slot enter();

    int capacity() const { return capacity_; }
    // The most slots taken at once so far.
    int peak() const;

private:
    void leave();

    const int capacity_;
    const int waitMs_;
    mutable std::mutex mutex_;
    std::condition_variable free_;
    int taken_ = 0;
    int peak_ = 0;
};

}  // namespace kestrova::server
