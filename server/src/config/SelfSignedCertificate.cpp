#include "SelfSignedCertificate.h"

#include <QFile>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace kestrova::server::SelfSignedCertificate {

namespace {

// Adapts an OpenSSL free function to a unique_ptr deleter as a stateless type, so the smart
// pointer needs no deleter object when it is constructed.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* value) const { Free(value); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Takes the oldest queued OpenSSL error for the message and clears the rest of the queue, so a
// later failure does not report a stale reason.
[[noreturn]] void fail(const char* what) {
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    ERR_clear_error();
    throw std::runtime_error(std::string(what) + ": " + reason);
}

// Treats zero and negative results as failure, the convention of the OpenSSL calls it wraps, which
// return 1 on success.
void check(int result, const char* what) {
    if (result <= 0) fail(what);
}

// The certificate is passed as both issuer and subject so that the "hash" subject key identifier
// can read the public key already set. The extension is appended at the end (-1) and freed here
// whether or not adding it succeeded.
void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) fail("certificate extension");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added, "certificate extension");
}

// Fields go in before the extensions because the subject key identifier hashes the public key set
// just before them, and signing comes last because any field changed after it would void the
// signature.
Certificate makeCertificate(EVP_PKEY* key, qint64 nowMs, int days) {
    Certificate certificate(X509_new());
    if (!certificate) fail("certificate");
    X509* cert = certificate.get();
    // Version value 2 is X.509 v3, the version that carries extensions.
    check(X509_set_version(cert, 2), "certificate version");
    // A random 127-bit serial: positive, and new for every certificate an operator makes.
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial), "certificate serial");
    // BN_bin2bn reads the bytes big-endian, so this clears the number's highest bit.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet =
        number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
    BN_free(number);
    if (!serialSet) fail("certificate serial");
    // Milliseconds are truncated to whole seconds (nowMs 1500 gives 1). Both bounds are taken from
    // this caller-given start rather than from the machine clock.
    const time_t now = static_cast<time_t>(nowMs / 1000);
    time_t start = now;
    // notBefore is the start itself; notAfter is `days` days after it, so the default of 365 gives
    // a year of validity.
    if (X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, &start) == nullptr ||
        X509_time_adj_ex(X509_getm_notAfter(cert), days, 0, &start) == nullptr) {
        fail("certificate validity");
    }
    X509_NAME* name = X509_get_subject_name(cert);
    check(
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0),
        "certificate name");
    // Self-signed: the issuer name is the subject name just built.
    check(X509_set_issuer_name(cert, name), "certificate issuer");
    check(X509_set_pubkey(cert, key), "certificate key");
    // Names the host both by DNS name and by IP address, so a client that connects to either form
    // finds it in the certificate.
    addExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(cert, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, NID_ext_key_usage, "serverAuth");
    addExtension(cert, NID_subject_key_identifier, "hash");
    check(X509_sign(cert, key, EVP_sha256()), "certificate signature");
    return certificate;
}

// Opens `path` for writing only if it does not exist yet, with `mode`.
Bio createNew(const QString& path, mode_t mode) {
    // QFile::encodeName gives the path in the file system's encoding for the POSIX call.
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes creation fail if the path appeared after write() checked it, so an existing
    // file is never overwritten. The mode is reduced by the umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path.toStdString() +
                                 (errno == EEXIST ? ": it exists already" : ""));
    }
    // BIO_CLOSE hands the descriptor to the BIO, which closes it when freed; only when the BIO
    // could not be made is it closed here.
    Bio bio(BIO_new_fd(fd, BIO_CLOSE));
    if (!bio) {
        ::close(fd);
        fail("file");
    }
    return bio;
}

}  // namespace

// Checks both files up front so nothing is generated when either exists; createNew() still refuses
// a file that appears in between.
void write(const QString& certificateFile, const QString& keyFile, qint64 nowMs, int days) {
    if (QFile::exists(certificateFile) || QFile::exists(keyFile)) {
        throw std::runtime_error("refusing to replace " + certificateFile.toStdString() + " or " +
                                 keyFile.toStdString());
    }
    Key key(EVP_EC_gen("P-256"));
    if (!key) fail("EC P-256 key");
    const Certificate certificate = makeCertificate(key.get(), nowMs, days);
    {
        // The block closes the key file before the certificate file is made; 0600 keeps the
        // private key its owner's, while the public certificate below is 0644.
        Bio out = createNew(keyFile, 0600);
        check(PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
              "writing the key");
        check(BIO_flush(out.get()), "writing the key");
    }
    Bio out = createNew(certificateFile, 0644);
    check(PEM_write_bio_X509(out.get(), certificate.get()), "writing the certificate");
    check(BIO_flush(out.get()), "writing the certificate");
}

}  // namespace kestrova::server::SelfSignedCertificate
