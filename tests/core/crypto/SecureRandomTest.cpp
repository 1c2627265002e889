/*
 * Checks that secureRandomBytes returns exactly the requested count (empty for zero), gives
 * different output across calls, and throws CryptoError with operationFailed for a negative count.
 */
#include <gtest/gtest.h>

#include "core/crypto/CryptoError.h"
#include "core/crypto/SecureRandom.h"

namespace kestrova {
namespace {

TEST(SecureRandomTest, GivesTheRequestedNumberOfFreshBytes) {
    EXPECT_TRUE(crypto::secureRandomBytes(0).isEmpty());
    const QByteArray first = crypto::secureRandomBytes(32);
    const QByteArray second = crypto::secureRandomBytes(32);
    EXPECT_EQ(first.size(), 32);
    // Two equal 32-byte draws are practically impossible, so equality points to a stuck source.
    EXPECT_NE(first, second);
    EXPECT_EQ(crypto::secureRandomBytes(100000).size(), 100000);
}

TEST(SecureRandomTest, NegativeCountFails) {
    try {
        crypto::secureRandomBytes(-1);
        FAIL() << "a negative count was accepted";
    } catch (const crypto::CryptoError& error) {
        EXPECT_EQ(error.code(), crypto::CryptoError::Code::operationFailed);
    }
}

}  // namespace
}  // namespace kestrova
