#pragma once

#include <QDateTime>

#include <QCoro/QCoroTask>

#include <chrono>

namespace kestrova {

// The one source of time for the application state: every timestamp it writes and every wait it
// makes. The application runs on SystemClock; tests drive a manual clock.
class Clock {
public:
    virtual ~Clock() = default;

    // The current wall-clock time, in UTC.
    virtual QDateTime now() const = 0;

    // Finishes on the calling (main) thread once `delay` has passed on a monotonic clock. A clock
    // that goes away may cut the wait short: the task then finishes early, never fails.
    // The task does not use the clock object after its first suspension.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay) = 0;
};

}  // namespace kestrova
