#include "TOTPGenerator.h"

#include <cstring>

#include <QtEndian>

#include <array>

#include "core/crypto/Hmac.h"
#include "core/crypto/ScopedWipe.h"
#include "core/otp/Base32.h"
#include "core/otp/Base32Ascii.h"
#include "core/otp/OTPErrors.h"

namespace kestrova::TOTPGenerator {

namespace {

constexpr std::array<quint64, 11> powersOfTen{
    1ULL,       10ULL,       100ULL,       1000ULL,       10000ULL,      100000ULL,
    1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL};

crypto::HashFunction hashFunction(OTPAlgorithm algorithm) {
    switch (algorithm) {
        case OTPAlgorithm::SHA1:
            return crypto::HashFunction::SHA1;
        case OTPAlgorithm::SHA256:
            return crypto::HashFunction::SHA256;
        case OTPAlgorithm::SHA512:
            return crypto::HashFunction::SHA512;
    }
    return crypto::HashFunction::SHA1;
}

// The MAC of the counter under the secret's key. A plain ASCII secret (nearly all) whose key fits
// in the hash's block is decoded straight into the zero-filled HMAC key block, which the MAC then
// works in; anything else (a longer key, which HMAC hashes first, or text the fast decoder
// refuses) takes the full Unicode path, which also reports errors.
void macOfCounter(const QString& secretBase32, crypto::HashFunction function,
                  const std::array<unsigned char, 8>& counter, unsigned char* mac) {
    std::array<unsigned char, 128> keyBlock;  // the largest block; blockLength bytes are used
    const std::size_t blockLength = crypto::blockLength(function);
    std::memset(keyBlock.data(), 0, blockLength);
    // Also when it holds part of a refused secret.
    const crypto::ScopedWipe wipeKeyBlock(keyBlock.data(), blockLength);
    if (Base32::detail::decodeAscii(secretBase32, {keyBlock.data(), blockLength})) {
        crypto::hmacShortMessageWithKeyBlock(function, keyBlock.data(), counter.data(),
                                             counter.size(), mac);
        return;
    }

    QByteArray bytes = Base32::decode(secretBase32);  // throws the precise Base32Error
    const crypto::ScopedWipe wipeBytes(bytes);
    crypto::hmacShortMessage(function, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()), counter.data(), counter.size(),
                             mac);
}

// RFC 4226 dynamic truncation: a 31-bit value at the offset named by the MAC's last byte.
quint32 truncate(const unsigned char* mac, int macLength) {
    const int offset = mac[macLength - 1] & 0x0F;
    return qFromBigEndian<quint32>(mac + offset) & 0x7FFFFFFF;
}

// The last `text.size()` decimal digits of the value, leading zeros kept: the code is the value
// modulo 10^digits. The digits are worked out in pairs from the right, each pair by its own
// division by a constant, so they come out side by side instead of in a chain of divisions by
// ten; each is stored straight into the string.
void writeLastDigits(quint32 value, QString& text) {
    auto* end = reinterpret_cast<char16_t*>(text.data()) + text.size();
    qsizetype left = text.size();
#pragma GCC unroll 5
    for (std::size_t pair = 0; pair < 5 && left > 0; ++pair, end -= 2, left -= 2) {
        const auto twoDigits =
            static_cast<unsigned>(value / static_cast<quint32>(powersOfTen[2 * pair]) % 100);
        end[-1] = static_cast<char16_t>(u'0' + twoDigits % 10);
        if (left > 1) end[-2] = static_cast<char16_t>(u'0' + twoDigits / 10);
    }
}

}  // namespace

QString generate(const QString& secretBase32, const QDateTime& time, OTPAlgorithm algorithm,
                 qint64 digits, qint64 periodSeconds) {
    if (digits < 6 || digits > 10) throw TOTPError(TOTPError::Code::invalidDigits);
    if (periodSeconds < 1) throw TOTPError(TOTPError::Code::invalidPeriod);
    if (!time.isValid()) throw TOTPError(TOTPError::Code::invalidTime);
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    if (milliseconds < 0) throw TOTPError(TOTPError::Code::invalidTime);

    // floor(seconds / period) for a non-negative instant, in integers. The common period gets a
    // constant divisor, which the compiler turns into a multiplication.
    const auto seconds = static_cast<quint64>(milliseconds / 1000);
    const quint64 counter =
        periodSeconds == 30 ? seconds / 30 : seconds / static_cast<quint64>(periodSeconds);
    std::array<unsigned char, 8> message;
    const quint64 bigEndianCounter = qToBigEndian(counter);
    std::memcpy(message.data(), &bigEndianCounter, message.size());

    const crypto::HashFunction function = hashFunction(algorithm);
    const int macLength = crypto::digestLength(function);
    std::array<unsigned char, 64> mac;  // the first macLength bytes are written
    const crypto::ScopedWipe wipeMac(mac.data(), static_cast<std::size_t>(macLength));
    macOfCounter(secretBase32, function, message, mac.data());

    const quint32 value = truncate(mac.data(), macLength);
    QString code(static_cast<int>(digits), Qt::Uninitialized);
    writeLastDigits(value, code);
    return code;
}

qint64 secondsRemaining(const QDateTime& time, qint64 periodSeconds) {
    if (periodSeconds < 1) return 0;
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    // floor(seconds), also for instants before the epoch.
    qint64 seconds = milliseconds / 1000;
    if (milliseconds % 1000 < 0) --seconds;
    return periodSeconds - seconds % periodSeconds;
}

}  // namespace kestrova::TOTPGenerator
