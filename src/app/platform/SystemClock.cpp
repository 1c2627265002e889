#include "SystemClock.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace kestrova {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

QCoro::Task<> SystemClock::sleep(std::chrono::milliseconds delay) {
    // A precise timer: the default coarse one may fire up to 5 % early, and QTimer counts on the
    // monotonic clock, so a change of the wall clock neither shortens nor stretches the wait.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

}  // namespace kestrova
