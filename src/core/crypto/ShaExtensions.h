#pragma once

// Private to the crypto layer: the two hot loops of the system — the code generator's one-block
// HMAC and the PBKDF2 iteration — written for the x86 SHA extensions. OpenSSL uses the same
// instructions inside SHA*_Transform, but each call there moves the state and the block through
// memory and converts them to and from the instructions' register layout; in a chain of dependent
// one-block compressions that overhead is a fifth of the work. Here the state stays in registers
// from one compression to the next. Everything is checked against OpenSSL in the tests, and
// callers fall back to the block-function path when the CPU lacks the extensions.

#include <cstddef>
#include <cstdint>

#include "crypto/PaddedKey.h"

namespace kestrova::crypto::detail {

// True when this CPU has the SHA extensions (with SSSE3 and SSE4.1), unless a test has turned
// them off to exercise the portable path.
bool shaExtensionsEnabled();

// For tests only: turns the extension paths off (false) or back on where the CPU has them.
void setShaExtensionsAllowed(bool allowed);

// HMAC of a message that fits in one block with its padding, for a key of at most one block.
// keyLength (or key.length) <= 64, messageLength <= 55; writes 20 (SHA-1) or 32 (SHA-256) bytes.
void hmacSha1ShortWithExtensions(const unsigned char* key, std::size_t keyLength,
                                 const unsigned char* message, std::size_t messageLength,
                                 unsigned char* out);
void hmacSha1ShortWithExtensions(const PaddedKey& key, const unsigned char* message,
                                 std::size_t messageLength, unsigned char* out);
void hmacSha256ShortWithExtensions(const unsigned char* key, std::size_t keyLength,
                                   const unsigned char* message, std::size_t messageLength,
                                   unsigned char* out);
void hmacSha256ShortWithExtensions(const PaddedKey& key, const unsigned char* message,
                                   std::size_t messageLength, unsigned char* out);

// `rounds` PBKDF2-HMAC-SHA256 iterations after the first. innerState and outerState are the
// HMAC chaining states after the key blocks; u holds the current U and accumulator the running
// XOR, both as the eight digest words (h0..h7). On return u holds the last U and accumulator
// includes every U computed.
void pbkdf2Sha256RoundsWithExtensions(const std::uint32_t* innerState,
                                      const std::uint32_t* outerState, std::uint32_t* u,
                                      std::uint32_t* accumulator, int rounds);

}  // namespace kestrova::crypto::detail
