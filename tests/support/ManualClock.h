#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <coroutine>
#include <map>
#include <vector>

#include "app/platform/Clock.h"

namespace kestrova::test {

// A clock that moves only when told. Waits end inside advance(), in the order of their ends
// (equal ends in the order they began), each seeing now() at its own end; nothing depends on
// the event loop.
//
// Destroying the clock ends every wait still running, at once: a task that waits on it must
// therefore not touch an object destroyed before the clock.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1750000000,
                                                                         QTimeZone::utc()));
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;

    void advance(std::chrono::milliseconds by);

    // From now on every wait ends at once, moving the clock on by its length (retry back-offs in
    // tests that are about what happens after them); sleeps() lists the waits made so.
    void setSleepsEndAtOnce(bool atOnce) { sleepsEndAtOnce_ = atOnce; }
    const std::vector<std::chrono::milliseconds>& sleeps() const { return sleeps_; }
    // How many waits are running.
    int waiting() const { return static_cast<int>(sleepers_.size()); }

private:
    struct Wait;

    QDateTime start_;
    std::chrono::milliseconds elapsed_{0};
    std::multimap<std::chrono::milliseconds, std::coroutine_handle<>> sleepers_;
    bool sleepsEndAtOnce_ = false;
    std::vector<std::chrono::milliseconds> sleeps_;
};

}  // namespace kestrova::test
