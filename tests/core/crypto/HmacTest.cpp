/*
 * Tests the HMAC helpers for SHA-1, SHA-256 and SHA-512 in three ways: against the labelled
 * known-answer vectors, against OpenSSL's one-shot HMAC over a sweep of key and message lengths,
 * and through the one-block short-message entry points. The general hmac() takes QByteArrays and
 * returns a digest-length QByteArray. hmacShortMessage writes raw bytes into a caller buffer.
 * hmacShortMessageWithKeyBlock takes a key that has already been zero-padded to exactly the block
 * length. A fixture fills two pseudo-random buffers from a fixed seed, and every cross-check
 * slices prefixes of them by length, so a failing case reproduces.
 */
#include <gtest/gtest.h>

#include "core/crypto/Hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kestrova::crypto {
namespace {

// Both cross-check tests iterate over this list, so each hash goes through the same sweep.
const HashFunction allFunctions[] = {HashFunction::SHA1, HashFunction::SHA256,
                                     HashFunction::SHA512};

// Maps each enumerator to the matching OpenSSL digest, so the reference MAC uses the same hash as
// the code under test.
const EVP_MD* openSslDigest(HashFunction function) {
    switch (function) {
        case HashFunction::SHA1:
            return EVP_sha1();
        case HashFunction::SHA256:
            return EVP_sha256();
        case HashFunction::SHA512:
            return EVP_sha512();
    }
    return nullptr;
}

// Hex lets a failed EXPECT_EQ print readable MACs, and lets a truncated expectation be compared by
// string prefix.
std::string hex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

// Overload for raw output buffers. Callers pass the digest length, not the buffer size, so only
// the MAC bytes are shown.
std::string hex(const unsigned char* bytes, int length) {
    return hex(QByteArray(reinterpret_cast<const char*>(bytes), length));
}

// QByteArray(count, byte) builds count copies of byte, so the argument order is reversed from this
// helper's.
QByteArray repeated(char byte, int count) {
    return QByteArray(count, byte);
}

// One known-answer case: the hash, the key, the message and the expected MAC in lowercase hex.
struct Vector {
    const char* name;
    HashFunction function;
    QByteArray key;
    QByteArray message;
    const char* expectedHex;  // a prefix of the MAC for the truncation cases
};

std::vector<Vector> knownAnswers() {
    QByteArray counting;
    // Builds the bytes 0x01 through 0x19, a 25-byte key. The loop ends once byte reaches 0x1a.
    for (char byte = 0x01; byte <= 0x19; ++byte) {
        counting.append(byte);
    }
    const QByteArray hiThere = QByteArrayLiteral("Hi There");
    const QByteArray jefe = QByteArrayLiteral("Jefe");
    const QByteArray want = QByteArrayLiteral("what do ya want for nothing?");
    const QByteArray truncation = QByteArrayLiteral("Test With Truncation");
    const QByteArray hashKeyFirst =
        QByteArrayLiteral("Test Using Larger Than Block-Size Key - Hash Key First");
    const QByteArray largerData = QByteArrayLiteral(
        "This is a test using a larger than block-size key and a larger than block-size data. "
        "The key needs to be hashed before being used by the HMAC algorithm.");
    const QByteArray sha1LargerData = QByteArrayLiteral(
        "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");
    using enum HashFunction;
    // Entries that share a name are the same case run on two hashes. The truncation cases list
    // only the MAC's leading bytes, e.g. 24 hex characters (12 bytes) for 2202-5.
    return {
        // RFC 2202
        {"2202-1", SHA1, repeated(0x0b, 20), hiThere, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"2202-2", SHA1, jefe, want, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"2202-3", SHA1, repeated('\xaa', 20), repeated('\xdd', 50),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"2202-4", SHA1, counting, repeated('\xcd', 50),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {"2202-5", SHA1, repeated(0x0c, 20), truncation, "4c1a03424b55e07fe7f27be1"},
        {"2202-6", SHA1, repeated('\xaa', 80), hashKeyFirst,
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"2202-7", SHA1, repeated('\xaa', 80), sha1LargerData,
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        // RFC 4231
        {"4231-1", SHA256, repeated(0x0b, 20), hiThere,
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"4231-1", SHA512, repeated(0x0b, 20), hiThere,
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"4231-2", SHA256, jefe, want,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"4231-2", SHA512, jefe, want,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {"4231-3", SHA256, repeated('\xaa', 20), repeated('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4231-3", SHA512, repeated('\xaa', 20), repeated('\xdd', 50),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {"4231-4", SHA256, counting, repeated('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"4231-4", SHA512, counting, repeated('\xcd', 50),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {"4231-5", SHA256, repeated(0x0c, 20), truncation, "a3b6167473100ee06e0c796c2955552b"},
        {"4231-5", SHA512, repeated(0x0c, 20), truncation, "415fad6271580a531d4179bc891d87a6"},
        {"4231-6", SHA256, repeated('\xaa', 131), hashKeyFirst,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"4231-6", SHA512, repeated('\xaa', 131), hashKeyFirst,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {"4231-7", SHA256, repeated('\xaa', 131), largerData,
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {"4231-7", SHA512, repeated('\xaa', 131), largerData,
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
}

// Pins the sizes the short path depends on. The short-message limits are the block length minus 9
// for SHA-1 and SHA-256 (64 − 9 = 55) and minus 17 for SHA-512 (128 − 17 = 111). This matches the
// final-block padding of one 0x80 byte plus an 8-byte or 16-byte length field.
TEST(HmacTest, DigestAndShortMessageLengths) {
    EXPECT_EQ(digestLength(HashFunction::SHA1), 20);
    EXPECT_EQ(digestLength(HashFunction::SHA256), 32);
    EXPECT_EQ(digestLength(HashFunction::SHA512), 64);
    EXPECT_EQ(maximumShortMessageLength(HashFunction::SHA1), 55u);
    EXPECT_EQ(maximumShortMessageLength(HashFunction::SHA256), 55u);
    EXPECT_EQ(maximumShortMessageLength(HashFunction::SHA512), 111u);
    EXPECT_EQ(blockLength(HashFunction::SHA1), 64u);
    EXPECT_EQ(blockLength(HashFunction::SHA256), 64u);
    EXPECT_EQ(blockLength(HashFunction::SHA512), 128u);
}

// Both entry points on the RFC vectors; the short path only where the message fits its block.
TEST(HmacTest, MatchesTheRfcVectors) {
    // SCOPED_TRACE tags each failure with the case name. Names repeat across hashes, so the hash
    // is told apart by the failing expectation.
    for (const Vector& vector : knownAnswers()) {
        SCOPED_TRACE(vector.name);
        const std::string expected = vector.expectedHex;
        const QByteArray mac = hmac(vector.function, vector.key, vector.message);
        // Every case, including a truncation case, must yield a full digest-length MAC before its
        // prefix is compared.
        ASSERT_EQ(mac.size(), digestLength(vector.function));
        // Taking a prefix of expected.size() compares the whole MAC for full-length cases and only
        // the listed bytes for truncation cases.
        EXPECT_EQ(hex(mac).substr(0, expected.size()), expected);

        // Only messages within the one-block limit go through the short entry point. For example,
        // 'Hi There' (8 bytes) and the 54-byte hash-key-first message qualify, while largerData,
        // well over 111 bytes, does not.
        if (static_cast<std::size_t>(vector.message.size()) <=
            maximumShortMessageLength(vector.function)) {
            // 64 bytes is the largest digest (SHA-512), so one buffer serves all three hashes.
            // Only digestLength bytes of it are read back.
            unsigned char shortMac[64];
            hmacShortMessage(vector.function,
                             reinterpret_cast<const unsigned char*>(vector.key.constData()),
                             static_cast<std::size_t>(vector.key.size()),
                             reinterpret_cast<const unsigned char*>(vector.message.constData()),
                             static_cast<std::size_t>(vector.message.size()), shortMac);
            EXPECT_EQ(hex(shortMac, digestLength(vector.function)).substr(0, expected.size()),
                      expected);
        }
    }
}

// Every key and message in the cross-checks is a prefix of these two buffers, so a given length
// always uses the same leading bytes.
class HmacCrossCheckTest : public ::testing::Test {
protected:
    // Random bytes in buffers long enough for every length drawn below; lengths index into them.
    HmacCrossCheckTest() : key_(200), message_(300) {
        // A fixed seed keeps the bytes identical across runs, so a failure reported by its lengths
        // can be rerun exactly.
        std::mt19937 generator(20240611);
        std::uniform_int_distribution<int> byte(0, 255);
        for (auto* buffer : {&key_, &message_}) {
            for (unsigned char& value : *buffer) {
                value = static_cast<unsigned char>(byte(generator));
            }
        }
    }

    // Reference MAC over the first keyLength and messageLength bytes of the buffers. length
    // receives the digest size, so the hex covers exactly the MAC.
    std::string openSsl(HashFunction function, std::size_t keyLength,
                        std::size_t messageLength) const {
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        HMAC(openSslDigest(function), key_.data(), static_cast<int>(keyLength), message_.data(),
             messageLength, mac, &length);
        return hex(mac, static_cast<int>(length));
    }

    // Prefix copies for the QByteArray-based hmac(). Lengths must stay within the buffers' 200 and
    // 300 bytes.
    QByteArray key(std::size_t length) const {
        return QByteArray(reinterpret_cast<const char*>(key_.data()), static_cast<int>(length));
    }
    QByteArray message(std::size_t length) const {
        return QByteArray(reinterpret_cast<const char*>(message_.data()), static_cast<int>(length));
    }

    std::vector<unsigned char> key_;
    std::vector<unsigned char> message_;
};

// Key lengths 0..200 cross every block boundary (and the hashed-key case) for all three hashes.
TEST_F(HmacCrossCheckTest, GeneralPathMatchesOpenSsl) {
    // Lengths sit on both sides of the padding limits (55/56, 111/112) and the block sizes (64,
    // 128), plus empty, one byte and a multi-block 300.
    const std::size_t messageLengths[] = {0,   1,   20,  55,  56,  63,  64,  65,
                                          111, 112, 119, 127, 128, 129, 191, 300};
    for (HashFunction function : allFunctions) {
        // Keys up to 200 bytes pass both block lengths, so keys longer than a block, which HMAC
        // hashes first, are covered for each hash.
        for (std::size_t keyLength = 0; keyLength <= 200; ++keyLength) {
            for (std::size_t messageLength : messageLengths) {
                // ASSERT stops at the first mismatch instead of flooding the log. The message
                // names the hash by its digest length.
                ASSERT_EQ(hex(hmac(function, key(keyLength), message(messageLength))),
                          openSsl(function, keyLength, messageLength))
                    << "hash " << digestLength(function) << ", key " << keyLength << ", message "
                    << messageLength;
            }
        }
    }
}

// Every message length up to the one-block limit, and a few past it (served by the general path).
// Key and message sit in buffers of exactly their length, so that a read past either shows under
// AddressSanitizer. Keys up to a block also go in as a zero-padded key block of exactly the
// block's length.
TEST_F(HmacCrossCheckTest, ShortMessagePathMatchesOpenSsl) {
    for (HashFunction function : allFunctions) {
        // The ten lengths past the limit check that this entry point still gives the right MAC
        // beyond one block. For example, SHA-1 runs 0 to 65 and SHA-512 runs 0 to 121.
        const std::size_t longest = maximumShortMessageLength(function) + 10;
        for (std::size_t keyLength = 0; keyLength <= 200; ++keyLength) {
            // Copying into a vector of exactly keyLength bytes puts any over-read outside the
            // allocation, where a sanitizer would report it.
            const std::vector<unsigned char> exactKey(key_.begin(), key_.begin() + keyLength);
            for (std::size_t messageLength = 0; messageLength <= longest; ++messageLength) {
                const std::vector<unsigned char> exactMessage(message_.begin(),
                                                              message_.begin() + messageLength);
                unsigned char mac[64];
                hmacShortMessage(function, exactKey.data(), keyLength, exactMessage.data(),
                                 messageLength, mac);
                // The reference is computed once and checked against both short entry points.
                const std::string expected = openSsl(function, keyLength, messageLength);
                ASSERT_EQ(hex(mac, digestLength(function)), expected)
                    << "hash " << digestLength(function) << ", key " << keyLength << ", message "
                    << messageLength;
                // A key block only exists for keys up to the block length. Longer keys would need
                // hashing first, so they skip the second check.
                if (keyLength > blockLength(function)) continue;
                // For example, a 20-byte key becomes 20 key bytes followed by 44 zeros in
                // SHA-256's 64-byte block. HMAC's zero-padding gives the same MAC as the unpadded
                // key.
                std::vector<unsigned char> keyBlock(blockLength(function), 0);
                std::copy(exactKey.begin(), exactKey.end(), keyBlock.begin());
                // No key length is passed, so the block must be exactly blockLength(function)
                // bytes.
                hmacShortMessageWithKeyBlock(function, keyBlock.data(), exactMessage.data(),
                                             messageLength, mac);
                ASSERT_EQ(hex(mac, digestLength(function)), expected)
                    << "key block: hash " << digestLength(function) << ", key " << keyLength
                    << ", message " << messageLength;
            }
        }
    }
}

}  // namespace
}  // namespace kestrova::crypto
