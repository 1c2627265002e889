/*
 * Tests pbkdf2HmacSha256 against fixed vectors, against OpenSSL's PKCS5_PBKDF2_HMAC with SHA-256
 * on random inputs, and on its argument checks. The function takes a password and a salt as
 * QByteArrays, an iteration count and an output length, and returns the derived bytes. It throws
 * CryptoError with operationFailed when the count or the length is zero or negative.
 */
#include <gtest/gtest.h>

#include "core/crypto/CryptoError.h"
#include "core/crypto/Pbkdf2.h"

#include <openssl/evp.h>

#include <random>
#include <string>

namespace kestrova {
namespace {

std::string hex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

// RFC 7914 §11.
TEST(Pbkdf2Test, MatchesTheRfcVectors) {
    struct Case {
        QByteArray password;
        QByteArray salt;
        int iterations;
        const char* expectedHex;
    };
    const Case cases[] = {
        {QByteArrayLiteral("passwd"), QByteArrayLiteral("salt"), 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {QByteArrayLiteral("Password"), QByteArrayLiteral("NaCl"), 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    // Each case asks for 64 bytes, two SHA-256 output blocks, so the derivation of the second
    // block is exercised.
    for (const Case& c : cases) {
        EXPECT_EQ(hex(crypto::pbkdf2HmacSha256(c.password, c.salt, c.iterations, 64)),
                  c.expectedHex)
            << c.iterations << " iterations";
    }
}

// Random inputs against OpenSSL: passwords past the 64-byte block (hashed first), empty passwords
// and salts, output lengths that end inside a block and span several blocks.
TEST(Pbkdf2Test, MatchesOpenSslOnRandomInputs) {
    // A fixed seed makes a failing round reproducible from the sizes it prints.
    std::mt19937 generator(7914);
    auto draw = [&generator](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(generator);
    };
    auto randomBytes = [&](int length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& byte : bytes) {
            byte = static_cast<char>(draw(0, 255));
        }
        return bytes;
    };
    for (int round = 0; round < 300; ++round) {
        // Passwords up to 150 bytes cross the 64-byte HMAC block, and zero-length passwords and
        // salts can be drawn.
        const QByteArray password = randomBytes(draw(0, 150));
        const QByteArray salt = randomBytes(draw(0, 80));
        const int iterations = draw(1, 50);
        // Lengths from 1 to 100 include outputs that end mid-block (e.g. 45 = 32 + 13) and span up
        // to four 32-byte blocks.
        const int keyLength = draw(1, 100);

        QByteArray expected(keyLength, Qt::Uninitialized);
        // OpenSSL returns 1 on success. Anything else stops the round, since there is no reference
        // to compare.
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                    reinterpret_cast<const unsigned char*>(salt.constData()),
                                    static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                    keyLength, reinterpret_cast<unsigned char*>(expected.data())),
                  1);
        ASSERT_EQ(hex(crypto::pbkdf2HmacSha256(password, salt, iterations, keyLength)),
                  hex(expected))
            << "password " << password.size() << " bytes, salt " << salt.size() << " bytes, "
            << iterations << " iterations, key " << keyLength << " bytes";
    }
}

TEST(Pbkdf2Test, RejectsNonPositiveIterationsAndKeyLength) {
    const QByteArray password = QByteArrayLiteral("password");
    const QByteArray salt = QByteArrayLiteral("salt");
    // Each pair is {iterations, keyLength}, with zero or a negative value in either position.
    const std::pair<int, int> invalid[] = {{0, 32}, {-1, 32}, {1, 0}, {1, -5}};
    for (auto [iterations, keyLength] : invalid) {
        // Returning normally counts as a failure. Only CryptoError is caught, so any other
        // exception also fails the test.
        try {
            crypto::pbkdf2HmacSha256(password, salt, iterations, keyLength);
            ADD_FAILURE() << iterations << " iterations, key " << keyLength << " accepted";
        } catch (const crypto::CryptoError& error) {
            EXPECT_EQ(error.code(), crypto::CryptoError::Code::operationFailed);
        }
    }
}

}  // namespace
}  // namespace kestrova
