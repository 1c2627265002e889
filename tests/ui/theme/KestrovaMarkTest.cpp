#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>

#include "ui/theme/KestrovaMark.h"

namespace kestrova {
namespace {

// The installed application icon is a hand-written SVG of the mark the window paints: the two
// must not drift apart. Both are drawn on the same background and compared pixel by pixel;
// anti-aliasing differs a little along the edges, a moved or missing shape differs by far more.
TEST(KestrovaMarkTest, TheApplicationIconDrawsTheMark) {
    constexpr int side = 128;
    KestrovaMark mark(side);
    const QImage painted = mark.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(painted.size(), QSize(side, side));

    QSvgRenderer renderer(
        QStringLiteral(KESTROVA_TEST_SOURCE_DIR "/../resources/desktop/kestrova.svg"));
    ASSERT_TRUE(renderer.isValid());
    QImage icon(side, side, QImage::Format_ARGB32);
    icon.fill(painted.pixelColor(0, 0));  // whatever the widget's corners show
    QPainter painter(&icon);
    renderer.render(&painter);
    painter.end();

    int differing = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QColor a = painted.pixelColor(x, y);
            const QColor b = icon.pixelColor(x, y);
            const int difference =
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                          std::abs(a.blue() - b.blue())});
            if (difference > 64) ++differing;
        }
    }
    EXPECT_LT(differing, side * side / 100) << differing << " pixels differ";
}

}  // namespace
}  // namespace kestrova
