/*
 * Checks PortalScreenshot::grab against a fake screenshot portal on the test run's session bus,
 * with a five-second limit. The fake answers each request with its picture, written as a file in
 * the temporary folder, or with the response code it is given.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "app/scan/PortalScreenshot.h"
#include "app/scan/QRDecoder.h"
#include "app/scan/QRDecoderModule.h"
#include "support/AwaitTask.h"
#include "support/FakeScreenshotPortal.h"
#include "support/QRPictures.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Runs on the private session bus of the test run; skipped without one.
class PortalScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        portal = std::make_unique<test::FakeScreenshotPortal>(QDBusConnection::sessionBus(),
                                                              folder.path());
        // Without a bus the fake cannot serve, so the test is skipped instead of failing.
        if (!portal->isServing()) GTEST_SKIP() << "no session bus of our own";
        portal->picture =
            test::pictureWith(QSize(1200, 800), {{test::qrCode(test::totpLink), QPoint(700, 300)}});
    }
    std::vector<QImage> grab() {
        return test::await(PortalScreenshot::grab(QDBusConnection::sessionBus(), 5s));
    }

    QTemporaryDir folder;
    std::unique_ptr<test::FakeScreenshotPortal> portal;
};

TEST_F(PortalScreenshotTest, ThePortalsPictureIsReadAndItsFileRemoved) {
    const std::vector<QImage> pictures = grab();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(QRDecoderModule::decoder().read(pictures[0]), QStringList{test::totpLink});
    // The request must not be interactive, and the file the portal wrote is deleted once it has
    // been read.
    EXPECT_EQ(portal->lastOptions.value(QStringLiteral("interactive")), QVariant(false));
    EXPECT_FALSE(QFile::exists(portal->lastFile));
}

TEST_F(PortalScreenshotTest, ARefusalGivesNoPicture) {
    // A nonzero response is a refusal: grab returns no pictures rather than throwing.
    portal->response = 1;
    EXPECT_TRUE(grab().empty());
}

}  // namespace
}  // namespace kestrova
