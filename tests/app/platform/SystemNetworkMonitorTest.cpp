#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "app/platform/SystemNetworkMonitor.h"

namespace kestrova {
namespace {

TEST(SystemNetworkMonitorTest, OnlyNoNetworkOrALocalOneCountsAsOffline) {
    using R = QNetworkInformation::Reachability;
    const std::pair<R, bool> cases[] = {
        {R::Disconnected, false}, {R::Local, false},  {R::Site, true},
        {R::Online, true},        {R::Unknown, true},
    };
    for (const auto& [reachability, usable] : cases) {
        EXPECT_EQ(SystemNetworkMonitor::isUsable(reachability), usable)
            << static_cast<int>(reachability);
    }
}

// Whatever backend this machine has (or none), the first state arrives after start() has
// returned, on the main thread, and only to the first handler.
TEST(SystemNetworkMonitorTest, StartsOnceAndReportsOnTheMainThread) {
    SystemNetworkMonitor monitor;
    int first = 0;
    int second = 0;
    bool onMainThread = true;
    monitor.start([&](bool) {
        ++first;
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    });
    monitor.start([&](bool) { ++second; });
    EXPECT_EQ(first, 0) << "reported from inside start()";

    EXPECT_TRUE(QTest::qWaitFor([&] { return first > 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace kestrova
