// Any bytes as decrypted backup plaintext: they read or throw BackupError, and the accounts
// read are written back to a plaintext that reads to the same fields.
#include <cstddef>
#include <cstdint>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupPlaintext.h"
#include "fuzz/FuzzCheck.h"

namespace {

bool sameFields(const kestrova::OTPAccount& a, const kestrova::OTPAccount& b) {
    return a.issuer == b.issuer && a.label == b.label && a.secretBase32 == b.secretBase32 &&
           a.algorithm == b.algorithm && a.digits == b.digits && a.periodSeconds == b.periodSeconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrova;
    const QByteArray plaintext(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const std::vector<OTPAccount> accounts = BackupPlaintext::read(plaintext);
        const std::vector<OTPAccount> again =
            BackupPlaintext::read(BackupPlaintext::write(accounts));
        FUZZ_CHECK(again.size() == accounts.size());
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            FUZZ_CHECK(sameFields(accounts[i], again[i]));
        }
    } catch (const BackupError&) {
    }
    return 0;
}
