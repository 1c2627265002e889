#include "AesGcm.h"

#include "crypto/CryptoError.h"
#include "crypto/ScopedWipe.h"
#include "crypto/SecureRandom.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace kestrova::crypto::AesGcm {
namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

[[noreturn]] void fail(CryptoError::Code code = CryptoError::Code::operationFailed) {
    throw CryptoError(code);
}

void requireKey(const QByteArray& key) {
    if (key.size() != keyLength) {
        fail(CryptoError::Code::invalidKey);
    }
}

Context newContext() {
    Context context(EVP_CIPHER_CTX_new());
    if (!context) {
        fail();
    }
    return context;
}

const unsigned char* bytes(const QByteArray& array, qsizetype offset = 0) {
    return reinterpret_cast<const unsigned char*>(array.constData()) + offset;
}

// Runs the cipher over `length` input bytes in pieces small enough for OpenSSL's int lengths.
// GCM is a stream mode: the output is as long as the input.
template <class Update>
bool process(Update update, EVP_CIPHER_CTX* context, unsigned char* out, const unsigned char* in,
             qsizetype length) {
    constexpr qsizetype piece = INT_MAX / 2;
    for (qsizetype done = 0; done < length;) {
        const int size = static_cast<int>(std::min(piece, length - done));
        int written = 0;
        if (update(context, out + done, &written, in + done, size) != 1 || written != size) {
            return false;
        }
        done += size;
    }
    return true;
}

// Feeds the associated data, which GCM authenticates without encrypting.
template <class Update>
bool authenticate(Update update, EVP_CIPHER_CTX* context, const QByteArray& associatedData) {
    if (associatedData.isEmpty()) return true;
    if (associatedData.size() > INT_MAX) return false;
    int written = 0;
    return update(context, nullptr, &written, bytes(associatedData),
                  static_cast<int>(associatedData.size())) == 1;
}

}  // namespace

QByteArray seal(const QByteArray& key, const QByteArray& plaintext,
                const QByteArray& associatedData) {
    requireKey(key);
    const QByteArray nonce = secureRandomBytes(nonceLength);
    const Context context = newContext();
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        !authenticate(EVP_EncryptUpdate, context.get(), associatedData)) {
        fail();
    }

    QByteArray combined(nonceLength + plaintext.size() + tagLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(combined.data());
    std::memcpy(out, nonce.constData(), nonceLength);
    unsigned char* ciphertext = out + nonceLength;
    int finalLength = 0;
    if (!process(EVP_EncryptUpdate, context.get(), ciphertext, bytes(plaintext),
                 plaintext.size()) ||
        EVP_EncryptFinal_ex(context.get(), ciphertext + plaintext.size(), &finalLength) != 1 ||
        finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength,
                            ciphertext + plaintext.size()) != 1) {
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
    unsigned char tag[tagLength];
    std::memcpy(tag, bytes(combined, nonceLength + ciphertextLength), tagLength);

    const Context context = newContext();
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(combined)) != 1 ||
        !authenticate(EVP_DecryptUpdate, context.get(), associatedData)) {
        fail();
    }

    QByteArray plaintext(ciphertextLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
    // Nothing of an unauthenticated plaintext leaves this function.
    const auto refuse = [&plaintext](CryptoError::Code code) {
        const ScopedWipe wipe(plaintext);
        fail(code);
    };
    if (!process(EVP_DecryptUpdate, context.get(), out, bytes(combined, nonceLength),
                 ciphertextLength) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, tag) != 1) {
        refuse(CryptoError::Code::operationFailed);
    }
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(context.get(), out + ciphertextLength, &finalLength) != 1) {
        refuse(CryptoError::Code::authenticationFailed);
    }
    return plaintext;
}

}  // namespace kestrova::crypto::AesGcm
