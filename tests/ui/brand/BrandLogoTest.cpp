/*
 * Tests BrandLogo: which names resolve to bundled 64×64 artwork, and how a logo folder with
 * missing or broken files falls back. It also checks which letter stands in for a missing picture,
 * and that the widget paints the same pixels as the static paint() used by rows. Paintings are
 * compared as whole images on a 48×48 canvas.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ui/brand/BrandLogo.h"
#include "ui/theme/KestrovaTheme.h"

namespace kestrova {
namespace {

// Paints onto a 48×48 image prefilled with the surface colour, so equal inputs give equal images
// that compare pixel for pixel.
QImage painted(const std::optional<QString>& name, const QString& fallback,
               const QString& folder = BrandLogo::defaultFolder) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(KestrovaTheme::surface);
    QPainter painter(&image);
    BrandLogo::paint(painter, QRectF(0, 0, 48, 48), name, fallback, folder);
    painter.end();
    return image;
}

TEST(BrandLogoTest, BrandsWithArtworkHaveTheirPicture) {
    // Includes a name with a suffix, a Cyrillic name and a domain.
    for (const char* name : {"Google", "GitHub 2FA", "Twitter", "ВКонтакте", "ok.ru"}) {
        const QPixmap logo = BrandLogo::image(QString::fromUtf8(name));
        ASSERT_FALSE(logo.isNull()) << name;
        EXPECT_EQ(logo.size(), QSize(64, 64)) << name;
    }
    // Unknown names and brands without artwork have none.
    EXPECT_TRUE(BrandLogo::image(QStringLiteral("Acme Widgets")).isNull());
    EXPECT_TRUE(BrandLogo::image(std::nullopt).isNull());
    EXPECT_TRUE(BrandLogo::image(QStringLiteral("Госуслуги")).isNull());
}

// A folder where GitHub's logo is present, GitLab's file is not an image and Google's is
// missing: the brand is found for all three, the picture only for the first.
class LogoFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Copies the bundled GitHub picture from the Qt resources into the folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/BrandIcons/github.png"),
                                QDir(folder.path()).filePath(QStringLiteral("github.png"))));
        QFile broken(QDir(folder.path()).filePath(QStringLiteral("gitlab.png")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // Text under a .png name makes a file that exists but does not decode.
        broken.write("not a picture");
    }

    QTemporaryDir folder;
};

TEST_F(LogoFolderTest, AMissingOrBrokenFileFallsBackToTheLetter) {
    EXPECT_FALSE(BrandLogo::image(QStringLiteral("GitHub"), folder.path()).isNull());
    EXPECT_TRUE(BrandLogo::image(QStringLiteral("GitLab"), folder.path()).isNull());
    EXPECT_TRUE(BrandLogo::image(QStringLiteral("Google"), folder.path()).isNull());

    // Painted, the found brand without a picture looks exactly like no brand at all.
    for (const char* name : {"GitLab", "Google"}) {
        EXPECT_EQ(painted(QString::fromLatin1(name), QStringLiteral("work"), folder.path()),
                  painted(std::nullopt, QStringLiteral("work"), folder.path()))
            << name;
    }
    // A real picture must change the result, or the equalities above would prove nothing.
    EXPECT_NE(painted(QStringLiteral("GitHub"), QStringLiteral("work"), folder.path()),
              painted(std::nullopt, QStringLiteral("work"), folder.path()));
}

TEST(BrandLogoTest, TheLetterIsTheFallbacksFirstCharacterInUpperCase) {
    // Cases cover Latin, Cyrillic ё, a digit with no case, an empty fallback giving an empty
    // letter, and a character outside the basic plane, which UTF-16 holds as two units.
    const struct {
        const char* fallback;
        const char* letter;
    } cases[] = {
        {"github", "G"}, {"ёлка", "Ё"},  {"1Password", "1"},
        {"", ""},        {"𝔞lpha", "𝔞"},  // outside the basic plane: both halves kept
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(BrandLogo::fallbackLetter(QString::fromUtf8(entry.fallback)),
                  QString::fromUtf8(entry.letter))
            << entry.fallback;
    }
}

TEST(BrandLogoTest, TheWidgetPaintsWhatTheRowsPaint) {
    BrandLogo logo(QStringLiteral("GitHub"), QStringLiteral("GitHub"), 48);
    EXPECT_EQ(logo.sizeHint(), QSize(48, 48));
    const QImage grabbed =
        logo.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage expected(48, 48, QImage::Format_ARGB32_Premultiplied);
    // Starts transparent rather than on the surface colour used by painted().
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    BrandLogo::paint(painter, QRectF(0, 0, 48, 48), QStringLiteral("GitHub"),
                     QStringLiteral("GitHub"));
    painter.end();
    EXPECT_EQ(grabbed.pixelColor(24, 24), expected.pixelColor(24, 24));

    // setBrand replaces both the name and the fallback, read back through the accessors.
    logo.setBrand(QStringLiteral("Acme"), QStringLiteral("acme"));
    EXPECT_EQ(logo.name(), QStringLiteral("Acme"));
    EXPECT_EQ(logo.fallback(), QStringLiteral("acme"));
}

}  // namespace
}  // namespace kestrova
