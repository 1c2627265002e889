/*
 * Tests LocalLockManager, which keeps a PIN credential in the in-memory keychain and hands
 * fingerprint checks to a BiometricAuthenticator. The PIN cases cover which PINs are accepted and
 * the credential's form: JSON with a salt and a PBKDF2-HMAC-SHA256 hash, checked against OpenSSL.
 * They also show that without a PIN any input verifies and that a malformed credential throws a
 * DecodingError. The biometric cases use a strict gmock fake and the real fprintd reader, which is
 * expected to be unavailable here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include "core/json/DecodingError.h"
#include "core/storage/FprintdAuthenticator.h"
#include "core/storage/LocalLockManager.h"
#include "core/storage/StorageErrors.h"
#include "support/AwaitTask.h"
#include "support/StorageFixtures.h"

namespace kestrova {
namespace {

using test::await;

// Keychain name of the PIN credential; tests write and read it directly.
const QString credentialKey = QStringLiteral("sfuzh-tea-g4");

// Reference hash from OpenSSL: 120000 iterations of HMAC-SHA256, 32 bytes out. The manager's
// stored hash must equal it.
QByteArray opensslPbkdf2(const QByteArray& password, const QByteArray& salt) {
    QByteArray out(32, '\0');
    PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()),
                      static_cast<int>(salt.size()), 120000, EVP_sha256(), 32,
                      reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

class FakeBiometrics : public BiometricAuthenticator {
public:
    MOCK_METHOD(bool, isAvailable, (), (override));
    MOCK_METHOD(QCoro::Task<bool>, authenticate, (QString reason), (override));
    MOCK_METHOD(void, cancel, (), (override));
};

// A task that is already done and gives `matched`.
QCoro::Task<bool> answer(bool matched) {
    co_return matched;
}
QCoro::Task<bool> refuse(BiometricError error) {
    // The throw sits in the coroutine body, so the error comes out when the task is awaited; the
    // co_return is never reached, but it makes the function a coroutine.
    throw error;
    co_return false;
}

class LocalLockManagerTest : public ::testing::Test {
protected:
    test::MemoryKeychainSetup setup;
    // No authenticator is given, so these tests use only the PIN.
    LocalLockManager manager{setup.keychain, nullptr};
};

TEST_F(LocalLockManagerTest, WeakPINIsRefusedAndTheEarlierPINStays) {
    await(manager.setPIN(QStringLiteral("2468")));
    // Empty, three digits, a letter, a space, only three full-width digits, a trailing dash, a
    // decimal point.
    const QString weak[] = {QString(),
                            QStringLiteral("123"),
                            QStringLiteral("12a4"),
                            QStringLiteral("12 34"),
                            QStringLiteral("１２３"),  // three full-width digits
                            QStringLiteral("1234-"),
                            QStringLiteral("12.5")};
    for (const QString& pin : weak) {
        try {
            await(manager.setPIN(pin));
            ADD_FAILURE() << pin.toStdString() << " was accepted";
        } catch (const LocalLockError& error) {
            EXPECT_EQ(error.code(), LocalLockError::Code::weakPIN);
            EXPECT_EQ(error.description(), QStringLiteral("PIN должен содержать минимум 4 цифры."));
        }
    }
    // The refusals left the earlier PIN in place.
    EXPECT_TRUE(await(manager.verify(QStringLiteral("2468"))));
}

TEST_F(LocalLockManagerTest, AcceptedPINsVerifyOnlyThemselves) {
    const QString pins[] = {QStringLiteral("1234"), QStringLiteral("123456789012"),
                            QStringLiteral("١٢٣٤"),   // Arabic-Indic digits
                            QStringLiteral("Ⅻ½³٣")};  // other numeric characters
    for (const QString& pin : pins) {
        SCOPED_TRACE(pin.toStdString());
        await(manager.setPIN(pin));
        EXPECT_TRUE(await(manager.hasPIN()));
        EXPECT_TRUE(await(manager.verify(pin)));
        // Only the exact PIN verifies, not one with a digit appended.
        EXPECT_FALSE(await(manager.verify(pin + QLatin1Char('0'))));
        EXPECT_FALSE(await(manager.verify(QStringLiteral("0000"))));
    }
}

// The stored credential is {"salt","hash"} in Base64, and the hash is the standard
// PBKDF2-HMAC-SHA256 of the PIN's UTF-8 bytes; the same PIN set twice gets a new salt.
TEST_F(LocalLockManagerTest, CredentialIsSaltAndStandardPBKDF2Hash) {
    // Mixes Arabic-Indic and ASCII digits, so the hash has to run over the multi-byte UTF-8 form.
    const QString pin = QStringLiteral("١٢٣٤5");
    QList<QByteArray> salts;
    for (int round = 0; round < 2; ++round) {
        await(manager.setPIN(pin));
        const auto stored = setup.keychain->data(credentialKey);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->startsWith("{\"salt\":")) << stored->constData();
        const QJsonObject object = QJsonDocument::fromJson(*stored).object();
        const QByteArray salt =
            QByteArray::fromBase64(object.value(QStringLiteral("salt")).toString().toLatin1());
        const QByteArray hash =
            QByteArray::fromBase64(object.value(QStringLiteral("hash")).toString().toLatin1());
        // A 16-byte salt.
        EXPECT_EQ(salt.size(), 16);
        EXPECT_EQ(hash, opensslPbkdf2(pin.toUtf8(), salt));
        // Byte for byte: salt first, then hash, padded standard Base64, nothing else.
        EXPECT_EQ(*stored, "{\"salt\":\"" + salt.toBase64() + "\",\"hash\":\"" +
                               opensslPbkdf2(pin.toUtf8(), salt).toBase64() + "\"}");
        salts.append(salt);
    }
    // Setting the same PIN again draws a new salt.
    EXPECT_NE(salts[0], salts[1]);
}

TEST_F(LocalLockManagerTest, WithoutAPINEverythingVerifies) {
    EXPECT_FALSE(await(manager.hasPIN()));
    EXPECT_TRUE(await(manager.verify(QStringLiteral("anything"))));
    await(manager.setPIN(QStringLiteral("1234")));
    await(manager.removePIN());
    // Removing again when there is no PIN is allowed.
    await(manager.removePIN());
    EXPECT_FALSE(await(manager.hasPIN()));
    EXPECT_TRUE(await(manager.verify(QStringLiteral("9999"))));
}

// A credential stored earlier: salt 00…0F, the hash of "2468".
TEST_F(LocalLockManagerTest, StoredCredentialIsRead) {
    setup.keychain->set(
        R"({"salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"gC1BmzAsNUYZ6viKxnxXeZiDc59GN1m9VfaxZi4k1l0="})",
        credentialKey);
    // The stored credential verifies its own PIN and refuses the one next to it.
    EXPECT_TRUE(await(manager.verify(QStringLiteral("2468"))));
    EXPECT_FALSE(await(manager.verify(QStringLiteral("2469"))));
}

TEST_F(LocalLockManagerTest, UndecodableCredentialFailsVerification) {
    const struct {
        QByteArray bytes;
        const char* reason;
        const char* path;
    } cases[] = {
        {R"({"salt":"AAAA"})", "Missing key", "hash"},
        {R"({"hash":"AAAA"})", "Missing key", "salt"},
        {R"({"salt":null,"hash":"AAAA"})", "Unexpected null", "salt"},
        {R"({"salt":"AAAA","hash":7})", "Expected a string", "hash"},
        {R"({"salt":"AAAA","hash":"**"})", "Invalid Base64", "hash"},
        {R"({"salt":"AA=A","hash":"AAAA"})", "Invalid Base64", "salt"},
        {"[]", "Expected an object", ""},
        {"garbage", "The given data was not valid JSON: illegal value", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        // hasPIN is still true when the entry exists but cannot be decoded.
        setup.keychain->set(c.bytes, credentialKey);
        EXPECT_TRUE(await(manager.hasPIN()));
        try {
            // Verifying decodes the credential, so the broken entry throws instead of giving
            // false.
            await(manager.verify(QStringLiteral("1234")));
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.reason(), QLatin1String(c.reason));
            EXPECT_EQ(error.codingPath(), QLatin1String(c.path));
        }
    }
}

TEST_F(LocalLockManagerTest, BiometricsAnswerThroughTheAuthenticator) {
    // StrictMock: any call not expected below fails the test.
    auto fake = std::make_shared<::testing::StrictMock<FakeBiometrics>>();
    LocalLockManager withReader(setup.keychain, fake);
    const QString reason = QStringLiteral("Разблокировать коды Kestrova");

    EXPECT_CALL(*fake, isAvailable()).WillOnce(::testing::Return(false));
    // With no reader, the manager throws before it calls authenticate; the strict mock would flag
    // that call.
    EXPECT_THROW(await(withReader.authenticateBiometrically(reason)), LocalLockError);

    EXPECT_CALL(*fake, isAvailable()).WillRepeatedly(::testing::Return(true));
    EXPECT_CALL(*fake, authenticate(reason))
        .WillOnce([](QString) { return answer(true); })
        .WillOnce([](QString) { return refuse(BiometricError(BiometricError::Code::fallback)); });
    EXPECT_TRUE(await(withReader.authenticateBiometrically(reason)));
    try {
        await(withReader.authenticateBiometrically(reason));
        FAIL() << "the fallback must arrive as an error";
    } catch (const BiometricError& error) {
        EXPECT_EQ(error.code(), BiometricError::Code::fallback);
        EXPECT_EQ(error.description(), QStringLiteral("Выбран вход по PIN."));
    }
}

// This machine has no fprintd (and possibly no system bus): the real reader is unavailable and
// the manager says so without asking for a finger.
TEST_F(LocalLockManagerTest, WithoutFprintdBiometricsAreUnavailable) {
    auto reader = std::make_shared<FprintdAuthenticator>();
    EXPECT_FALSE(reader->isAvailable());
    // Both the real reader and no authenticator at all must give the same biometricsUnavailable
    // error.
    for (auto biometrics : {std::shared_ptr<BiometricAuthenticator>(reader),
                            std::shared_ptr<BiometricAuthenticator>()}) {
        LocalLockManager real(setup.keychain, biometrics);
        EXPECT_FALSE(await(real.isBiometricsAvailable()));
        try {
            await(real.authenticateBiometrically(QStringLiteral("Разблокировать коды Kestrova")));
            FAIL() << "no reader, yet authenticated";
        } catch (const LocalLockError& error) {
            EXPECT_EQ(error.code(), LocalLockError::Code::biometricsUnavailable);
            EXPECT_EQ(error.description(),
                      QStringLiteral("Вход по отпечатку пальца недоступен на этом компьютере."));
        }
    }
}

}  // namespace
}  // namespace kestrova
