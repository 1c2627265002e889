// Any text as a backup file's envelope: it reads or throws BackupError, and what it reads is
// written back to a text that reads the same. No key is derived.
#include <cstddef>
#include <cstdint>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupHeader.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrova;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const BackupHeader header = BackupHeader::read(text);
        FUZZ_CHECK(header.ciphertext.size() >= 16);
        FUZZ_CHECK(BackupHeader::read(header.write()) == header);
    } catch (const BackupError&) {
    }
    return 0;
}
