/*
 * Checks that SystemClock resumes a sleep on the main thread, where the caller awaited it, and
 * that now() returns UTC.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "app/platform/SystemClock.h"
#include "support/AwaitTask.h"

namespace kestrova {
namespace {

QCoro::Task<bool> wakesOnMainThread(SystemClock& clock) {
    // One millisecond is enough to make the wait pass through the timer.
    auto wait = clock.sleep(std::chrono::milliseconds(1));
    co_await std::move(wait);
    co_return QThread::currentThread() == qApp->thread();
}

TEST(SystemClockTest, AWaitEndsOnTheCallersThreadAndNowIsUTC) {
    SystemClock clock;
    EXPECT_TRUE(test::await(wakesOnMainThread(clock)));
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}

}  // namespace
}  // namespace kestrova
