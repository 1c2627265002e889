#include "Pbkdf2.h"

#include "core/crypto/CryptoError.h"
#include "core/crypto/HmacState.h"
#include "core/crypto/ScopedWipe.h"

#include <algorithm>

namespace kestrova::crypto {
namespace {

using detail::HmacState;
using detail::Sha256;

constexpr std::size_t wordCount = Sha256::digestLength / sizeof(std::uint32_t);

// Everything one output block of PBKDF2 touches, in one place so it is wiped at once. `block` is
// the final (and only) block of a 32-byte HMAC message after the 64-byte key block: U as bytes,
// the 0x80 marker, zeros and the bit length 768. The same block serves the outer hash, whose
// message (the inner digest) has the same length.
struct Workspace {
    alignas(16) unsigned char block[Sha256::blockLength];
    std::uint32_t accumulator[wordCount];
    SHA256_CTX context;
};

std::uint32_t loadBigEndian(const unsigned char* in) {
    std::uint32_t word;
    std::memcpy(&word, in, sizeof word);
    return __builtin_bswap32(word);
}

// One output block T_i = U_1 ^ U_2 ^ … ^ U_c, as state words in work.accumulator.
// U_1 = HMAC(P, S || INT(i)) continues the pre-computed states with Update/Final. Every further U
// is two block-function calls on the pre-padded block: the inner hash from the ipad state, then
// the outer from the opad state over the inner digest, which goes back into the block.
void deriveBlock(const HmacState<Sha256>& state, const QByteArray& salt, std::uint32_t index,
                 int iterations, Workspace& work) {
    unsigned char indexBytes[4];
    detail::storeBigEndian(indexBytes, index);

    SHA256_CTX& context = work.context;
    context = state.inner();
    if (!salt.isEmpty()) {
        Sha256::update(&context, reinterpret_cast<const unsigned char*>(salt.constData()),
                       static_cast<std::size_t>(salt.size()));
    }
    Sha256::update(&context, indexBytes, sizeof indexBytes);
    Sha256::final(work.block, &context);
    context = state.outer();
    Sha256::update(&context, work.block, Sha256::digestLength);
    Sha256::final(work.block, &context);
    for (std::size_t j = 0; j < wordCount; ++j) {
        work.accumulator[j] = loadBigEndian(work.block + j * 4);
    }
    detail::padInPlace<Sha256>(work.block, Sha256::digestLength,
                               Sha256::blockLength + Sha256::digestLength);

    for (int round = 1; round < iterations; ++round) {
        std::copy_n(state.inner().h, wordCount, context.h);
        Sha256::transform(&context, work.block);
        detail::storeDigest<Sha256>(context, work.block);

        std::copy_n(state.outer().h, wordCount, context.h);
        Sha256::transform(&context, work.block);
        detail::storeDigest<Sha256>(context, work.block);
        for (std::size_t j = 0; j < wordCount; ++j) {
            work.accumulator[j] ^= context.h[j];
        }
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
    const ScopedWipe wipeWork(work);

    QByteArray derived(keyLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(derived.data());
    std::uint32_t index = 1;
    for (qsizetype offset = 0; offset < derived.size(); offset += Sha256::digestLength, ++index) {
        deriveBlock(state, salt, index, iterations, work);
        // The block is done with; it now carries T_i as bytes.
        for (std::size_t j = 0; j < wordCount; ++j) {
            detail::storeBigEndian(work.block + j * 4, work.accumulator[j]);
        }
        const auto length = std::min<qsizetype>(Sha256::digestLength, derived.size() - offset);
        std::memcpy(out + offset, work.block, static_cast<std::size_t>(length));
    }
    return derived;
}

}  // namespace kestrova::crypto
