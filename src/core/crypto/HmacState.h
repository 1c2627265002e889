#pragma once

// Private to the crypto layer: the SHA block-function traits and the pre-computed HMAC states
// shared by the HMAC and PBKDF2 code.

#include <openssl/sha.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/crypto/ScopedWipe.h"

namespace kestrova::crypto::detail {

// OpenSSL 3 marks the SHA block functions deprecated (they are still exported). The warning is
// silenced for these wrappers only, so that no includer has to define anything before its first
// OpenSSL include, and the rest of the crypto layer calls the block functions through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct Sha1 {
    using Context = SHA_CTX;
    using Word = std::uint32_t;
    static constexpr std::size_t blockLength = 64;
    static constexpr std::size_t digestLength = 20;
    static constexpr std::size_t lengthFieldLength = 8;

    static void init(Context* context) { SHA1_Init(context); }
    static void update(Context* context, const unsigned char* data, std::size_t length) {
        SHA1_Update(context, data, length);
    }
    static void final(unsigned char* digest, Context* context) { SHA1_Final(digest, context); }
    static void transform(Context* context, const unsigned char* block) {
        SHA1_Transform(context, block);
    }
    // The chaining state h0…h4, the only part of a context that the block function changes.
    static void* state(Context& context) { return &context.h0; }
    static const void* state(const Context& context) { return &context.h0; }
    static constexpr std::size_t stateLength = 5 * sizeof(Word);
};
static_assert(offsetof(SHA_CTX, h4) == offsetof(SHA_CTX, h0) + 4 * sizeof(SHA_LONG));

struct Sha256 {
    using Context = SHA256_CTX;
    using Word = std::uint32_t;
    static constexpr std::size_t blockLength = 64;
    static constexpr std::size_t digestLength = 32;
    static constexpr std::size_t lengthFieldLength = 8;

    static void init(Context* context) { SHA256_Init(context); }
    static void update(Context* context, const unsigned char* data, std::size_t length) {
        SHA256_Update(context, data, length);
    }
    static void final(unsigned char* digest, Context* context) { SHA256_Final(digest, context); }
    static void transform(Context* context, const unsigned char* block) {
        SHA256_Transform(context, block);
    }
    static void* state(Context& context) { return context.h; }
    static const void* state(const Context& context) { return context.h; }
    static constexpr std::size_t stateLength = sizeof(Context::h);
};

struct Sha512 {
    using Context = SHA512_CTX;
    using Word = std::uint64_t;
    static constexpr std::size_t blockLength = 128;
    static constexpr std::size_t digestLength = 64;
    static constexpr std::size_t lengthFieldLength = 16;

    static void init(Context* context) { SHA512_Init(context); }
    static void update(Context* context, const unsigned char* data, std::size_t length) {
        SHA512_Update(context, data, length);
    }
    static void final(unsigned char* digest, Context* context) { SHA512_Final(digest, context); }
    static void transform(Context* context, const unsigned char* block) {
        SHA512_Transform(context, block);
    }
    static void* state(Context& context) { return context.h; }
    static const void* state(const Context& context) { return context.h; }
    static constexpr std::size_t stateLength = sizeof(Context::h);
};

#pragma GCC diagnostic pop

inline void storeBigEndian(unsigned char* out, std::uint32_t word) {
    word = __builtin_bswap32(word);
    std::memcpy(out, &word, sizeof word);
}

inline void storeBigEndian(unsigned char* out, std::uint64_t word) {
    word = __builtin_bswap64(word);
    std::memcpy(out, &word, sizeof word);
}

// Writes the digest held in the chaining state (the state words, big-endian, one after the
// other): Hash::digestLength bytes. 32-bit words go out four at a time, byte-swapped in a 16-byte
// vector and written with one 16-byte store: the next block-function call reads its block in
// 16-byte loads, and a wide load that spans several narrow stores waits for them to retire
// instead of taking the data straight from the store buffer. The vector type is the compiler's
// generic one (plain shifts and masks), so no instruction-set flag is needed.
template <class Hash>
void storeDigest(const typename Hash::Context& context, unsigned char* out) {
    static_assert(std::endian::native == std::endian::little);
    const auto* state = static_cast<const unsigned char*>(Hash::state(context));
    using Word = typename Hash::Word;
    if constexpr (sizeof(Word) == 4) {
        using Words = std::uint32_t __attribute__((vector_size(16)));
        constexpr std::size_t quads = Hash::digestLength / sizeof(Words);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < quads; ++k) {
            Words v;
            std::memcpy(&v, state + k * sizeof v, sizeof v);
            v = v << 24 | (v & 0xff00) << 8 | (v >> 8 & 0xff00) | v >> 24;
            std::memcpy(out + k * sizeof v, &v, sizeof v);
        }
        for (std::size_t k = quads * 4; k < Hash::digestLength / 4; ++k) {  // SHA-1's fifth word
            Word last;
            std::memcpy(&last, state + k * 4, sizeof last);
            storeBigEndian(out + k * 4, last);
        }
    } else {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < Hash::digestLength / sizeof(Word); ++k) {
            Word word;
            std::memcpy(&word, state + k * sizeof word, sizeof word);
            storeBigEndian(out + k * sizeof word, word);
        }
    }
}

// Completes a final block that already holds `dataLength` bytes of data: the 0x80 marker, zeros
// and the big-endian bit length of the whole message (`messageLength` bytes, earlier blocks
// included). `dataLength` must leave room for the marker and the length field.
template <class Hash>
void padInPlace(unsigned char* block, std::size_t dataLength, std::size_t messageLength) {
    block[dataLength] = 0x80;
    std::memset(block + dataLength + 1, 0, Hash::blockLength - dataLength - 1);
    storeBigEndian(block + Hash::blockLength - 8, static_cast<std::uint64_t>(messageLength * 8));
}

// The longest message whose HMAC inner hash is a single block after the key block: the message,
// the 0x80 marker and the length field fill at most one block.
template <class Hash>
constexpr std::size_t oneBlockMessageLength = Hash::blockLength - 1 - Hash::lengthFieldLength;

// The HMAC inner and outer chaining states after the key block (key XOR ipad / opad), computed
// once per key. Both contexts have consumed exactly one block, so they can be continued with the
// hash's Update/Final or driven block by block with its Transform. Wiped on destruction.
template <class Hash>
class HmacState {
public:
    using Context = typename Hash::Context;

    HmacState(const unsigned char* key, std::size_t keyLength) {
        unsigned char block[Hash::blockLength] = {};
        const ScopedWipe wipeBlock(block);
        if (keyLength > Hash::blockLength) {
            Context keyContext;
            const ScopedWipe wipeKeyContext(keyContext);
            Hash::init(&keyContext);
            Hash::update(&keyContext, key, keyLength);
            Hash::final(block, &keyContext);
        } else if (keyLength > 0) {
            std::memcpy(block, key, keyLength);
        }
        for (unsigned char& byte : block) {
            byte ^= 0x36;
        }
        Hash::init(&inner_);
        Hash::update(&inner_, block, Hash::blockLength);
        for (unsigned char& byte : block) {
            byte ^= 0x36 ^ 0x5c;
        }
        Hash::init(&outer_);
        Hash::update(&outer_, block, Hash::blockLength);
    }

    ~HmacState() {
        const ScopedWipe wipeInner(inner_);
        const ScopedWipe wipeOuter(outer_);
    }

    HmacState(const HmacState&) = delete;
    HmacState& operator=(const HmacState&) = delete;

    const Context& inner() const { return inner_; }
    const Context& outer() const { return outer_; }

    // HMAC of a message of any length, continuing the pre-computed contexts with Update/Final.
    // Writes Hash::digestLength bytes.
    void mac(const unsigned char* message, std::size_t messageLength, unsigned char* out) const {
        unsigned char innerDigest[Hash::digestLength];
        Context context = inner_;
        const ScopedWipe wipeDigest(innerDigest);
        const ScopedWipe wipeContext(context);
        if (messageLength > 0) {
            Hash::update(&context, message, messageLength);
        }
        Hash::final(innerDigest, &context);
        context = outer_;
        Hash::update(&context, innerDigest, Hash::digestLength);
        Hash::final(out, &context);
    }

private:
    Context inner_;
    Context outer_;
};

// HMAC of a message of at most oneBlockMessageLength<Hash> bytes for a key used once, such as
// the code generator's counter under an account's secret, with the key already laid out in
// `block`: Hash::blockLength bytes, the key (at most a block) followed by zeros. The block is the
// work area throughout: key XOR ipad and key XOR opad give the inner and outer states through the
// block function, then it carries the padded message and the padded inner digest. Four
// compressions and no copy of the key. The caller wipes `block`; the two chaining states, the
// only key-dependent part of the contexts, are wiped here. Writes Hash::digestLength bytes.
template <class Hash>
void macWithKeyBlock(unsigned char* block, const unsigned char* message, std::size_t messageLength,
                     unsigned char* out) {
    typename Hash::Context inner;
    typename Hash::Context outer;
    const ScopedWipe wipeInner(Hash::state(inner), Hash::stateLength);
    const ScopedWipe wipeOuter(Hash::state(outer), Hash::stateLength);
    for (std::size_t i = 0; i < Hash::blockLength; ++i) block[i] ^= 0x36;
    Hash::init(&inner);
    Hash::transform(&inner, block);
    // The block function leaves its input alone: turn the same block into key XOR opad.
    for (std::size_t i = 0; i < Hash::blockLength; ++i) block[i] ^= 0x36 ^ 0x5c;
    Hash::init(&outer);
    Hash::transform(&outer, block);

    if (messageLength > 0) std::memcpy(block, message, messageLength);
    padInPlace<Hash>(block, messageLength, Hash::blockLength + messageLength);
    Hash::transform(&inner, block);
    storeDigest<Hash>(inner, block);
    padInPlace<Hash>(block, Hash::digestLength, Hash::blockLength + Hash::digestLength);
    Hash::transform(&outer, block);
    storeDigest<Hash>(outer, out);
}

// The same for a key given as bytes: the key block is the key (or its digest when longer than a
// block), zero-padded.
template <class Hash>
void oneShotShortMac(const unsigned char* key, std::size_t keyLength, const unsigned char* message,
                     std::size_t messageLength, unsigned char* out) {
    unsigned char block[Hash::blockLength] = {};
    const ScopedWipe wipeBlock(block);
    if (keyLength > Hash::blockLength) {
        typename Hash::Context keyContext;
        const ScopedWipe wipeKeyContext(keyContext);
        Hash::init(&keyContext);
        Hash::update(&keyContext, key, keyLength);
        Hash::final(block, &keyContext);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    macWithKeyBlock<Hash>(block, message, messageLength, out);
}

}  // namespace kestrova::crypto::detail
