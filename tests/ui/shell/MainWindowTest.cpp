#include <gtest/gtest.h>

#include "ui/UiHarness.h"

namespace kestrova {
namespace {

using MainWindowTest = test::WindowHarness;

TEST_F(MainWindowTest, OpensTitledKestrovaOnTheDarkBackground) {
    start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrova"));
    EXPECT_GE(window->minimumWidth(), 760);
    EXPECT_GE(window->minimumHeight(), 520);
    // The sidebar's foot, far from the glow of the top trailing corner.
    const QImage image = window->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 4), KestrovaTheme::background);
}

// Another launch handed over: the window comes back from the taskbar as it was before (maximised
// stays maximised), on top and active.
TEST_F(MainWindowTest, BringForwardRestoresAMinimisedWindowAndActivatesIt) {
    start();
    window->showMaximized();
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());

    window->bringForward();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

// The glow of the top trailing corner tints the corner and halfway along its radius; beyond its
// radius the background is plain.
TEST_F(MainWindowTest, TheGlowTintsTheTopTrailingCornerUpToItsRadius) {
    start();
    const QImage image = content().grab().toImage();
    const int right = image.width() - 1;
    // Along the top edge, above the header's controls.
    for (const int distance : {2, 260}) {
        SCOPED_TRACE(distance);
        EXPECT_GT(image.pixelColor(right - distance, 2).blue(), KestrovaTheme::background.blue());
    }
    EXPECT_EQ(image.pixelColor(right - 530, 2), KestrovaTheme::background);
}

// The window opens as it was closed; a place saved for a screen that is no longer there is brought
// back onto this one.
TEST_F(MainWindowTest, TheWindowOpensWhereAndAsLargeAsItWasClosed) {
    start();
    const QRect screen = window->screen()->availableGeometry();
    window->setGeometry(QRect(screen.topLeft() + QPoint(12, 16), QSize(770, 530)));
    const QRect before = window->geometry();
    window->close();
    ASSERT_FALSE(store->windowGeometry().isEmpty());

    MainWindow again(*store);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), before.size());
    // The place as the platform puts it back, which may count the window's frame once more.
    EXPECT_LE((again.pos() - before.topLeft()).manhattanLength(), 8);
    again.close();

    // The same window, saved while it stood on a monitor far to the right.
    window->show();
    window->move(screen.right() + 2000, screen.bottom() + 2000);
    window->close();
    MainWindow elsewhere(*store);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    EXPECT_TRUE(screen.intersects(elsewhere.geometry()));
    EXPECT_TRUE(screen.contains(elsewhere.geometry().topLeft()));
}

// Another program taking the focus covers the codes but never locks; minimising or hiding the
// window locks when there is a PIN.
TEST_F(MainWindowTest, MinimisingLocksWhileLosingTheFocusOnlyCovers) {
    start();
    ASSERT_TRUE(test::await(store->setPIN(test::storedPIN)));
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(store->privacyCovered());
    EXPECT_FALSE(store->isLocked());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(store->privacyCovered());

    window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->isLocked(); }));
    EXPECT_TRUE(store->privacyCovered());

    window->showNormal();
    ASSERT_TRUE(test::await(store->unlock(test::storedPIN)));
    window->hide();
    ASSERT_TRUE(QTest::qWaitFor([this] { return store->isLocked(); }));
}

}  // namespace
}  // namespace kestrova
