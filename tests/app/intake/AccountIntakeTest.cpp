/*
 * Checks how AccountIntake turns a typed setup key, an image file, a picture or the grabbed
 * screens into OTPAccount values, and how each refusal reaches the user. Refusals are compared by
 * the description of the thrown LocalizedError, as `refusal` captures it, so the tests pin the
 * shown message and not only the exception type. The picture tests share a fixture: a temporary
 * folder for saved images and an intake whose screen grabber is replaced by a coroutine that hands
 * back prepared pictures. test::await drives every task to its end.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <vector>

#include "app/intake/AccountIntake.h"
#include "app/intake/IntakeErrors.h"
#include "app/scan/ScanErrors.h"
#include "core/otp/OTPErrors.h"
#include "support/AwaitTask.h"
#include "support/QRPictures.h"

namespace kestrova {
namespace {

// Not an otpauth link, so scanning must pass over it.
const QString webLink = QStringLiteral("https://example.com/welcome");
// A HOTP link that, judging by the tests below, makes no account: its refusal from fromLink is the
// reference message.
const QString hotpLink =
    QStringLiteral("otpauth://hotp/Counter:bob?secret=JBFHX9CSUMMI2IFV&counter=1");

// The issuer goes into both the label prefix and the issuer parameter through %1, so
// otherLink("Second") yields an account whose issuer is "Second".
QString otherLink(const char* issuer) {
    return QStringLiteral("otpauth://totp/%1:sam?secret=GEZDGNBVGY3TQOJQ&issuer=%1")
        .arg(QLatin1String(issuer));
}

// The description of what `run` throws; empty when it throws nothing.
QString refusal(const std::function<void()>& run) {
    // Only LocalizedError is caught; any other exception escapes and fails the test.
    try {
        run();
    } catch (const LocalizedError& error) {
        return error.description();
    }
    return {};
}

// Spaces and dashes are dropped and letters raised: " jbsw-y3dp ehpk 3pxp " becomes
// "JBFHX9CSUMMI2IFV". The account has no issuer and a locally held secret.
TEST(AccountIntakeTest, ATypedKeyIsNormalisedAndNamedNewCodeUntilTheUserNamesIt) {
    const std::optional<OTPAccount> account =
        AccountIntake::fromSetupKey(QStringLiteral(" jbsw-y3dp ehpk 3pxp "));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->secretBase32, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(account->label, QStringLiteral("Новый код"));
    EXPECT_FALSE(account->issuer);
    EXPECT_TRUE(account->localSecretAvailable);

    // Input made only of separators counts as no key: hasSetupKey is false and fromSetupKey
    // returns an empty optional instead of throwing.
    EXPECT_FALSE(AccountIntake::hasSetupKey(QStringLiteral(" - ")));
    EXPECT_FALSE(AccountIntake::fromSetupKey(QStringLiteral(" - ")));
    // A character outside the Base32 alphabet throws, and the error names it ("1" here).
    EXPECT_EQ(refusal([] { AccountIntake::fromSetupKey(QStringLiteral("JBSW1Y3DP")); }),
              Base32Error::invalidCharacter(QStringLiteral("1")).description());
}

TEST(AccountIntakeTest, NamesNeedALabelAndAKeyThatDecodes) {
    OTPAccount draft = *AccountIntake::fromSetupKey(QStringLiteral("JBFHX9CSUMMI2IFV"));
    // A fresh draft from a valid key passes as it is.
    EXPECT_TRUE(refusal([&] { AccountIntake::checkNames(draft); }).isEmpty());
    // A label of only spaces counts as missing.
    draft.label = QStringLiteral("  ");
    EXPECT_EQ(refusal([&] { AccountIntake::checkNames(draft); }),
              QStringLiteral("Укажите аккаунт или email."));
    draft.label = QStringLiteral("me");
    draft.secretBase32 = QStringLiteral("JBSW!");
    // The wording here comes from the secret's decoding, so only its presence is checked.
    EXPECT_FALSE(refusal([&] { AccountIntake::checkNames(draft); }).isEmpty());
}

// Only the names are the user's: the rest is what the list holds now.
TEST(AccountIntakeTest, NamesLandOnTheAccountAsTheListHoldsIt) {
    OTPAccount stored = *AccountIntake::fromSetupKey(QStringLiteral("JBFHX9CSUMMI2IFV"));
    OTPAccount draft = stored;
    draft.issuer = QStringLiteral("Named");
    draft.label = QStringLiteral("me@example.org");
    stored.remoteID = QUuid::createUuid();
    stored.version = 3;

    // named takes issuer and label from the draft and the other fields, here remoteID and version,
    // from the stored entry.
    const OTPAccount named = AccountIntake::named({stored}, draft);
    EXPECT_EQ(named.issuer, draft.issuer);
    EXPECT_EQ(named.label, draft.label);
    EXPECT_EQ(named.remoteID, stored.remoteID);
    EXPECT_EQ(named.version, 3);
    // With nothing stored, the draft comes back unchanged.
    EXPECT_EQ(AccountIntake::named({}, draft), draft);
}

class AccountIntakePicturesTest : public ::testing::Test {
protected:
    QString saved(const QImage& image, const char* name) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // The lambda captures the pictures by value, so every call of the grabber returns its own
    // copy.
    void screens(std::vector<QImage> pictures) {
        intake.setScreenGrabber(
            [pictures]() -> QCoro::Task<std::vector<QImage>> { return ready(pictures); });
    }
    // Takes the vector by value so that it lives in the coroutine frame until co_return.
    static QCoro::Task<std::vector<QImage>> ready(std::vector<QImage> pictures) {
        co_return pictures;
    }
    QString screensRefusal() {
        return refusal([this] { test::await(intake.fromScreens()); });
    }

    QTemporaryDir folder;
    AccountIntake intake;
};

TEST_F(AccountIntakePicturesTest, AFileOrAPictureGivesTheAccountOfItsFirstLink) {
    // The web code sits above the TOTP code and reads first, yet the account comes from the TOTP
    // link.
    const QImage both = test::pictureWith(
        QSize(420, 700),
        {{test::qrCode(webLink), QPoint(20, 10)}, {test::qrCode(test::totpLink), QPoint(20, 360)}});
    EXPECT_EQ(test::await(intake.fromImageFile(saved(both, "both.png"))).issuer,
              QStringLiteral("Example"));
    EXPECT_EQ(test::await(intake.fromPicture(both)).label, QStringLiteral("alice@example.com"));

    // A picture whose only code is a web link gives the notFound scan error.
    EXPECT_EQ(refusal([&] { test::await(intake.fromPicture(test::qrCode(webLink))); }),
              QRScanError(QRScanError::Code::notFound).description());
    // The link's own fault is named, not a missing code.
    EXPECT_EQ(refusal([&] { test::await(intake.fromPicture(test::qrCode(hotpLink))); }),
              refusal([] { AccountIntake::fromLink(hotpLink); }));
}

TEST_F(AccountIntakePicturesTest, TheScreensGiveEveryAccountOrSayWhyNone) {
    // Codes are stacked 340 pixels apart from y = 10; for two links the picture is 420 × 710 (10 +
    // 680 + 20).
    const auto onScreen = [](const std::vector<QString>& links) {
        std::vector<std::pair<QImage, QPoint>> codes;
        int top = 10;
        for (const QString& link : links) {
            codes.push_back({test::qrCode(link), QPoint(20, top)});
            top += 340;
        }
        return test::pictureWith(QSize(420, top + 20), codes);
    };

    // An empty grab is taken as a failed screenshot, which is a different message from finding no
    // code.
    screens({});
    EXPECT_EQ(screensRefusal(), QStringLiteral("Не удалось сделать снимок экрана."));
    screens({onScreen({webLink})});
    EXPECT_EQ(screensRefusal(), QStringLiteral("На экране не найден QR-код с TOTP."));
    screens({onScreen({hotpLink})});
    // As with a single picture, a lone link that fails is reported with its own error.
    EXPECT_EQ(screensRefusal(), refusal([] { AccountIntake::fromLink(hotpLink); }));

    // Across screens, in order; a link that makes no account is left out.
    screens({onScreen({test::totpLink, hotpLink}), onScreen({otherLink("Second")})});
    const std::vector<OTPAccount> found = test::await(intake.fromScreens());
    // The HOTP link is dropped, and the order follows screen order and then position on the
    // screen.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].issuer, QStringLiteral("Example"));
    EXPECT_EQ(found[1].issuer, QStringLiteral("Second"));
}

}  // namespace
}  // namespace kestrova
