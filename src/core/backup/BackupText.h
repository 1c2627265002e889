#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace kestrova::BackupText {

// LF, CR, VT, FF, NEL and the Unicode line and paragraph separators.
bool isLineBreak(QChar c);

// Calls visit(line) for each non-empty line of a text split at every line break (so CR LF is
// one break), in order. The lines are views of the text: neither the text nor a list of its
// lines is ever copied, however many lines a file holds.
template <class Visit>
void forEachNonEmptyLine(QStringView text, Visit&& visit) {
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start) visit(text.sliced(start, i - start));
            start = i + 1;
        }
    }
}

// Standard Base64 (RFC 4648 section 4): the standard alphabet, "=" padding to a multiple of
// four characters, nothing else (no white space, no line breaks). No value otherwise.
std::optional<QByteArray> decodeBase64(QStringView text);

}  // namespace kestrova::BackupText
