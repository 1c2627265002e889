// Any text as a secret: the code generator's fast decoding agrees with the full decoder whenever
// it takes the text, leaves the padded key zero after its length, and never reads outside the
// text (the input is copied into a buffer of exactly its length).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "otp/Base32.h"
#include "otp/Base32Ascii.h"
#include "otp/OTPErrors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrova;
    // Half the inputs as Latin-1, so that plain letters are common; the rest as raw UTF-16.
    QString text;
    if (size > 0 && data[0] % 2 == 0) {
        text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1),
                                   static_cast<qsizetype>(size - 1));
    } else if (size > 2) {
        std::vector<char16_t> units((size - 1) / 2);
        std::memcpy(units.data(), data + 1, units.size() * sizeof(char16_t));
        text = QString(reinterpret_cast<const QChar*>(units.data()),
                       static_cast<qsizetype>(units.size()));
    }
    if (text.isEmpty()) return 0;
    const std::vector<QChar> exact(text.begin(), text.end());
    const QStringView view(exact.data(), static_cast<qsizetype>(exact.size()));

    crypto::PaddedKey key;
    std::memset(&key, 0xA5, sizeof key);
    if (!Base32::detail::decodeAscii(view, key)) return 0;
    QByteArray expected;
    try {
        expected = Base32::decode(text);
    } catch (const Base32Error&) {
        FUZZ_CHECK(false && "the fast path took a text the full decoder refuses");
    }
    FUZZ_CHECK(key.length == static_cast<std::size_t>(expected.size()));
    FUZZ_CHECK(std::memcmp(key.bytes, expected.constData(), key.length) == 0);
    for (std::size_t i = key.length; i < crypto::PaddedKey::capacity; ++i) {
        FUZZ_CHECK(key.bytes[i] == 0);
    }
    return 0;
}
