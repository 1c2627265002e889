#pragma once

#include <QByteArray>

namespace kestrova::crypto::AesGcm {

inline constexpr int keyLength = 32;
inline constexpr int nonceLength = 12;
inline constexpr int tagLength = 16;

// AES-256-GCM in the combined form: 12-byte random nonce, ciphertext, 16-byte tag. The tag also
// covers `associatedData`, which is not stored: opening needs the same bytes again (it binds a
// sealed value to where it belongs). Throws CryptoError (invalidKey, operationFailed).
QByteArray seal(const QByteArray& key, const QByteArray& plaintext,
                const QByteArray& associatedData = {});

// Opens the combined form. Throws CryptoError: dataTooShort for fewer than 28 bytes,
// authenticationFailed when the tag does not match (wrong key, other associated data or altered
// bytes), invalidKey.
QByteArray open(const QByteArray& key, const QByteArray& combined,
                const QByteArray& associatedData = {});

}  // namespace kestrova::crypto::AesGcm
