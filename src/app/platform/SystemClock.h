#pragma once

#include "app/platform/Clock.h"

namespace kestrova {

// The system's clock: UTC wall time, and precise single-shot timers on the caller's event loop.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
};

}  // namespace kestrova
