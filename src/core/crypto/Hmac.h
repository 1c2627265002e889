#pragma once

#include <QByteArray>

#include <cstddef>

namespace kestrova::crypto {

enum class HashFunction { SHA1, SHA256, SHA512 };

// Digest (and so MAC) length in bytes: 20, 32 or 64.
int digestLength(HashFunction function);

// HMAC (RFC 2104) of any key and message. Computed over OpenSSL's SHA block functions with the
// inner and outer states pre-computed; checked against OpenSSL's own HMAC in the tests.
QByteArray hmac(HashFunction function, const QByteArray& key, const QByteArray& message);

// Fast path for a message that fits in one block after the hash padding: at most
// maximumShortMessageLength(function) bytes (55 for SHA-1 and SHA-256, 111 for SHA-512).
// Writes digestLength(function) bytes to `mac`. Used by the code generator for its 8-byte counter.
std::size_t maximumShortMessageLength(HashFunction function);
void hmacShortMessage(HashFunction function, const unsigned char* key, std::size_t keyLength,
                      const unsigned char* message, std::size_t messageLength, unsigned char* mac);

// Length of the hash's message block in bytes: 64, 64 or 128.
std::size_t blockLength(HashFunction function);

// The same for a key already laid out as the HMAC key block, so that a key decoded in place is
// never copied: `keyBlock` holds blockLength(function) bytes, the key followed by zeros. The block
// serves as the work area and is left holding key-derived bytes: the caller wipes it.
void hmacShortMessageWithKeyBlock(HashFunction function, unsigned char* keyBlock,
                                  const unsigned char* message, std::size_t messageLength,
                                  unsigned char* mac);

}  // namespace kestrova::crypto
