#pragma once

// Private to the crypto layer: the SHA block-function traits and the pre-computed HMAC states
// shared by the HMAC and PBKDF2 code. The including .cpp defines OPENSSL_SUPPRESS_DEPRECATED
// before any include, because the block functions are deprecated (still exported) in OpenSSL 3.
#ifndef OPENSSL_SUPPRESS_DEPRECATED
#error "Define OPENSSL_SUPPRESS_DEPRECATED at the top of the .cpp file, before any include"
#endif

#include <openssl/crypto.h>
#include <string.h>
#include <openssl/sha.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrova::crypto::detail {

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

// Wipes key material. explicit_bzero is an ordinary optimised memset that the compiler may not
// drop; OPENSSL_cleanse does the same job several times slower, which shows on the code path
// that runs for every visible account every second.
inline void secureZero(void* data, std::size_t length) { explicit_bzero(data, length); }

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

// The HMAC inner and outer chaining states after the key block (key XOR ipad / opad), computed
// once per key. Both contexts have consumed exactly one block, so they can be continued with the
// hash's Update/Final or driven block by block with its Transform. Cleansed on destruction.
template <class Hash>
class HmacState {
public:
    using Context = typename Hash::Context;

    HmacState(const unsigned char* key, std::size_t keyLength) {
        alignas(16) unsigned char block[Hash::blockLength] = {};
        if (keyLength > Hash::blockLength) {
            Context keyContext;
            Hash::init(&keyContext);
            Hash::update(&keyContext, key, keyLength);
            Hash::final(block, &keyContext);
            secureZero(&keyContext, sizeof keyContext);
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
        secureZero(block, sizeof block);
    }

    ~HmacState() {
        secureZero(&inner_, sizeof inner_);
        secureZero(&outer_, sizeof outer_);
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
        if (messageLength > 0) {
            Hash::update(&context, message, messageLength);
        }
        Hash::final(innerDigest, &context);
        context = outer_;
        Hash::update(&context, innerDigest, Hash::digestLength);
        Hash::final(out, &context);
        secureZero(innerDigest, sizeof innerDigest);
        secureZero(&context, sizeof context);
    }

    // HMAC of a message that fits in one block with its padding: one block-function call for the
    // inner hash and one for the outer. Writes Hash::digestLength bytes.
    void shortMac(const unsigned char* message, std::size_t messageLength,
                  unsigned char* out) const {
        alignas(16) unsigned char block[Hash::blockLength];
        if (messageLength > 0) {
            std::memcpy(block, message, messageLength);
        }
        padInPlace<Hash>(block, messageLength, Hash::blockLength + messageLength);
        Context context = inner_;
        Hash::transform(&context, block);

        storeDigest<Hash>(context, block, Hash::digestLength);
        padInPlace<Hash>(block, Hash::digestLength, Hash::blockLength + Hash::digestLength);
        context = outer_;
        Hash::transform(&context, block);

        storeDigest<Hash>(context, out, Hash::digestLength);
        secureZero(block, sizeof block);
        secureZero(&context, sizeof context);
    }

private:
    Context inner_;
    Context outer_;
};

// HMAC of a short message (see HmacState::shortMac) from the key block (the key zero-padded to
// a block), for a key used once: the key blocks go straight through the block function, and
// everything key-dependent lives in one place that is wiped with a single call. Every block is
// written before the first compression: a block function that reads its block right after it
// was written waits for those stores to reach the cache, so only the first one pays that wait.
// This is the code generator's path for SHA-512, and where the CPU lacks the SHA extensions:
// four compressions and little else.
template <class Hash>
void shortMacFromKeyBlock(const unsigned char* keyBlock, const unsigned char* message,
                          std::size_t messageLength, unsigned char* out) {
    struct Work {
        alignas(16) unsigned char innerKey[Hash::blockLength];
        alignas(16) unsigned char outerKey[Hash::blockLength];
        alignas(16) unsigned char message[Hash::blockLength];
        typename Hash::Context inner;
        typename Hash::Context outer;
    } work;
    for (std::size_t i = 0; i < Hash::blockLength; ++i) {
        work.innerKey[i] = keyBlock[i] ^ 0x36;
        work.outerKey[i] = keyBlock[i] ^ 0x5c;
    }
    if (messageLength > 0) std::memcpy(work.message, message, messageLength);
    padInPlace<Hash>(work.message, messageLength, Hash::blockLength + messageLength);

    Hash::init(&work.inner);
    Hash::transform(&work.inner, work.innerKey);
    Hash::init(&work.outer);
    Hash::transform(&work.outer, work.outerKey);
    Hash::transform(&work.inner, work.message);
    // The key blocks are done with: the inner digest's block goes where the inner key was.
    storeDigest<Hash>(work.inner, work.innerKey, Hash::digestLength);
    padInPlace<Hash>(work.innerKey, Hash::digestLength, Hash::blockLength + Hash::digestLength);
    Hash::transform(&work.outer, work.innerKey);
    storeDigest<Hash>(work.outer, out, Hash::digestLength);
    secureZero(&work, sizeof work);
}

// The same from the key itself: the key block is the key, or its digest when it is longer than
// a block, zero-padded.
template <class Hash>
void oneShotShortMac(const unsigned char* key, std::size_t keyLength, const unsigned char* message,
                     std::size_t messageLength, unsigned char* out) {
    alignas(16) unsigned char keyBlock[Hash::blockLength];
    std::size_t used = keyLength;
    if (keyLength > Hash::blockLength) {
        typename Hash::Context context;
        Hash::init(&context);
        Hash::update(&context, key, keyLength);
        Hash::final(keyBlock, &context);
        secureZero(&context, sizeof context);
        used = Hash::digestLength;
    } else if (keyLength > 0) {
        std::memcpy(keyBlock, key, keyLength);
    }
    std::memset(keyBlock + used, 0, Hash::blockLength - used);
    shortMacFromKeyBlock<Hash>(keyBlock, message, messageLength, out);
    secureZero(keyBlock, sizeof keyBlock);
}

}  // namespace kestrova::crypto::detail
