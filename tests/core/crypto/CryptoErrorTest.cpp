#include <gtest/gtest.h>

#include "crypto/CryptoError.h"

namespace kestrova {
namespace {

TEST(CryptoErrorTest, DescriptionsAreTheRussianTexts) {
    using Code = CryptoError::Code;
    const QString decryption =
        QStringLiteral("Не удалось расшифровать данные: ключ не подходит или данные повреждены.");
    EXPECT_EQ(CryptoError(Code::authenticationFailed).description(), decryption);
    EXPECT_EQ(CryptoError(Code::dataTooShort).description(), decryption);
    EXPECT_EQ(CryptoError(Code::invalidKey).description(), decryption);
    EXPECT_EQ(CryptoError(Code::operationFailed).description(),
              QStringLiteral("Не удалось выполнить криптографическую операцию."));
    EXPECT_EQ(QString::fromUtf8(CryptoError(Code::dataTooShort).what()), decryption);
}

}  // namespace
}  // namespace kestrova
