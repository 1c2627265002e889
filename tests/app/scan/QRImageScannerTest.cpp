/*
 * Checks QRImageScanner on files and on images in memory. readAll returns the decoded texts of
 * every picture in order, each once; scan returns the first otpauth link and otherwise throws
 * QRScanError, ImageReadError or FileError depending on where reading stopped. Hard inputs are
 * covered: rotated, small, shrunk, padded, transparent and huge pictures. The last test checks
 * that QRDecoderModule::load turns a missing or foreign module into an error the user can be
 * shown.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTransform>

#include "app/scan/ImageLoader.h"
#include "app/scan/QRDecoderModule.h"
#include "app/scan/QRImageScanner.h"
#include "app/scan/ScanErrors.h"
#include "core/errors/FileError.h"
#include "support/AwaitTask.h"
#include "support/QRPictures.h"

namespace kestrova {
namespace {

const QString webLink = QStringLiteral("https://example.com/welcome");

class QRImageScannerTest : public ::testing::Test {
protected:
    QString saved(const QImage& image, const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Writes bytes as they are, so broken or disguised files can be made; the QFile destructor
    // closes the file before it is scanned.
    QString written(const QByteArray& bytes, const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString scan(const QString& path) { return test::await(scanner.scan(path)); }

    QTemporaryDir folder;
    QRImageScanner scanner;
};

TEST_F(QRImageScannerTest, FindsTheFirstOTPAuthLinkInTheDetectorsOrder) {
    const QImage web = test::qrCode(webLink);
    const QImage totp = test::qrCode(test::totpLink);
    // The web link reads first (top row first), the otpauth link below it is the one returned.
    const QImage both =
        test::pictureWith(QSize(totp.width() + 40, web.height() + totp.height() + 60),
                          {{web, QPoint(20, 10)}, {totp, QPoint(20, web.height() + 40)}});
    // readAll keeps every code, web link first, while scan picks only the otpauth link.
    EXPECT_EQ(test::await(scanner.readAll({both})), (QStringList{webLink, test::totpLink}));
    EXPECT_EQ(scan(saved(both, "both.png")), test::totpLink);

    // A scheme and type in capitals are still a link; the payload comes back unchanged.
    const QString upper =
        QStringLiteral("OTPAUTH://TOTP/Example:bob?secret=JBFHX9CSUMMI2IFV&issuer=Example");
    // A JPEG's lossy compression must not stop the read, and the scheme is matched without regard
    // to case.
    EXPECT_EQ(scan(saved(test::qrCode(upper), "upper.jpg")), upper);
}

TEST_F(QRImageScannerTest, ReadsCodesTurnedShrunkOddSizedOrOnATransparentBackground) {
    // Eight pixels a module, leaving room for rotation and shrinking.
    const QImage code = test::qrCode(test::totpLink, 8);
    QImage rotated(code.size() * 2, QImage::Format_RGB32);
    rotated.fill(Qt::white);
    {
        QPainter painter(&rotated);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The code is rotated 30 degrees about the centre of a canvas twice its size, so its
        // corners stay inside the picture.
        painter.translate(rotated.width() / 2.0, rotated.height() / 2.0);
        painter.rotate(30);
        painter.drawImage(QPoint(-code.width() / 2, -code.height() / 2), code);
    }
    QImage transparent(code.size(), QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    {
        QPainter painter(&transparent);
        // Only the dark modules are copied, so the light ones stay fully transparent.
        for (int y = 0; y < code.height(); ++y) {
            for (int x = 0; x < code.width(); ++x) {
                if (code.pixelColor(x, y) == Qt::black) painter.fillRect(x, y, 1, 1, Qt::black);
            }
        }
    }
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"rotated.png", rotated},
        // Two pixels a module, as in a small screenshot.
        {"small.png", test::qrCode(test::totpLink, 2)},
        {"shrunk.png", code.scaled(code.size() / 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)},
        // An odd width pads every row: the stride must be honoured.
        {"odd.png",
         test::pictureWith(QSize(code.width() + 37, code.height() + 11), {{code, QPoint(13, 5)}})},
        {"transparent.png", transparent},
    };
    for (const auto& c : cases) EXPECT_EQ(scan(saved(c.image, c.name)), test::totpLink) << c.name;
}

TEST_F(QRImageScannerTest, AHugePictureIsScaledDownBeforeDecodingAndStillReads) {
    // At forty pixels a module the code still reads once the picture has been brought down to
    // ImageLoader::maximumSide.
    const QImage code = test::qrCode(test::totpLink, 40);
    const QImage huge = test::pictureWith(QSize(6000, 3500), {{code, QPoint(2500, 800)}});
    const QString path = saved(huge, "huge.png");
    const QImage loaded = ImageLoader::load(path);
    EXPECT_LE(std::max(loaded.width(), loaded.height()), ImageLoader::maximumSide);
    EXPECT_EQ(scan(path), test::totpLink);
}

TEST_F(QRImageScannerTest, PicturesWithoutAnOTPAuthCodeAreNotFound) {
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A code that is not an otpauth link and a picture with no code at all give the same notFound
    // message.
    for (const QString& path :
         {saved(test::qrCode(webLink), "web.png"), saved(blank, "blank.png")}) {
        try {
            scan(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const QRScanError& error) {
            EXPECT_EQ(error.description(),
                      QStringLiteral("На изображении не найден QR-код с TOTP."));
        }
    }
    // An image in memory takes the same way.
    EXPECT_THROW(test::await(scanner.scan(blank)), QRScanError);
    EXPECT_EQ(test::await(scanner.scan(test::qrCode(test::totpLink))), test::totpLink);
}

TEST_F(QRImageScannerTest, FilesThatAreNoReadablePictureSayWhy) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        test::qrCode(test::totpLink).save(&buffer, "PNG");
    }
    const struct {
        const char* name;
        QByteArray bytes;
        ImageReadError::Code code;
    } cases[] = {
        {"notes.txt", "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV",
         ImageReadError::Code::unsupportedFormat},
        {"cut.png", png.left(png.size() / 2), ImageReadError::Code::unreadable},
        // A header announcing 20000 × 20000 pixels is refused before anything is decoded.
        {"giant.pgm", "P5\n20000 20000\n255\n", ImageReadError::Code::tooLarge},
    };
    for (const auto& c : cases) {
        try {
            scan(written(c.bytes, c.name));
            ADD_FAILURE() << c.name;
        } catch (const ImageReadError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
            EXPECT_FALSE(error.description().isEmpty());
        }
    }
    // A file that does not exist is a FileError, not an image error.
    EXPECT_THROW(scan(folder.filePath(QStringLiteral("missing.png"))), FileError);
}

TEST_F(QRImageScannerTest, ReadingSeveralScreensGivesEveryCodeOnce) {
    const QImage totp = test::qrCode(test::totpLink);
    const QImage web = test::qrCode(webLink);
    const QImage first =
        test::pictureWith(QSize(800, 500), {{totp, QPoint(40, 40)}, {web, QPoint(450, 40)}});
    const QImage second = test::pictureWith(QSize(600, 400), {{totp, QPoint(100, 60)}});
    // The TOTP code appears on both screens but is returned once, in the place where it was first
    // found.
    EXPECT_EQ(test::await(scanner.readAll({first, second})),
              (QStringList{test::totpLink, webLink}));
}

// The scanners reach the decoder through the QR module, which the tests load where the program
// does; a module that is missing or is no QR module is an error the editor can show.
TEST(QRDecoderModuleTest, AMissingOrForeignModuleIsAnErrorToShow) {
    // Both a path that does not exist and a file that is not a library must throw
    // QRDecoderMissingError with the same message.
    QTemporaryDir folder;
    QFile foreign(folder.filePath(QStringLiteral("kestrova-qr.so")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a module");
    foreign.close();
    for (const QString& path :
         {folder.filePath(QStringLiteral("missing.so")), foreign.fileName()}) {
        try {
            QRDecoderModule::load(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const QRDecoderMissingError& error) {
            EXPECT_EQ(error.description(),
                      QStringLiteral("Не удалось загрузить модуль распознавания QR-кодов. "
                                     "Переустановите Kestrova."));
        }
    }
    // A failed load leaves the decoder that is already loaded usable.
    EXPECT_NO_THROW(QRDecoderModule::decoder());
}

}  // namespace
}  // namespace kestrova
