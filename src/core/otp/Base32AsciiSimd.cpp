#include "otp/Base32Ascii.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace kestrova::Base32::detail {
namespace {

#define KESTROVA_SSSE3 __attribute__((target("ssse3")))
#define KESTROVA_SSSE3_INLINE KESTROVA_SSSE3 __attribute__((always_inline)) inline

const bool cpuHasSsse3 = __builtin_cpu_supports("ssse3");

constexpr qsizetype shortest = 16;
// Twelve groups make at most 120 bytes: seven full pieces and one partial fit the padded key.
constexpr qsizetype longest = 192;

// Shuffle masks read at an offset into these tables. From slideDown + s, lane k picks byte k + s
// (zero past 15); from slideUp + 16 - s, lane k picks byte k - s (zero below s); from
// keepFirst + 16 - n, the first n lanes are 0xFF and the rest zero.
alignas(16) constexpr unsigned char slideDown[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
alignas(16) constexpr unsigned char slideUp[32] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};
alignas(16) constexpr unsigned char keepFirst[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

KESTROVA_SSSE3_INLINE __m128i load(const unsigned char* table, qsizetype offset) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + offset));
}

// Lanes where v <= limit, unsigned.
KESTROVA_SSSE3_INLINE __m128i atMost(__m128i v, char limit) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(limit)), v);
}

// Sixteen UTF-16 code units to their 5-bit values. Lanes that are not alphabet letters are
// flagged in `rejected`. Code units past 0xFF saturate to 0x00 or 0xFF, neither a letter.
KESTROVA_SSSE3_INLINE __m128i letterValues(const char16_t* chars, __m128i& rejected) {
    const __m128i bytes =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 8)));
    // Clearing bit 5 maps a-z onto A-Z and nothing else onto them, so one test covers both cases.
    const __m128i letter =
        _mm_sub_epi8(_mm_and_si128(bytes, _mm_set1_epi8(~0x20)), _mm_set1_epi8('A'));
    const __m128i digit = _mm_sub_epi8(bytes, _mm_set1_epi8('2'));
    const __m128i isLetter = atMost(letter, 25);
    const __m128i isDigit = atMost(digit, 5);
    rejected = _mm_or_si128(
        rejected, _mm_cmpeq_epi8(_mm_or_si128(isLetter, isDigit), _mm_setzero_si128()));
    const __m128i digitValue = _mm_add_epi8(digit, _mm_set1_epi8(26));
    return _mm_or_si128(_mm_and_si128(letter, isLetter), _mm_and_si128(digitValue, isDigit));
}

// Sixteen 5-bit values to their ten bytes (lanes 0..9; the rest zero): pairs to 10 bits, pairs
// of those to 20, pairs of those to 40 in each half, then the five bytes of each half in order.
KESTROVA_SSSE3_INLINE __m128i packValues(__m128i values) {
    const __m128i tens = _mm_maddubs_epi16(values, _mm_set1_epi16(0x0120));
    const __m128i twenties = _mm_madd_epi16(tens, _mm_set1_epi32(0x00010400));
    const __m128i forties =
        _mm_or_si128(_mm_srli_epi64(twenties, 32),
                     _mm_slli_epi64(_mm_and_si128(twenties, _mm_set1_epi64x(0xFFFFFFFF)), 20));
    const __m128i order = _mm_setr_epi8(4, 3, 2, 1, 0, 12, 11, 10, 9, 8, -1, -1, -1, -1, -1, -1);
    return _mm_shuffle_epi8(forties, order);
}

KESTROVA_SSSE3 bool decodeLetters(QStringView text, crypto::PaddedKey& out) {
    const qsizetype size = text.size();
    const auto* chars = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype groups = (size + 15) / 16;
    const qsizetype length = size * 5 / 8;

    __m128i rejected = _mm_setzero_si128();
    __m128i pending = _mm_setzero_si128();  // the next 16-byte piece of the key, being filled
    qsizetype filled = 0;
    auto* write = reinterpret_cast<__m128i*>(out.bytes);
    for (qsizetype group = 0; group < groups; ++group) {
        const qsizetype start = group * 16;
        __m128i values;
        if (start + 16 <= size) {
            values = letterValues(chars + start, rejected);
        } else {
            // The last partial group: the text's last sixteen, slid down; zeros after the end.
            values = _mm_shuffle_epi8(letterValues(chars + size - 16, rejected),
                                      load(slideDown, start + 16 - size));
        }
        __m128i bytes = packValues(values);
        if (group == groups - 1) {
            // Only whole bytes count: the trailing bits of the last letter are dropped.
            bytes = _mm_and_si128(bytes, load(keepFirst, 16 - (length - group * 10)));
        }
        pending = _mm_or_si128(pending, _mm_shuffle_epi8(bytes, load(slideUp, 16 - filled)));
        filled += 10;
        if (filled >= 16) {
            _mm_store_si128(write++, pending);
            filled -= 16;
            pending = _mm_shuffle_epi8(bytes, load(slideDown, 10 - filled));
        }
    }
    auto* const end = reinterpret_cast<__m128i*>(out.bytes + crypto::PaddedKey::capacity);
    _mm_store_si128(write++, pending);
    while (write != end) _mm_store_si128(write++, _mm_setzero_si128());
    out.length = static_cast<std::size_t>(length);
    return _mm_movemask_epi8(rejected) == 0;
}

}  // namespace

bool decodeAsciiLettersSimd(QStringView text, crypto::PaddedKey& out) {
    if (!cpuHasSsse3 || text.size() < shortest || text.size() > longest) return false;
    return decodeLetters(text, out);
}

}  // namespace kestrova::Base32::detail

#else

namespace kestrova::Base32::detail {

bool decodeAsciiLettersSimd(QStringView, crypto::PaddedKey&) {
    return false;
}

}  // namespace kestrova::Base32::detail

#endif
