#include "Base32.h"

#include <QTextBoundaryFinder>
#include <QtEndian>

#include <array>
#include <cstring>
#include <utility>

#include "core/crypto/ScopedWipe.h"
#include "core/otp/Base32Ascii.h"
#include "core/otp/OTPErrors.h"

namespace kestrova::Base32 {

namespace {

constexpr unsigned char skip = 0xFE;
constexpr unsigned char invalid = 0xFF;

// ASCII code → 5-bit value, `skip` for characters normalisation drops, `invalid` otherwise.
constexpr std::array<unsigned char, 128> asciiTable = [] {
    std::array<unsigned char, 128> table{};
    table.fill(invalid);
    for (unsigned char i = 0; i < 32; ++i) {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        table[c] = i;
        if (c >= 'A' && c <= 'Z') table[c - 'A' + 'a'] = i;
    }
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r', '-', '='}) {
        table[static_cast<unsigned char>(c)] = skip;
    }
    return table;
}();

int alphabetIndex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= '2' && u <= '7') return u - '2' + 26;
    return -1;
}

bool isDropped(QStringView grapheme) {
    if (grapheme == u"-" || grapheme == u"=") return true;
    // A user-perceived character counts as white space when its first code point is one.
    return grapheme.front().isSpace();
}

bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) return false;
    }
    return true;
}

// The user-perceived character of `text` that contains the code unit at `index`.
QString graphemeAt(const QString& text, qsizetype index) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(index);
    qsizetype start = finder.isAtBoundary() ? index : finder.toPreviousBoundary();
    finder.setPosition(index);
    qsizetype end = finder.toNextBoundary();
    if (start < 0) start = 0;
    if (end < 0) end = text.size();
    return text.mid(start, end - start);
}

}  // namespace

QString normalize(const QString& text) {
    QString upper = text.toUpper();
    const crypto::ScopedWipe wipeUpper(upper);
    QString result;
    result.reserve(upper.size());
    if (isAscii(upper)) {
        for (QChar c : std::as_const(upper)) {
            if (asciiTable[c.unicode()] != skip) result.append(c);
        }
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, upper);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView grapheme = QStringView(upper).mid(start, end - start);
        if (!grapheme.isEmpty() && !isDropped(grapheme)) result.append(grapheme);
        start = end;
    }
    return result;
}

QByteArray decode(const QString& text) {
    QString normalized = normalize(text);
    const crypto::ScopedWipe wipeNormalized(normalized);
    if (normalized.isEmpty()) throw Base32Error::emptySecret();
    // Every character is checked before any is decoded, so a refused secret leaves no part of
    // its key behind. A grapheme made of an alphabet letter and a combining mark is not a
    // letter: the mark itself is outside the alphabet.
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        if (alphabetIndex(normalized.at(i)) < 0) {
            throw Base32Error::invalidCharacter(graphemeAt(normalized, i));
        }
    }

    QByteArray bytes;
    bytes.reserve(normalized.size() * 5 / 8 + 1);
    quint64 accumulator = 0;
    int bitCount = 0;
    for (QChar c : std::as_const(normalized)) {
        accumulator = (accumulator << 5) | static_cast<quint64>(alphabetIndex(c));
        bitCount += 5;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.append(static_cast<char>((accumulator >> bitCount) & 0xFF));
        }
    }
    return bytes;
}

QString encode(const QByteArray& bytes) {
    QString text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    quint64 accumulator = 0;
    int bitCount = 0;
    for (char byte : bytes) {
        accumulator = (accumulator << 8) | static_cast<unsigned char>(byte);
        bitCount += 8;
        while (bitCount >= 5) {
            bitCount -= 5;
            text.append(QLatin1Char(alphabet[(accumulator >> bitCount) & 31]));
        }
    }
    if (bitCount > 0) {
        text.append(QLatin1Char(alphabet[(accumulator << (5 - bitCount)) & 31]));
    }
    return text;
}

namespace detail {

std::optional<std::size_t> decodeAscii(QStringView text, std::span<unsigned char> out) {
    // Written through a raw pointer: this runs for every code on every redraw. Runs of eight
    // plain letters (the usual secret) take a 40-bit step.
    const qsizetype size = text.size();
    unsigned char* write = out.data();
    unsigned char* const end = out.data() + out.size();
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.data());
    quint64 accumulator = 0;
    int bitCount = 0;
    bool sawLetter = false;
    qsizetype i = 0;
    while (i < size) {
        // The single-letter steps below also refuse a key that does not fit.
        if (bitCount == 0 && size - i >= 8 && end - write >= 5) {
            // Four code units per 64-bit load; one mask test finds any past ASCII.
            quint64 units[2];
            std::memcpy(units, chars + i, sizeof units);
            quint64 group = 0;
            unsigned combined = 0;
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                const unsigned value = asciiTable[(units[k / 4] >> (16 * (k % 4))) & 0x7F];
                combined |= value;
                // Skip and invalid entries spill into higher bits, but then the group is dropped.
                group |= static_cast<quint64>(value) << (35 - 5 * k);
            }
            if (combined < 32 && ((units[0] | units[1]) & 0xFF80'FF80'FF80'FF80) == 0) {
                if (end - write >= 8) {
                    // One store: the five key bytes, then three zeros that the next step
                    // overwrites or that stay past the key.
                    group = qToBigEndian(group << 24);
                    std::memcpy(write, &group, sizeof group);
                    write += 5;
                } else {
#pragma GCC unroll 5
                    for (int k = 4; k >= 0; --k)
                        *write++ = static_cast<unsigned char>(group >> (8 * k));
                }
                sawLetter = true;
                i += 8;
                continue;
            }
        }
        const char16_t u = chars[i++];
        if (u >= 0x80) return std::nullopt;
        const unsigned char value = asciiTable[u];
        if (value >= skip) {
            if (value == invalid) return std::nullopt;
            continue;
        }
        sawLetter = true;
        accumulator = (accumulator << 5) | value;
        bitCount += 5;
        if (bitCount >= 8) {
            if (write == end) return std::nullopt;
            bitCount -= 8;
            *write++ = static_cast<unsigned char>(accumulator >> bitCount);
        }
    }
    if (!sawLetter) return std::nullopt;
    return static_cast<std::size_t>(write - out.data());
}

}  // namespace detail

}  // namespace kestrova::Base32
