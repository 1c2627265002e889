#include <gtest/gtest.h>

#include <QApplication>

#include "shell/MainWindow.h"
#include "theme/KestrovaTheme.h"

namespace kestrova {
namespace {

TEST(MainWindowTest, OpensTitledKestrovaOnTheDarkBackground) {
    KestrovaTheme::apply(*qApp);
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova"));
    EXPECT_GE(window.minimumWidth(), 760);
    EXPECT_GE(window.minimumHeight(), 520);
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), KestrovaTheme::background);
}

}  // namespace
}  // namespace kestrova
