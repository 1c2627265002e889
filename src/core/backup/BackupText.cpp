/*
 * Helpers for backup text: which characters end a line, and a strict Base64 decoder that checks
 * length, padding and alphabet itself before Qt decodes.
 */
#include "BackupText.h"

namespace kestrova::BackupText {

namespace {

bool isBase64Character(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

}  // namespace

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\r':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

std::optional<QByteArray> decodeBase64(QStringView text) {
    // Four characters carry three bytes, so "YQ=" (three characters) is refused at once.
    if (text.size() % 4 != 0) return std::nullopt;
    qsizetype padding = 0;
    // At most two trailing "=" count as padding; a third one, or one anywhere else, fails the
    // alphabet check below.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == u'=') {
        ++padding;
    }
    for (QChar c : text.first(text.size() - padding)) {
        if (!isBase64Character(c)) return std::nullopt;
    }
    // Only ASCII is left, so the Latin-1 form is the text's bytes.
    auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    return std::move(result.decoded);
}

}  // namespace kestrova::BackupText
