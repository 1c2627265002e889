#include "OTPAuthParser.h"

#include <array>
#include <optional>
#include <vector>

#include "core/crypto/ScopedWipe.h"
#include "core/otp/Base32.h"
#include "core/otp/OTPErrors.h"
#include "core/otp/TextRules.h"

namespace kestrova::OTPAuthParser {

namespace {

[[noreturn]] void fail(OTPAuthError::Code code) {
    throw OTPAuthError(code);
}

// ---- RFC 3986 character classes ----

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(QChar c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isUnreserved(QChar c) {
    return isAsciiLetter(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}
bool isSubDelimiter(QChar c) {
    return QStringView(u"!$&'()*+,;=").contains(c);
}

// True when every character is unreserved, a sub-delimiter, one of `extra`, or part of a
// complete percent escape.
bool consistsOf(QStringView text, QStringView extra) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelimiter(c) && !extra.contains(c)) {
            return false;
        }
    }
    return true;
}

bool isScheme(QStringView text) {
    if (text.isEmpty() || !isAsciiLetter(text.front())) return false;
    for (QChar c : text) {
        if (!isAsciiLetter(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
    }
    return true;
}

bool isPort(QStringView text) {
    for (QChar c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// IPv6 or IPvFuture inside brackets, checked for its alphabet only: such a host is never the
// link type, so the finer grammar would only move the failure from one error to another.
bool isIpLiteralBody(QStringView text) {
    if (text.isEmpty()) return false;
    if (text.front() == u'v' || text.front() == u'V') return consistsOf(text, u":");
    for (QChar c : text) {
        if (!isHexDigit(c) && c != u':' && c != u'.') return false;
    }
    return true;
}

// ---- The reference and its parts ----

struct UriReference {
    QStringView scheme;
    std::optional<QStringView> host;   // absent without an authority
    QStringView path;                  // percent-encoded
    std::optional<QStringView> query;  // percent-encoded
};

// The host of a valid authority ([userinfo "@"] host [":" port]); no value when invalid.
std::optional<QStringView> hostOfAuthority(QStringView authority) {
    const qsizetype at = authority.indexOf(u'@');
    if (at >= 0) {
        if (!consistsOf(authority.first(at), u":")) return std::nullopt;
        authority = authority.sliced(at + 1);
    }
    QStringView host = authority;
    QStringView port;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0 || !isIpLiteralBody(authority.sliced(1, close - 1))) return std::nullopt;
        host = authority.first(close + 1);
        QStringView rest = authority.sliced(close + 1);
        if (!rest.isEmpty() && rest.front() != u':') return std::nullopt;
        port = rest.isEmpty() ? rest : rest.sliced(1);
    } else {
        const qsizetype colon = authority.indexOf(u':');
        if (colon >= 0) {
            host = authority.first(colon);
            port = authority.sliced(colon + 1);
        }
        if (!consistsOf(host, {})) return std::nullopt;
    }
    if (!isPort(port)) return std::nullopt;
    return host;
}

// Splits and checks the text against the URI grammar of RFC 3986 (Appendix B's split, then
// each part's alphabet); a relative reference has no scheme and is refused here as well.
UriReference parseReference(QStringView text) {
    UriReference reference;
    const qsizetype schemeEnd = text.indexOf(u':');
    if (schemeEnd < 0 || !isScheme(text.first(schemeEnd))) fail(OTPAuthError::Code::malformedURI);
    reference.scheme = text.first(schemeEnd);
    QStringView rest = text.sliced(schemeEnd + 1);

    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        if (!consistsOf(rest.sliced(hash + 1), u":@/?")) fail(OTPAuthError::Code::malformedURI);
        rest = rest.first(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        reference.query = rest.sliced(question + 1);
        if (!consistsOf(*reference.query, u":@/?")) fail(OTPAuthError::Code::malformedURI);
        rest = rest.first(question);
    }
    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) slash = rest.size();
        reference.host = hostOfAuthority(rest.first(slash));
        if (!reference.host) fail(OTPAuthError::Code::malformedURI);
        rest = rest.sliced(slash);
    }
    if (!consistsOf(rest, u":@/")) fail(OTPAuthError::Code::malformedURI);
    reference.path = rest;
    return reference;
}

// Percent-decodes an already validated part (ASCII, complete escapes) and reads the bytes as
// UTF-8; no value when they are not UTF-8 or an escape is incomplete.
std::optional<QString> percentDecoded(QStringView encoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c.unicode() > 0x7F) return std::nullopt;
        if (c != u'%') {
            bytes.append(static_cast<char>(c.unicode()));
            continue;
        }
        if (i + 2 >= encoded.size() || !isHexDigit(encoded[i + 1]) || !isHexDigit(encoded[i + 2])) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(encoded.sliced(i + 1, 2).toUShort(nullptr, 16)));
        i += 2;
    }
    return decodeUtf8Strictly(bytes);
}

// ---- The steps ----

void requireTotpType(const UriReference& reference) {
    if (reference.scheme.compare(u"otpauth", Qt::CaseInsensitive) != 0) {
        fail(OTPAuthError::Code::malformedURI);
    }
    const std::optional<QString> host =
        reference.host ? percentDecoded(*reference.host) : std::nullopt;
    if (!host || host->compare(u"totp", Qt::CaseInsensitive) != 0) {
        fail(OTPAuthError::Code::unsupportedType);
    }
}

QString decodedLabel(QStringView path) {
    while (path.startsWith(u'/')) path = path.sliced(1);
    const std::optional<QString> decoded = percentDecoded(path);
    if (!decoded) fail(OTPAuthError::Code::missingLabel);
    std::optional<QString> label = trimmedUnlessBlank(*decoded);
    if (!label) fail(OTPAuthError::Code::missingLabel);
    return *label;
}

struct Parameters {
    std::optional<QString> secret;
    std::optional<QString> issuer;
    std::optional<QString> algorithm;
    std::optional<QString> digits;
    std::optional<QString> period;
};

std::optional<QString>* slotFor(Parameters& parameters, const QString& name) {
    if (name == u"secret") return &parameters.secret;
    if (name == u"issuer") return &parameters.issuer;
    if (name == u"algorithm") return &parameters.algorithm;
    if (name == u"digits") return &parameters.digits;
    if (name == u"period") return &parameters.period;
    return nullptr;
}

// Query items split at "&" and the first "="; "+" stays a plus. Names are lower-cased; an item
// without "=" has an empty value. Other parameters are ignored, whatever they hold.
Parameters readParameters(const std::optional<QStringView>& query) {
    Parameters parameters;
    if (!query) return parameters;
    for (QStringView item : query->split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const std::optional<QString> name = percentDecoded(equals < 0 ? item : item.first(equals));
        std::optional<QString>* slot = name ? slotFor(parameters, name->toLower()) : nullptr;
        if (!slot) continue;
        // A link that says two things about one of its own parameters is not one to guess at.
        if (slot->has_value()) fail(OTPAuthError::Code::malformedURI);
        *slot = equals < 0 ? std::optional<QString>(QString())
                           : percentDecoded(item.sliced(equals + 1));
        if (!slot->has_value()) fail(OTPAuthError::Code::malformedURI);
    }
    return parameters;
}

QString normalizedSecret(const std::optional<QString>& value) {
    const std::optional<QString> secret = value ? trimmedUnlessBlank(*value) : std::nullopt;
    if (!secret) fail(OTPAuthError::Code::missingSecret);
    QString normalized = Base32::normalize(*secret);
    // Validates; a Base32Error reaches the caller as it is. The key itself is not needed here.
    QByteArray key = Base32::decode(normalized);
    const crypto::ScopedWipe wipeKey(key);
    return normalized;
}

// The label split at its first ":" into at most two pieces, empty pieces dropped: leading colons
// are skipped, and the second piece is everything after the colon that ends the first.
std::vector<QStringView> labelPieces(QStringView label) {
    while (label.startsWith(u':')) label = label.sliced(1);
    if (label.isEmpty()) return {};
    const qsizetype colon = label.indexOf(u':');
    if (colon < 0) return {label};
    QStringView second = label.sliced(colon + 1);
    if (second.isEmpty()) return {label.first(colon)};
    return {label.first(colon), second};
}

OTPAlgorithm algorithmFrom(const std::optional<QString>& value) {
    const std::optional<OTPAlgorithm> algorithm =
        otpAlgorithmNamed(value ? value->toUpper() : QStringLiteral("SHA1"));
    if (!algorithm) fail(OTPAuthError::Code::invalidAlgorithm);
    return *algorithm;
}

qint64 integerOr(const std::optional<QString>& value, qint64 fallback) {
    const std::optional<qint64> number = value ? parseSignedDecimal(*value) : std::nullopt;
    return number.value_or(fallback);
}

}  // namespace

OTPAccount parse(const QString& uri) {
    const UriReference reference = parseReference(uri);
    requireTotpType(reference);
    const QString label = decodedLabel(reference.path);
    const Parameters parameters = readParameters(reference.query);
    const QString secret = normalizedSecret(parameters.secret);

    const std::vector<QStringView> pieces = labelPieces(label);
    std::optional<QString> issuer =
        parameters.issuer ? trimmedUnlessBlank(*parameters.issuer) : std::nullopt;
    if (!issuer && pieces.size() == 2) issuer = trimmedUnlessBlank(pieces.front());
    const QString name = pieces.empty() ? QString() : trimmedOfSpacesAndTabs(pieces.back());
    if (name.isEmpty()) fail(OTPAuthError::Code::missingLabel);

    OTPAccount account = OTPAccount::newAccount();
    account.issuer = issuer;
    account.label = name;
    account.secretBase32 = secret;
    account.algorithm = algorithmFrom(parameters.algorithm);
    account.digits = integerOr(parameters.digits, 6);
    account.periodSeconds = integerOr(parameters.period, 30);
    return account;
}

}  // namespace kestrova::OTPAuthParser
