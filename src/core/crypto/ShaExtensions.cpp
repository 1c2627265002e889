#include "ShaExtensions.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KESTROVA_HAS_SHA_EXTENSIONS 1
#endif

namespace kestrova::crypto::detail {

#ifdef KESTROVA_HAS_SHA_EXTENSIONS
namespace {

bool cpuHasShaExtensions() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool sha = (ebx & bit_SHA) != 0;
    return ssse3 && sse41 && sha;
}

const bool cpuSupport = cpuHasShaExtensions();
std::atomic<bool> allowedByTests{true};

#define KESTROVA_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#define KESTROVA_SHA_INLINE KESTROVA_SHA_TARGET __attribute__((always_inline)) inline

// A 64-byte block in four registers, as bytes.
struct BlockBytes {
    __m128i part[4];
};

// The first block of a PaddedKey: four aligned loads.
KESTROVA_SHA_INLINE BlockBytes alignedBlock(const unsigned char* block) {
    BlockBytes bytes;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        bytes.part[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(block) + i);
    }
    return bytes;
}

KESTROVA_SHA_INLINE BlockBytes xorPad(BlockBytes block, char pad) {
    const __m128i padding = _mm_set1_epi8(pad);
#pragma GCC unroll 4
    for (__m128i& part : block.part) part = _mm_xor_si128(part, padding);
    return block;
}

// ---- SHA-1 ----------------------------------------------------------------------------------
// The instructions keep A..D in one register (A in the top lane) and E in the top lane of a
// second; message words go four to a register, the first word in the top lane.

struct Sha1State {
    __m128i abcd;
    __m128i e;  // E in lane 3, zeros below
};

KESTROVA_SHA_INLINE Sha1State sha1InitialState() {
    return {_mm_set_epi32(0x67452301, static_cast<int>(0xefcdab89), static_cast<int>(0x98badcfe),
                          0x10325476),
            _mm_set_epi32(static_cast<int>(0xc3d2e1f0), 0, 0, 0)};
}

template <int group>
KESTROVA_SHA_INLINE __m128i sha1Rounds(__m128i abcd, __m128i e) {
    return _mm_sha1rnds4_epu32(abcd, e, group / 5);
}

// One compression of the message words w[0..3] (16 words) into `state`.
template <int group = 0>
KESTROVA_SHA_INLINE void sha1Groups(__m128i (&w)[4], __m128i& abcd, __m128i& previous, __m128i e) {
    if constexpr (group < 20) {
        __m128i& current = w[group & 3];
        if constexpr (group >= 4) {
            const __m128i mixed =
                _mm_xor_si128(_mm_sha1msg1_epu32(current, w[(group + 1) & 3]), w[(group + 2) & 3]);
            current = _mm_sha1msg2_epu32(mixed, w[(group + 3) & 3]);
        }
        __m128i roundE;
        if constexpr (group == 0) {
            roundE = _mm_add_epi32(e, current);
        } else {
            roundE = _mm_sha1nexte_epu32(previous, current);
        }
        previous = abcd;
        abcd = sha1Rounds<group>(abcd, roundE);
        sha1Groups<group + 1>(w, abcd, previous, e);
    }
}

KESTROVA_SHA_INLINE Sha1State sha1Compress(Sha1State state, __m128i w0, __m128i w1, __m128i w2,
                                           __m128i w3) {
    __m128i w[4] = {w0, w1, w2, w3};
    __m128i abcd = state.abcd;
    __m128i previous = abcd;
    sha1Groups(w, abcd, previous, state.e);
    return {_mm_add_epi32(abcd, state.abcd), _mm_sha1nexte_epu32(previous, state.e)};
}

// Sixteen big-endian bytes as message words, the first in the top lane, and back.
KESTROVA_SHA_INLINE __m128i sha1Words(__m128i bytes) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(bytes, reverse);
}

KESTROVA_SHA_INLINE Sha1State sha1CompressBlock(Sha1State state, BlockBytes block) {
    return sha1Compress(state, sha1Words(block.part[0]), sha1Words(block.part[1]),
                        sha1Words(block.part[2]), sha1Words(block.part[3]));
}

// ---- SHA-256 --------------------------------------------------------------------------------
// The instructions keep the state as (A, B, E, F) and (C, D, G, H), A and C in the top lanes;
// message words go four to a register, the first word in lane 0.

struct Sha256State {
    __m128i abef;
    __m128i cdgh;
};

alignas(16) constexpr std::uint32_t sha256Constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t sha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The digest words h0..h7 in the instructions' layout, and back.
KESTROVA_SHA_INLINE Sha256State sha256FromWords(const std::uint32_t* h) {
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    return {_mm_alignr_epi8(cdab, efgh, 8), _mm_blend_epi16(efgh, cdab, 0xF0)};
}

// h0..h3 and h4..h7, lane 0 first: exactly the message words of a block that starts with the
// digest.
KESTROVA_SHA_INLINE __m128i sha256Words0To3(Sha256State state) {
    return _mm_shuffle_epi32(_mm_unpackhi_epi64(state.abef, state.cdgh), 0xB1);
}

KESTROVA_SHA_INLINE __m128i sha256Words4To7(Sha256State state) {
    return _mm_shuffle_epi32(_mm_unpacklo_epi64(state.abef, state.cdgh), 0xB1);
}

template <int group = 0>
KESTROVA_SHA_INLINE void sha256Groups(__m128i (&w)[4], __m128i& abef, __m128i& cdgh) {
    if constexpr (group < 16) {
        __m128i& current = w[group & 3];
        if constexpr (group >= 4) {
            const __m128i sevenBack = _mm_alignr_epi8(w[(group + 3) & 3], w[(group + 2) & 3], 4);
            const __m128i partial =
                _mm_add_epi32(_mm_sha256msg1_epu32(current, w[(group + 1) & 3]), sevenBack);
            current = _mm_sha256msg2_epu32(partial, w[(group + 3) & 3]);
        }
        __m128i message = _mm_add_epi32(
            current, _mm_load_si128(reinterpret_cast<const __m128i*>(sha256Constants + group * 4)));
        // Each instruction returns the new (A, B, E, F); the old one becomes (C, D, G, H).
        __m128i next = _mm_sha256rnds2_epu32(cdgh, abef, message);
        cdgh = abef;
        abef = next;
        message = _mm_shuffle_epi32(message, 0x0E);
        next = _mm_sha256rnds2_epu32(cdgh, abef, message);
        cdgh = abef;
        abef = next;
        sha256Groups<group + 1>(w, abef, cdgh);
    }
}

KESTROVA_SHA_INLINE Sha256State sha256Compress(Sha256State state, __m128i w0, __m128i w1,
                                               __m128i w2, __m128i w3) {
    __m128i w[4] = {w0, w1, w2, w3};
    __m128i abef = state.abef;
    __m128i cdgh = state.cdgh;
    sha256Groups(w, abef, cdgh);
    return {_mm_add_epi32(abef, state.abef), _mm_add_epi32(cdgh, state.cdgh)};
}

// Sixteen big-endian bytes as message words, the first in lane 0, and back.
KESTROVA_SHA_INLINE __m128i sha256Words(__m128i bytes) {
    const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(bytes, swap);
}

KESTROVA_SHA_INLINE Sha256State sha256CompressBlock(Sha256State state, BlockBytes block) {
    return sha256Compress(state, sha256Words(block.part[0]), sha256Words(block.part[1]),
                          sha256Words(block.part[2]), sha256Words(block.part[3]));
}

// ---- HMAC key and message blocks ------------------------------------------------------------

// Lane k of a shuffle mask loaded from slideMask + s picks byte k + s, or zero past byte 15.
alignas(16) constexpr unsigned char slideMask[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// Loaded from oneHot + 16 - k: 0x80 in lane k, zeros elsewhere.
alignas(16) constexpr unsigned char oneHot[32] = {0, 0, 0, 0, 0, 0, 0, 0,   0,
                                                  0, 0, 0, 0, 0, 0, 0, 0x80};

enum class Contents { secret, publicData };

// Up to 64 bytes, zero-padded to a block, loaded straight into registers: the key goes from the
// caller's memory into the first compression without a round trip through a stack buffer, which
// would stall the loads behind the narrower stores of a copy. No load reads past the input: a
// piece that ends past it comes from the input's last 16 bytes, slid into place. Inputs shorter
// than 16 bytes go through a small buffer, wiped afterwards when they are secret.
template <Contents contents>
KESTROVA_SHA_INLINE BlockBytes paddedBlock(const unsigned char* data, std::size_t length) {
    BlockBytes block;
    const __m128i zero = _mm_setzero_si128();
    if (length < 16) {
        alignas(16) unsigned char buffer[16] = {};
        if (length > 0) std::memcpy(buffer, data, length);
        block.part[0] = _mm_load_si128(reinterpret_cast<const __m128i*>(buffer));
        if constexpr (contents == Contents::secret) explicit_bzero(buffer, sizeof buffer);
        block.part[1] = block.part[2] = block.part[3] = zero;
        return block;
    }
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + length - 16));
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t start = 16 * i;
        if (start + 16 <= length) {
            block.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + start));
        } else if (start >= length) {
            block.part[i] = zero;
        } else {
            const auto* mask = slideMask + (start + 16 - length);
            block.part[i] =
                _mm_shuffle_epi8(last, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
        }
    }
    return block;
}

// The last block of an HMAC inner hash: the message (at most 55 bytes), 0x80, zeros and the bit
// length of key block and message.
KESTROVA_SHA_INLINE BlockBytes messageBlock(const unsigned char* message,
                                            std::size_t messageLength) {
    BlockBytes block = paddedBlock<Contents::publicData>(message, messageLength);
    const auto* marker = oneHot + 16 - messageLength % 16;
    __m128i& markerPart = block.part[messageLength / 16];
    markerPart =
        _mm_or_si128(markerPart, _mm_loadu_si128(reinterpret_cast<const __m128i*>(marker)));
    const auto bits = static_cast<long long>(__builtin_bswap64((64 + messageLength) * 8));
    block.part[3] = _mm_or_si128(block.part[3], _mm_set_epi64x(bits, 0));
    return block;
}

// The one-block MACs proper, from the key block (zero-padded key) in registers.
KESTROVA_SHA_INLINE void hmacSha1Short(BlockBytes keyBlock, const unsigned char* message,
                                       std::size_t messageLength, unsigned char* out) {
    // The two key compressions are independent; the CPU overlaps them.
    const Sha1State start = sha1InitialState();
    Sha1State inner = sha1CompressBlock(start, xorPad(keyBlock, 0x36));
    const Sha1State outer = sha1CompressBlock(start, xorPad(keyBlock, 0x5c));
    inner = sha1CompressBlock(inner, messageBlock(message, messageLength));

    // The outer message is the inner digest (A..D, then E), 0x80, zeros and 672 bits.
    const __m128i eAndMarker =
        _mm_blend_epi16(_mm_set_epi32(0, static_cast<int>(0x80000000), 0, 0), inner.e, 0xC0);
    const Sha1State mac = sha1Compress(outer, inner.abcd, eAndMarker, _mm_setzero_si128(),
                                       _mm_set_epi32(0, 0, 0, (64 + 20) * 8));

    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(mac.abcd, reverse));
    const auto e = __builtin_bswap32(static_cast<std::uint32_t>(_mm_extract_epi32(mac.e, 3)));
    std::memcpy(out + 16, &e, sizeof e);
}

KESTROVA_SHA_INLINE void hmacSha256Short(BlockBytes keyBlock, const unsigned char* message,
                                         std::size_t messageLength, unsigned char* out) {
    const Sha256State start = sha256FromWords(sha256Initial);
    Sha256State inner = sha256CompressBlock(start, xorPad(keyBlock, 0x36));
    const Sha256State outer = sha256CompressBlock(start, xorPad(keyBlock, 0x5c));
    inner = sha256CompressBlock(inner, messageBlock(message, messageLength));

    // The outer message is the inner digest, 0x80, zeros and 768 bits.
    const Sha256State mac = sha256Compress(outer, sha256Words0To3(inner), sha256Words4To7(inner),
                                           _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000)),
                                           _mm_set_epi32((64 + 32) * 8, 0, 0, 0));

    const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(sha256Words0To3(mac), swap));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_shuffle_epi8(sha256Words4To7(mac), swap));
}

}  // namespace

bool shaExtensionsEnabled() {
    return cpuSupport && allowedByTests.load(std::memory_order_relaxed);
}

void setShaExtensionsAllowed(bool allowed) {
    allowedByTests.store(allowed);
}

KESTROVA_SHA_TARGET
void hmacSha1ShortWithExtensions(const unsigned char* key, std::size_t keyLength,
                                 const unsigned char* message, std::size_t messageLength,
                                 unsigned char* out) {
    hmacSha1Short(paddedBlock<Contents::secret>(key, keyLength), message, messageLength, out);
}

KESTROVA_SHA_TARGET
void hmacSha1ShortWithExtensions(const PaddedKey& key, const unsigned char* message,
                                 std::size_t messageLength, unsigned char* out) {
    hmacSha1Short(alignedBlock(key.bytes), message, messageLength, out);
}

KESTROVA_SHA_TARGET
void hmacSha256ShortWithExtensions(const unsigned char* key, std::size_t keyLength,
                                   const unsigned char* message, std::size_t messageLength,
                                   unsigned char* out) {
    hmacSha256Short(paddedBlock<Contents::secret>(key, keyLength), message, messageLength, out);
}

KESTROVA_SHA_TARGET
void hmacSha256ShortWithExtensions(const PaddedKey& key, const unsigned char* message,
                                   std::size_t messageLength, unsigned char* out) {
    hmacSha256Short(alignedBlock(key.bytes), message, messageLength, out);
}

// Each iteration hashes a 32-byte message after the key block, so both its blocks end in the
// same padding: 0x80, zeros and 768 bits. The digest of one compression is the first half of the
// next one's block as it stands, so U never leaves the registers.
KESTROVA_SHA_TARGET
void pbkdf2Sha256RoundsWithExtensions(const std::uint32_t* innerState,
                                      const std::uint32_t* outerState, std::uint32_t* u,
                                      std::uint32_t* accumulator, int rounds) {
    const Sha256State inner = sha256FromWords(innerState);
    const Sha256State outer = sha256FromWords(outerState);
    const __m128i marker = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000));
    const __m128i bitLength = _mm_set_epi32((64 + 32) * 8, 0, 0, 0);

    Sha256State current = sha256FromWords(u);
    Sha256State sum = sha256FromWords(accumulator);
    for (int round = 0; round < rounds; ++round) {
        const Sha256State innerDigest = sha256Compress(inner, sha256Words0To3(current),
                                                       sha256Words4To7(current), marker, bitLength);
        current = sha256Compress(outer, sha256Words0To3(innerDigest), sha256Words4To7(innerDigest),
                                 marker, bitLength);
        sum.abef = _mm_xor_si128(sum.abef, current.abef);
        sum.cdgh = _mm_xor_si128(sum.cdgh, current.cdgh);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), sha256Words0To3(current));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + 4), sha256Words4To7(current));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(accumulator), sha256Words0To3(sum));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(accumulator + 4), sha256Words4To7(sum));
}

#else  // no SHA extensions on this architecture

bool shaExtensionsEnabled() {
    return false;
}

void setShaExtensionsAllowed(bool) {}

void hmacSha1ShortWithExtensions(const unsigned char*, std::size_t, const unsigned char*,
                                 std::size_t, unsigned char*) {
    std::abort();
}

void hmacSha256ShortWithExtensions(const unsigned char*, std::size_t, const unsigned char*,
                                   std::size_t, unsigned char*) {
    std::abort();
}

void hmacSha1ShortWithExtensions(const PaddedKey&, const unsigned char*, std::size_t,
                                 unsigned char*) {
    std::abort();
}

void hmacSha256ShortWithExtensions(const PaddedKey&, const unsigned char*, std::size_t,
                                   unsigned char*) {
    std::abort();
}

void pbkdf2Sha256RoundsWithExtensions(const std::uint32_t*, const std::uint32_t*, std::uint32_t*,
                                      std::uint32_t*, int) {
    std::abort();
}

#endif

}  // namespace kestrova::crypto::detail
