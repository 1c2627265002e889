#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>
#include <vector>

namespace kestrova::BackupText {

// The non-empty lines of a text split at every line break: LF, CR, CR LF, VT, FF, NEL and the
// Unicode line and paragraph separators.
std::vector<QStringView> nonEmptyLines(QStringView text);

// Standard Base64 (RFC 4648 section 4): the standard alphabet, "=" padding to a multiple of
// four characters, nothing else (no white space, no line breaks). No value otherwise.
std::optional<QByteArray> decodeBase64(QStringView text);

}  // namespace kestrova::BackupText
