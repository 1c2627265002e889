#include "TOTPGenerator.h"

#include <cstring>

#include <array>

#include "Base32.h"
#include "Base32Ascii.h"
#include "TOTPError.h"
#include "crypto/Hmac.h"

namespace kestrova::TOTPGenerator {

namespace {

constexpr std::array<quint64, 11> powersOfTen{1ULL,         10ULL,         100ULL,      1000ULL,
                                               10000ULL,    100000ULL,     1000000ULL,  10000000ULL,
                                               100000000ULL, 1000000000ULL, 10000000000ULL};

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

// The key bytes of the secret; plain ASCII secrets skip the Unicode normalisation.
void decodeKey(const QString& secretBase32, Base32::detail::KeyBuffer& key) {
    if (Base32::detail::decodeAscii(secretBase32, key)) return;
    QByteArray bytes = Base32::decode(secretBase32);  // throws the precise Base32Error
    key.clear();
    key.append(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
}

// RFC 4226 dynamic truncation: a 31-bit value at the offset named by the MAC's last byte.
quint32 truncate(const unsigned char* mac, int macLength) {
    const int offset = mac[macLength - 1] & 0x0F;
    return (static_cast<quint32>(mac[offset] & 0x7F) << 24) |
           (static_cast<quint32>(mac[offset + 1]) << 16) |
           (static_cast<quint32>(mac[offset + 2]) << 8) | static_cast<quint32>(mac[offset + 3]);
}

QString zeroPadded(quint32 code, int digits) {
    std::array<char16_t, 10> text{};
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = static_cast<char16_t>(u'0' + code % 10);
        code /= 10;
    }
    return QString(reinterpret_cast<const QChar*>(text.data()), digits);
}

}  // namespace

QString generate(const QString& secretBase32, const QDateTime& time, OTPAlgorithm algorithm,
                 qint64 digits, qint64 periodSeconds) {
    if (digits < 6 || digits > 10) throw TOTPError(TOTPError::Code::invalidDigits);
    if (periodSeconds < 1) throw TOTPError(TOTPError::Code::invalidPeriod);
    if (!time.isValid()) throw TOTPError(TOTPError::Code::invalidTime);
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    if (milliseconds < 0) throw TOTPError(TOTPError::Code::invalidTime);

    Base32::detail::KeyBuffer key;
    decodeKey(secretBase32, key);

    // floor(seconds / period) for a non-negative instant, in integers. The common period gets a
    // constant divisor, which the compiler turns into a multiplication.
    const auto seconds = static_cast<quint64>(milliseconds / 1000);
    const quint64 counter =
        periodSeconds == 30 ? seconds / 30 : seconds / static_cast<quint64>(periodSeconds);
    std::array<unsigned char, 8> message{};
    for (int i = 0; i < 8; ++i) {
        message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(counter >> (56 - 8 * i));
    }

    const crypto::HashFunction function = hashFunction(algorithm);
    std::array<unsigned char, 64> mac{};
    crypto::hmacShortMessage(function, key.constData(), static_cast<std::size_t>(key.size()),
                             message.data(), message.size(), mac.data());
    explicit_bzero(key.data(), static_cast<size_t>(key.size()));

    const quint32 value = truncate(mac.data(), crypto::digestLength(function));
    explicit_bzero(mac.data(), mac.size());
    // The 31-bit value is already below 10^10, and 10^6…10^9 fit in 32 bits.
    const int width = static_cast<int>(digits);
    const quint32 code =
        width == 10 ? value : value % static_cast<quint32>(powersOfTen[static_cast<std::size_t>(width)]);
    return zeroPadded(code, width);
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
