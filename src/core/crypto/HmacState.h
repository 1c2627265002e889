#pragma once

// Private to the crypto layer: the SHA block-function traits and the pre-computed HMAC states
// shared by the HMAC and PBKDF2 code.

#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/ScopedWipe.h"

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
    static Word stateWord(const Context& context, std::size_t index) {
        const Word words[] = {context.h0, context.h1, context.h2, context.h3, context.h4};
        return words[index];
    }
};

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
    static Word stateWord(const Context& context, std::size_t index) { return context.h[index]; }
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
    static Word stateWord(const Context& context, std::size_t index) { return context.h[index]; }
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

// Writes the first `length` bytes of the digest held in the chaining state (the state words,
// big-endian, one after the other). `length` is a multiple of the word size.
template <class Hash>
void storeDigest(const typename Hash::Context& context, unsigned char* out, std::size_t length) {
    using Word = typename Hash::Word;
    for (std::size_t index = 0; index < length / sizeof(Word); ++index) {
        storeBigEndian(out + index * sizeof(Word), Hash::stateWord(context, index));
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
// the code generator's counter under an account's secret: the inner and outer states come
// straight from the key block through the block function, then one more call each hashes the
// message block and the inner digest block. Four compressions and little else; everything
// key-dependent lives in one place, wiped once. Writes Hash::digestLength bytes.
template <class Hash>
void oneShotShortMac(const unsigned char* key, std::size_t keyLength, const unsigned char* message,
                     std::size_t messageLength, unsigned char* out) {
    struct Work {
        unsigned char block[Hash::blockLength];
        typename Hash::Context inner;
        typename Hash::Context outer;
    } work;
    const ScopedWipe wipeWork(work);
    // The key block: the key (or its digest when longer than a block), zero-padded, XOR ipad.
    std::memset(work.block, 0, Hash::blockLength);
    if (keyLength > Hash::blockLength) {
        Hash::init(&work.inner);
        Hash::update(&work.inner, key, keyLength);
        Hash::final(work.block, &work.inner);
    } else if (keyLength > 0) {
        std::memcpy(work.block, key, keyLength);
    }
    for (unsigned char& byte : work.block) byte ^= 0x36;
    Hash::init(&work.inner);
    Hash::transform(&work.inner, work.block);
    // The block function leaves its input alone: turn the same block into key XOR opad.
    for (unsigned char& byte : work.block) byte ^= 0x36 ^ 0x5c;
    Hash::init(&work.outer);
    Hash::transform(&work.outer, work.block);

    if (messageLength > 0) std::memcpy(work.block, message, messageLength);
    padInPlace<Hash>(work.block, messageLength, Hash::blockLength + messageLength);
    Hash::transform(&work.inner, work.block);
    storeDigest<Hash>(work.inner, work.block, Hash::digestLength);
    padInPlace<Hash>(work.block, Hash::digestLength, Hash::blockLength + Hash::digestLength);
    Hash::transform(&work.outer, work.block);
    storeDigest<Hash>(work.outer, out, Hash::digestLength);
}

}  // namespace kestrova::crypto::detail
