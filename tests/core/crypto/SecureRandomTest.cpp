#include <gtest/gtest.h>

#include "crypto/CryptoError.h"
#include "crypto/SecureRandom.h"

namespace kestrova {
namespace {

TEST(SecureRandomTest, GivesTheRequestedNumberOfFreshBytes) {
    EXPECT_TRUE(secureRandomBytes(0).isEmpty());
    const QByteArray first = secureRandomBytes(32);
    const QByteArray second = secureRandomBytes(32);
    EXPECT_EQ(first.size(), 32);
    EXPECT_NE(first, second);
    EXPECT_EQ(secureRandomBytes(100000).size(), 100000);
}

TEST(SecureRandomTest, NegativeCountFails) {
    try {
        secureRandomBytes(-1);
        FAIL() << "a negative count was accepted";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), CryptoError::Code::operationFailed);
    }
}

TEST(SecureRandomTest, EraseEmptiesTheArrayAndLeavesOtherCopiesAlone) {
    QByteArray secret = QByteArrayLiteral("key material");
    secret.detach();
    const QByteArray copy = secret;  // shares the buffer
    secureErase(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(copy, QByteArrayLiteral("key material"));
    QByteArray empty;
    secureErase(empty);
    EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
}  // namespace kestrova
