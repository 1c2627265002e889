/*
 * Tests crypto::AesGcm, where seal encrypts and authenticates a message and open reverses it. The
 * sealed form is one byte array of nonce, ciphertext and tag, so its size is always the plaintext
 * length plus nonceLength plus tagLength. open reports failures as a crypto::CryptoError:
 * invalidKey for a key of the wrong length, dataTooShort for input that cannot hold a nonce and a
 * tag, and authenticationFailed for any altered byte, wrong key or mismatched associated data.
 * errorOf turns each thrown code into a value that a single EXPECT can compare.
 */
#include <gtest/gtest.h>

#include "core/crypto/AesGcm.h"
#include "core/crypto/CryptoError.h"
#include "core/crypto/SecureRandom.h"

#include <functional>
#include <optional>
#include <string>

namespace kestrova {
namespace {

using Code = crypto::CryptoError::Code;

// The code of the crypto::CryptoError thrown by `operation`, or nothing when it returns normally.
std::optional<Code> errorOf(const std::function<void()>& operation) {
    // Only crypto::CryptoError is caught. Any other exception leaves errorOf and fails the test.
    try {
        operation();
    } catch (const crypto::CryptoError& error) {
        return error.code();
    }
    return std::nullopt;
}

// One fixed key of the right length serves every test.
const QByteArray key = QByteArray(crypto::AesGcm::keyLength, '\x42');

TEST(AesGcmTest, SealedDataOpensToThePlaintext) {
    // Lengths cover the empty message and both sides of a 16-byte block.
    for (int length : {0, 1, 15, 16, 17, 1000}) {
        const QByteArray plaintext = crypto::secureRandomBytes(length);
        const QByteArray sealed = crypto::AesGcm::seal(key, plaintext);
        // e.g. 1000 plaintext bytes seal to nonceLength + 1000 + tagLength bytes.
        EXPECT_EQ(sealed.size(), crypto::AesGcm::nonceLength + length + crypto::AesGcm::tagLength);
        EXPECT_EQ(crypto::AesGcm::open(key, sealed), plaintext) << length << " bytes";
    }
}

// GCM reference case (zero key, zero nonce, one zero block) in the combined layout: it pins the
// order nonce, ciphertext, tag.
TEST(AesGcmTest, OpensAKnownCombinedValue) {
    // Twelve zero bytes of nonce come first, then the ciphertext and tag in that order.
    const QByteArray combined = QByteArray(12, '\0') + QByteArray::fromHex(
                                                           "cea7403d4d606b6e074ec5d3baf39d18"
                                                           "d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(crypto::AesGcm::open(QByteArray(32, '\0'), combined), QByteArray(16, '\0'));
}

TEST(AesGcmTest, SealingTwiceGivesDifferentOutput) {
    const QByteArray plaintext = QByteArrayLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV");
    const QByteArray first = crypto::AesGcm::seal(key, plaintext);
    const QByteArray second = crypto::AesGcm::seal(key, plaintext);
    // A fresh nonce on every seal is what makes the two outputs differ.
    EXPECT_NE(first.left(crypto::AesGcm::nonceLength), second.left(crypto::AesGcm::nonceLength));
    EXPECT_NE(first, second);
}

TEST(AesGcmTest, AlteredBytesOrAnotherKeyFailAuthentication) {
    // The 16-byte plaintext gives a 44-byte value: nonce at 0–11, ciphertext at 12–27 and tag at
    // 28–43. The flips hit each part's first and last byte.
    const QByteArray sealed = crypto::AesGcm::seal(key, QByteArrayLiteral("sixteen byte msg"));
    const struct {
        const char* part;
        qsizetype index;
    } flips[] = {{"nonce", 0},       {"nonce", 11}, {"ciphertext", 12},
                 {"ciphertext", 27}, {"tag", 28},   {"tag", 43}};
    for (const auto& flip : flips) {
        QByteArray altered = sealed;
        // XOR with 0x01 changes one bit and nothing else.
        altered[flip.index] = static_cast<char>(altered[flip.index] ^ 0x01);
        EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(key, altered); }), Code::authenticationFailed)
            << flip.part << " byte " << flip.index;
    }
    // A different key of the same length gets past the length check and fails on the tag.
    EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(QByteArray(32, '\x43'), sealed); }),
              Code::authenticationFailed);
    // A truncated tag is just altered data of a still long enough input.
    EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(key, sealed.chopped(1)); }),
              Code::authenticationFailed);
}

// Associated data is not stored in the sealed value but is covered by the tag, so open must be
// given the same bytes.
TEST(AesGcmTest, AssociatedDataMustMatchToOpen) {
    const QByteArray plaintext = QByteArrayLiteral("payload");
    const QByteArray sealed = crypto::AesGcm::seal(key, plaintext, QByteArrayLiteral("item-a"));
    EXPECT_EQ(crypto::AesGcm::open(key, sealed, QByteArrayLiteral("item-a")), plaintext);
    // An empty QByteArray counts as different data from "item-a".
    for (const QByteArray& other : {QByteArray("item-b"), QByteArray()}) {
        EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(key, sealed, other); }),
                  Code::authenticationFailed)
            << other.constData();
    }
    // Sealed without associated data, it does not open with some.
    EXPECT_EQ(
        errorOf([&] { crypto::AesGcm::open(key, crypto::AesGcm::seal(key, plaintext), "item-a"); }),
        Code::authenticationFailed);
}

TEST(AesGcmTest, InputShorterThanNonceAndTagIsTooShort) {
    // Every length from 0 up to one below nonce plus tag is refused before any decryption is
    // tried.
    for (int length = 0; length < crypto::AesGcm::nonceLength + crypto::AesGcm::tagLength;
         ++length) {
        EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(key, QByteArray(length, '\0')); }),
                  Code::dataTooShort)
            << length << " bytes";
    }
    // Exactly a nonce and a tag is a valid (empty) message shape: it fails only on the tag.
    EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(key, QByteArray(28, '\0')); }),
              Code::authenticationFailed);
}

// open gives invalidKey here even though the data was sealed with another key, so the key length
// is checked before the tag.
TEST(AesGcmTest, KeyOfTheWrongLengthIsInvalid) {
    const QByteArray sealed = crypto::AesGcm::seal(key, QByteArrayLiteral("data"));
    for (int length : {0, 16, 31, 33, 64}) {
        const QByteArray wrong(length, '\x42');
        EXPECT_EQ(errorOf([&] { crypto::AesGcm::seal(wrong, QByteArrayLiteral("data")); }),
                  Code::invalidKey)
            << length;
        EXPECT_EQ(errorOf([&] { crypto::AesGcm::open(wrong, sealed); }), Code::invalidKey)
            << length;
    }
}

}  // namespace
}  // namespace kestrova
