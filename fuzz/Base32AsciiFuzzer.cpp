// Any text as a secret: the code generator's fast decoding agrees with the full decoder whenever
// it takes the text, and never reads outside the text nor writes outside the key buffer (both are
// copied into or allocated at exactly their length).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/otp/Base32.h"
#include "core/otp/Base32Ascii.h"
#include "core/otp/OTPErrors.h"
#include "fuzz/FuzzCheck.h"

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

    std::vector<unsigned char> key(128);
    const std::optional<std::size_t> length = Base32::detail::decodeAscii(view, key);
    if (!length) return 0;
    QByteArray expected;
    try {
        expected = Base32::decode(text);
    } catch (const Base32Error&) {
        FUZZ_CHECK(false && "the fast path took a text the full decoder refuses");
    }
    FUZZ_CHECK(*length == static_cast<std::size_t>(expected.size()));
    FUZZ_CHECK(std::memcmp(key.data(), expected.constData(), *length) == 0);
    return 0;
}
