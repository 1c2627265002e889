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

}  // namespace
}  // namespace kestrova
