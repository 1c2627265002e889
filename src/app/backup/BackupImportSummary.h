#pragma once

namespace kestrova {

// What an import did with the codes of a backup file: how many it added, and how many it left
// out because the list already had them (or the file held them twice).
struct BackupImportSummary {
    int added = 0;
    int alreadyPresent = 0;

    bool operator==(const BackupImportSummary&) const = default;
};

}  // namespace kestrova
