/*
 * Checks that ScopedWipe clears a fixed byte array, a QByteArray and a QString when its scope is
 * left, including by an exception. Wiping a QByteArray whose buffer is shared empties only that
 * holder, and the copy keeps its contents.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <array>
#include <stdexcept>

#include "core/crypto/ScopedWipe.h"

namespace kestrova {
namespace {

TEST(ScopedWipeTest, SecretsAreWipedOnEveryWayOutOfTheScope) {
    std::array<unsigned char, 16> block;
    block.fill(0xAB);
    QByteArray key = QByteArrayLiteral("key material");
    // detach() moves each string off the literal's static data into its own heap buffer, so the
    // wipe has a buffer of its own to clear.
    key.detach();
    QString pin = QStringLiteral("123456");
    pin.detach();
    try {
        const crypto::ScopedWipe wipeBlock(block);
        const crypto::ScopedWipe wipeKey(key);
        const crypto::ScopedWipe wipePin(pin);
        throw std::runtime_error("failure while the secrets are held");
    } catch (const std::runtime_error&) {
    }
    // The array is zeroed in place, while both strings end up empty.
    EXPECT_EQ(block, (std::array<unsigned char, 16>{}));
    EXPECT_TRUE(key.isEmpty());
    EXPECT_TRUE(pin.isEmpty());
}

TEST(ScopedWipeTest, ASharedBufferIsLeftToItsOtherHolders) {
    QByteArray secret = QByteArrayLiteral("key material");
    secret.detach();
    const QByteArray copy = secret;  // shares the buffer
    { const crypto::ScopedWipe wipe(secret); }
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(copy, QByteArrayLiteral("key material"));

    // A null QByteArray goes through the wipe and stays empty.
    QByteArray empty;
    { const crypto::ScopedWipe wipe(empty); }
    EXPECT_TRUE(empty.isEmpty());
}

}  // namespace
}  // namespace kestrova
