#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "support/SampleAccounts.h"
#include "ui/UiHarness.h"
#include "ui/accounts/AccountListView.h"
#include "ui/guides/GuidesView.h"

namespace kestrova {
namespace {

// The mean and the largest lightness (0–255) of a picture's pixels.
int lightness(const QImage& picture) {
    qint64 sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) sum += picture.pixelColor(x, y).lightness();
    }
    return static_cast<int>(sum / std::max<qint64>(1, qint64(picture.width()) * picture.height()));
}
int brightest(const QImage& picture) {
    int most = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            most = std::max(most, picture.pixelColor(x, y).lightness());
        }
    }
    return most;
}

bool hasColour(const QImage& picture, const QColor& colour) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y).rgb() == colour.rgb()) return true;
        }
    }
    return false;
}

using KestrovaThemeTest = test::WindowHarness;

// Message boxes are drawn like the windows around them: their dark surface, and the theme's own
// warning sign rather than the platform's. The delete confirmation stands over the list, whose
// transparent background must not reach it (it was drawn black).
TEST_F(KestrovaThemeTest, MessageBoxesAreDarkWithTheThemesSign) {
    start(test::sampleAccounts(1));
    store->setErrorMessage(QStringLiteral("Не удалось выполнить операцию."));
    QMessageBox* alert = content().errorAlert();
    ASSERT_NE(alert, nullptr);
    QMessageBox* confirmation = content().accountList()->confirmDelete(0);
    for (QMessageBox* box : {alert, confirmation}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const QImage drawn = box->grab().toImage();
        EXPECT_EQ(drawn.pixelColor(2, 2), KestrovaTheme::surface);
        EXPECT_LT(lightness(drawn), 80);
        EXPECT_TRUE(hasColour(box->iconPixmap().toImage(), KestrovaTheme::warning));
    }
    confirmation->reject();
}

// The guides list, longer than its window, scrolls with a thin dark bar like the rest of the
// theme: no light frame, no step arrows.
TEST_F(KestrovaThemeTest, TheGuidesListScrollsWithADarkBar) {
    start();
    GuidesView guides(*store);
    std::vector<SetupGuide> many;
    for (int i = 0; i < 40; ++i) {
        SetupGuide guide;
        guide.id = QString::number(i);
        guide.title = QStringLiteral("Инструкция %1").arg(i);
        guide.serviceName = QStringLiteral("Сервис %1").arg(i);
        many.push_back(guide);
    }
    guides.resize(600, 400);
    guides.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&guides));
    // Showing fetches the service's own guides; the long list goes in once they are in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guides.guides().empty(); }));
    guides.setGuides(many);
    QScrollBar* const bar =
        guides.findChild<QScrollArea*>(QStringLiteral("guideList"))->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    EXPECT_LE(bar->width(), 12);
    EXPECT_LT(brightest(bar->grab().toImage()), 110);
}

}  // namespace
}  // namespace kestrova
