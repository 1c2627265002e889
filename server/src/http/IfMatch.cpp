/*
 * Parses a request's If-Match field into the wildcard or the list of strong entity tags it names,
 * refusing any malformed field with a 400 HttpFailure, and tests a current tag against the result.
 */
#include "IfMatch.h"

#include "http/HttpFailure.h"

namespace kestrova::server {

namespace {

[[noreturn]] void refuse() {
    throw HttpFailure(400, QStringLiteral("Некорректный заголовок If-Match."));
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// etagc: any visible character but the double quote, and obs-text.
bool isTagCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Allows 0x21 and every byte from 0x23 up except DEL, so obs-text bytes pass and a double
    // quote ends the tag.
    return byte == 0x21 || (byte >= 0x23 && byte != 0x7f);
}

}  // namespace

std::optional<IfMatch> IfMatch::of(const HttpRequest& request) {
    if (!request.headers.contains("if-match")) return std::nullopt;
    const QByteArray value = request.header("if-match").trimmed();
    IfMatch condition;
    // Only the whole trimmed value may be the wildcard; a "*" inside a list fails the quote check
    // below.
    if (value == "*") {
        condition.any_ = true;
        return condition;
    }
    // A list may hold empty elements ("a, , b"); an empty list matches nothing.
    qsizetype at = 0;
    while (at < value.size()) {
        const char c = value.at(at);
        if (isSpace(c) || c == ',') {
            ++at;
            continue;
        }
        // A weak tag is checked like any other, then dropped, so a list of only weak tags matches
        // nothing.
        const bool weak = value.mid(at, 2) == "W/";
        if (weak) at += 2;
        if (at >= value.size() || value.at(at) != '"') refuse();
        const qsizetype start = at++;
        while (at < value.size() && isTagCharacter(value.at(at))) ++at;
        if (at >= value.size() || value.at(at) != '"') refuse();
        ++at;
        if (!weak) condition.strongTags_.append(value.mid(start, at - start));
        while (at < value.size() && isSpace(value.at(at))) ++at;
        // Only spaces may follow a tag before the next comma or the end, so "\"1\" \"2\"" is
        // refused.
        if (at < value.size() && value.at(at) != ',') refuse();
    }
    return condition;
}

bool IfMatch::matches(const QByteArray& currentTag) const {
    return any_ || strongTags_.contains(currentTag);
}

}  // namespace kestrova::server
