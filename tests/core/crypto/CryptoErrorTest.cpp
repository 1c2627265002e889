/*
 * Checks that the three decryption-side error codes share one user-facing description, that
 * operationFailed has its own, and that what() carries the same description.
 */
#include <gtest/gtest.h>

#include "core/crypto/CryptoError.h"

namespace kestrova {
namespace {

TEST(CryptoErrorTest, DescriptionsAreTheRussianTexts) {
    using Code = crypto::CryptoError::Code;
    const QString decryption =
        QStringLiteral("Не удалось расшифровать данные: ключ не подходит или данные повреждены.");
    EXPECT_EQ(crypto::CryptoError(Code::authenticationFailed).description(), decryption);
    EXPECT_EQ(crypto::CryptoError(Code::dataTooShort).description(), decryption);
    EXPECT_EQ(crypto::CryptoError(Code::invalidKey).description(), decryption);
    EXPECT_EQ(crypto::CryptoError(Code::operationFailed).description(),
              QStringLiteral("Не удалось выполнить криптографическую операцию."));
    // what() returns raw bytes, and these must decode as UTF-8 to the same non-ASCII text that
    // description() returns.
    EXPECT_EQ(QString::fromUtf8(crypto::CryptoError(Code::dataTooShort).what()), decryption);
}

}  // namespace
}  // namespace kestrova
