#include "AesGcm.h"

#include "core/crypto/CryptoError.h"
#include "core/crypto/ScopedWipe.h"
#include "core/crypto/SecureRandom.h"

// AES-GCM through libgcrypt, which the keychain's library already loads and sets up: the vault
// is opened at every start, and OpenSSL's cipher layer would load its configuration and
// providers first (a few milliseconds and megabytes before the first frame).
#include <gcrypt.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

namespace kestrova::crypto::AesGcm {
namespace {

struct HandleDeleter {
    // Closing wipes the key schedule and the GCM state.
    void operator()(gcry_cipher_hd_t handle) const { gcry_cipher_close(handle); }
};
using Cipher = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, HandleDeleter>;

[[noreturn]] void fail(CryptoError::Code code = CryptoError::Code::operationFailed) {
    throw CryptoError(code);
}

void requireKey(const QByteArray& key) {
    if (key.size() != keyLength) {
        fail(CryptoError::Code::invalidKey);
    }
}

const unsigned char* bytes(const QByteArray& array, qsizetype offset = 0) {
    return reinterpret_cast<const unsigned char*>(array.constData()) + offset;
}

// The library's one-time set-up, once per process and before any other thread uses it. Its
// "initialisation finished" mark is left to the keychain's library, which installs its own secure
// memory allocator first when it comes second.
void setUpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) gcry_check_version(nullptr);
    });
}

// A cipher keyed and started at `nonce`, with the associated data already authenticated.
Cipher startCipher(const QByteArray& key, const unsigned char* nonce,
                   const QByteArray& associatedData) {
    setUpLibrary();
    gcry_cipher_hd_t raw = nullptr;
    if (gcry_cipher_open(&raw, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0) fail();
    Cipher cipher(raw);
    if (gcry_cipher_setkey(cipher.get(), key.constData(), keyLength) != 0 ||
        gcry_cipher_setiv(cipher.get(), nonce, nonceLength) != 0) {
        fail();
    }
    if (!associatedData.isEmpty() &&
        gcry_cipher_authenticate(cipher.get(), associatedData.constData(),
                                 static_cast<size_t>(associatedData.size())) != 0) {
        fail();
    }
    return cipher;
}

}  // namespace

QByteArray seal(const QByteArray& key, const QByteArray& plaintext,
                const QByteArray& associatedData) {
    requireKey(key);
    const QByteArray nonce = secureRandomBytes(nonceLength);
    const Cipher cipher = startCipher(key, bytes(nonce), associatedData);

    QByteArray combined(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(combined.data());
    std::memcpy(out, nonce.constData(), nonceLength);
    unsigned char* ciphertext = out + nonceLength;
    const auto length = static_cast<size_t>(plaintext.size());
    if (gcry_cipher_final(cipher.get()) != 0 ||
        gcry_cipher_encrypt(cipher.get(), ciphertext, length, bytes(plaintext), length) != 0 ||
        gcry_cipher_gettag(cipher.get(), ciphertext + length, tagLength) != 0) {
        fail();
    }
    return combined;
}

QByteArray open(const QByteArray& key, const QByteArray& combined,
                const QByteArray& associatedData) {
    requireKey(key);
    if (combined.size() < nonceLength + tagLength) {
        fail(CryptoError::Code::dataTooShort);
    }
    const qsizetype ciphertextLength = combined.size() - nonceLength - tagLength;
    const Cipher cipher = startCipher(key, bytes(combined), associatedData);

    QByteArray plaintext(ciphertextLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    // Nothing of an unauthenticated plaintext leaves this function.
    const auto refuse = [&plaintext](CryptoError::Code code) {
        const ScopedWipe wipe(plaintext);
        fail(code);
    };
    const auto length = static_cast<size_t>(ciphertextLength);
    if (gcry_cipher_final(cipher.get()) != 0 ||
        gcry_cipher_decrypt(cipher.get(), out, length, bytes(combined, nonceLength), length) != 0) {
        refuse(CryptoError::Code::operationFailed);
    }
    const gcry_error_t check = gcry_cipher_checktag(
        cipher.get(), bytes(combined, nonceLength + ciphertextLength), tagLength);
    if (gcry_err_code(check) == GPG_ERR_CHECKSUM) refuse(CryptoError::Code::authenticationFailed);
    if (check != 0) refuse(CryptoError::Code::operationFailed);
    return plaintext;
}

}  // namespace kestrova::crypto::AesGcm
