#include "BackupManager.h"

#include <QTextBoundaryFinder>

#include "core/backup/BackupErrors.h"
#include "core/backup/BackupHeader.h"
#include "core/backup/BackupPlaintext.h"
#include "core/crypto/AesGcm.h"
#include "core/crypto/Pbkdf2.h"
#include "core/crypto/ScopedWipe.h"
#include "core/crypto/SecureRandom.h"

namespace kestrova::BackupManager {

namespace {

constexpr int saltLength = 16;
constexpr int minimumPasswordLength = 8;

qsizetype userPerceivedLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

QByteArray derivedKey(const QString& password, const QByteArray& salt) {
    QByteArray passwordBytes = password.toUtf8();
    crypto::ScopedWipe erasePassword(passwordBytes);
    return crypto::pbkdf2HmacSha256(passwordBytes, salt, iterations, crypto::AesGcm::keyLength);
}

std::vector<OTPAccount> decrypted(BackupHeader header, const QString& password) {
    // The cipher layer takes only 96-bit nonces; any other IV is refused like a bad tag.
    if (header.iv.size() != crypto::AesGcm::nonceLength) {
        throw BackupError(BackupError::Code::invalidData);
    }
    QByteArray key = derivedKey(password, header.salt);
    crypto::ScopedWipe eraseKey(key);
    // The cipher takes nonce and ciphertext as one buffer: it is built in the nonce's place and
    // the ciphertext dropped, so that one copy of it is held while it is opened.
    QByteArray sealed = std::move(header.iv);
    sealed.append(header.ciphertext);
    header.ciphertext = QByteArray();
    QByteArray plaintext = crypto::AesGcm::open(key, sealed);
    crypto::ScopedWipe erasePlaintext(plaintext);
    sealed = QByteArray();
    return BackupPlaintext::read(plaintext);
}

}  // namespace

QString exportBackup(const std::vector<OTPAccount>& accounts, const QString& password) {
    if (userPerceivedLength(password) < minimumPasswordLength) {
        throw BackupError(BackupError::Code::weakPassword);
    }
    const QByteArray salt = crypto::secureRandomBytes(saltLength);
    QByteArray key = derivedKey(password, salt);
    crypto::ScopedWipe eraseKey(key);

    std::vector<OTPAccount> kept;
    for (const OTPAccount& account : accounts) {
        if (!account.deletedAt) kept.push_back(account);
    }
    QByteArray plaintext = BackupPlaintext::write(kept);
    crypto::ScopedWipe erasePlaintext(plaintext);

    // The cipher draws the 12-byte nonce itself and puts it in front of ciphertext and tag.
    const QByteArray sealed = crypto::AesGcm::seal(key, plaintext);
    const BackupHeader header{salt, sealed.first(crypto::AesGcm::nonceLength),
                              sealed.sliced(crypto::AesGcm::nonceLength)};
    return header.write();
}

std::vector<OTPAccount> importBackup(const QString& text, const QString& password) {
    BackupHeader header = BackupHeader::read(text);
    try {
        return decrypted(std::move(header), password);
    } catch (const BackupError&) {
        throw;
    } catch (...) {
        // A wrong password, an altered byte and a refused nonce all end here.
        throw BackupError(BackupError::Code::invalidData);
    }
}

}  // namespace kestrova::BackupManager
