#define OPENSSL_SUPPRESS_DEPRECATED

#include "Pbkdf2.h"

#include "crypto/CryptoError.h"
#include "crypto/HmacState.h"
#include "crypto/ShaExtensions.h"

#include <algorithm>
#include <bit>

namespace kestrova::crypto {
namespace {

using crypto::detail::HmacState;
using crypto::detail::Sha256;

constexpr std::size_t wordCount = Sha256::digestLength / sizeof(std::uint32_t);

// Everything one output block of PBKDF2 touches, in one aligned place so it can be cleansed at
// once. `block` is the final (and only) block of a 32-byte HMAC message after the 64-byte key
// block: U as big-endian bytes, the 0x80 marker, zeros and the bit length 768. The same block
// serves the outer hash, whose message (the inner digest) has the same length.
struct alignas(64) Workspace {
    std::uint32_t block[Sha256::blockLength / sizeof(std::uint32_t)];
    std::uint32_t accumulator[wordCount];
    std::uint32_t u[wordCount];
    std::uint32_t innerState[wordCount];
    std::uint32_t outerState[wordCount];
    unsigned char firstU[Sha256::digestLength];
    SHA256_CTX context;
};

std::uint32_t loadBigEndian(const unsigned char* in) {
    std::uint32_t word;
    std::memcpy(&word, in, sizeof word);
    return __builtin_bswap32(word);
}

// Four state words in one 16-byte vector (GCC vector extension: one SSE register on x86).
using Words = std::uint32_t __attribute__((vector_size(16)));
using Bytes = unsigned char __attribute__((vector_size(16)));

Words loadWords(const std::uint32_t* words) {
    Words vector;
    std::memcpy(&vector, words, sizeof vector);
    return vector;
}

void storeWords(std::uint32_t* words, Words vector) { std::memcpy(words, &vector, sizeof vector); }

// Each word to big-endian byte order: one pshufb where SSSE3 is there.
Words byteSwapWords(Words words) {
    constexpr Bytes order = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    return std::bit_cast<Words>(__builtin_shuffle(std::bit_cast<Bytes>(words), order));
}

#if defined(__x86_64__) || defined(__i386__)
#define KESTROVA_BYTE_SHUFFLE_CLONES __attribute__((target_clones("default", "ssse3")))
#else
#define KESTROVA_BYTE_SHUFFLE_CLONES
#endif

// The remaining `rounds` U values of one output block. Each is two block-function calls on the
// pre-padded block: the inner hash from the ipad state, then the outer from the opad state over
// the inner digest. The chain from one call's state to the next call's block is the whole cost
// beyond the compressions, so it is kept short: the digest goes back into the block byte-swapped
// in 16-byte vectors (the block function reads block and state in 16-byte loads, and narrower
// stores just before them would stall store forwarding), and it is XORed into the accumulator as
// state words. A clone with SSSE3 (every CPU with SHA extensions has it) is picked at load time.
KESTROVA_BYTE_SHUFFLE_CLONES
void iterate(Workspace& work, int rounds) {
    SHA256_CTX& context = work.context;
    const auto* blockBytes = reinterpret_cast<const unsigned char*>(work.block);
    const Words inner[2] = {loadWords(work.innerState), loadWords(work.innerState + 4)};
    const Words outer[2] = {loadWords(work.outerState), loadWords(work.outerState + 4)};
    Words sum[2] = {loadWords(work.accumulator), loadWords(work.accumulator + 4)};

    for (int round = 0; round < rounds; ++round) {
        storeWords(context.h, inner[0]);
        storeWords(context.h + 4, inner[1]);
        SHA256_Transform(&context, blockBytes);
        storeWords(work.block, byteSwapWords(loadWords(context.h)));
        storeWords(work.block + 4, byteSwapWords(loadWords(context.h + 4)));

        storeWords(context.h, outer[0]);
        storeWords(context.h + 4, outer[1]);
        SHA256_Transform(&context, blockBytes);
        const Words u[2] = {loadWords(context.h), loadWords(context.h + 4)};
        sum[0] ^= u[0];
        sum[1] ^= u[1];
        storeWords(work.block, byteSwapWords(u[0]));
        storeWords(work.block + 4, byteSwapWords(u[1]));
    }
    storeWords(work.accumulator, sum[0]);
    storeWords(work.accumulator + 4, sum[1]);
}

// One output block T_i = U_1 ^ U_2 ^ … ^ U_c. U_1 = HMAC(P, S || INT(i)) goes through the general
// path; the following ones come from the SHA extension loop where the CPU has it, else from
// iterate().
void deriveBlock(const HmacState<Sha256>& state, const QByteArray& salt, std::uint32_t index,
                 int iterations, Workspace& work) {
    unsigned char indexBytes[4];
    crypto::detail::storeBigEndian(indexBytes, index);

    SHA256_CTX& context = work.context;
    context = state.inner();
    if (!salt.isEmpty()) {
        SHA256_Update(&context, salt.constData(), static_cast<std::size_t>(salt.size()));
    }
    SHA256_Update(&context, indexBytes, sizeof indexBytes);
    SHA256_Final(work.firstU, &context);
    context = state.outer();
    SHA256_Update(&context, work.firstU, sizeof work.firstU);
    SHA256_Final(work.firstU, &context);

    auto* blockBytes = reinterpret_cast<unsigned char*>(work.block);
    std::memcpy(blockBytes, work.firstU, Sha256::digestLength);
    crypto::detail::padInPlace<Sha256>(blockBytes, Sha256::digestLength,
                                       Sha256::blockLength + Sha256::digestLength);
    for (std::size_t j = 0; j < wordCount; ++j) {
        work.accumulator[j] = loadBigEndian(work.firstU + j * 4);
    }

    if (crypto::detail::shaExtensionsEnabled()) {
        std::memcpy(work.u, work.accumulator, sizeof work.u);
        crypto::detail::pbkdf2Sha256RoundsWithExtensions(work.innerState, work.outerState, work.u,
                                                         work.accumulator, iterations - 1);
    } else {
        iterate(work, iterations - 1);
    }
}

}  // namespace

QByteArray pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                            int keyLength) {
    if (iterations < 1 || keyLength < 1) {
        throw CryptoError(CryptoError::Code::operationFailed);
    }
    const HmacState<Sha256> state(reinterpret_cast<const unsigned char*>(password.constData()),
                                  static_cast<std::size_t>(password.size()));
    Workspace work;
    std::memcpy(work.innerState, state.inner().h, sizeof work.innerState);
    std::memcpy(work.outerState, state.outer().h, sizeof work.outerState);

    QByteArray derived(keyLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(derived.data());
    std::uint32_t index = 1;
    for (qsizetype offset = 0; offset < derived.size(); offset += Sha256::digestLength, ++index) {
        deriveBlock(state, salt, index, iterations, work);
        // firstU is done with; it now carries T_i as bytes.
        for (std::size_t j = 0; j < wordCount; ++j) {
            crypto::detail::storeBigEndian(work.firstU + j * 4, work.accumulator[j]);
        }
        const auto length = std::min<qsizetype>(Sha256::digestLength, derived.size() - offset);
        std::memcpy(out + offset, work.firstU, static_cast<std::size_t>(length));
    }
    OPENSSL_cleanse(&work, sizeof work);
    return derived;
}

}  // namespace kestrova::crypto
