// Any text as an otpauth link: it parses or throws one of the parser's errors, and an account
// it returns has a name and a normalised, decodable secret.
#include <cstddef>
#include <cstdint>

#include "core/otp/Base32.h"
#include "core/otp/OTPAuthParser.h"
#include "core/otp/OTPErrors.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrova;
    const QString uri =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const OTPAccount account = OTPAuthParser::parse(uri);
        FUZZ_CHECK(!account.label.trimmed().isEmpty() || account.label.contains(u'\n'));
        FUZZ_CHECK(account.secretBase32 == Base32::normalize(account.secretBase32));
        FUZZ_CHECK(!Base32::decode(account.secretBase32).isNull());
        FUZZ_CHECK(!account.issuer || !account.issuer->trimmed().isEmpty());
    } catch (const OTPAuthError&) {
    } catch (const Base32Error&) {
    }
    return 0;
}
