/*
 * Lays out a new deployment in one folder. It makes the folder (0700), two fresh 32-byte keys
 * through KeyFile::create, a self-signed TLS certificate with its key, and a sample configuration
 * whose paths point at them. write() checks that none of the five files exists before making any.
 * Each step throws on failure and the configuration is written last, so a configuration in the
 * folder means every earlier file was written. The sample is a raw string with @DIR@ placeholders
 * that sampleConfiguration() replaces with the folder's absolute path.
 */
#include "ServiceInit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "config/KeyFile.h"
#include "config/SelfSignedCertificate.h"
#include "core/crypto/ScopedWipe.h"

namespace kestrova::server::ServiceInit {

namespace {

// Keys left uncommented here must be ones ServiceConfig::load asks for, since it refuses any other
// key in the file.
const char sample[] = R"(; kestrova-sync configuration (INI; a line starting with ';' is a comment).
; Every key may be replaced at run time by an environment variable named
; KESTROVA_SYNC_<SECTION>_<KEY> in upper case, e.g. KESTROVA_SYNC_DATABASE_PASSWORD for
; "password" in [database]: the place for secrets. Relative paths are taken from this file's
; folder. A key commented out keeps the default shown. Put a value that holds ';' or ',' in
; double quotes.

[http]
; The IP address to listen on. Without a certificate and key (plain HTTP) it must be a loopback
; address (127.0.0.0/8 or ::1), for a reverse proxy on this machine; the service refuses anything
; else. 0.0.0.0 or :: listen on every interface (HTTPS only).
listen = 127.0.0.1
port = 8443
; The path every route lies below; requests outside it are answered 404.
;base_path = /api/
; TLS certificate (PEM, the chain after the leaf) and its private key (PEM). Both, or neither
; for plain HTTP on loopback.
certificate = @DIR@/tls.crt
key = @DIR@/tls.key
; Largest request body in bytes; larger requests are answered 413.
;body_limit = 1048576
; Worker threads; each open connection holds one while it is kept alive, and each opens its own
; database connection: with PostgreSQL keep threads x processes below max_connections.
;threads = 64
; Connections accepted while every worker is busy wait in a queue this long; beyond it a
; connection is answered 503 at once.
;queue_length = 128
; Connections one client address may hold at once (waiting or served); more are answered 429.
;connections_per_address = 16
; Seconds an idle connection is kept open.
;keep_alive_seconds = 5
; Seconds a request's head may take to arrive, however steadily it trickles in (on a new
; connection counted from the start, the TLS handshake included); then 408 and the connection
; closes. A head is also refused (431) beyond 64 KiB or 100 fields.
;head_timeout_seconds = 10
; Seconds a request's body may take once its head is in; 0 gives 10 plus one per 64 KiB of
; body_limit (26 for the default limit).
;body_timeout_seconds = 0
; true when a reverse proxy on this machine forwards the requests: the client address that the
; sign-in limits count is then the last one the proxy added to X-Forwarded-For (read only from
; loopback peers). connections_per_address does not count loopback peers then: every client
; arrives through the proxy, which must limit connections per client itself.
;trust_proxy = false

[database]
; sqlite (one file) or postgresql (several service processes may share one database).
backend = sqlite
; SQLite: the database file (WAL mode: keep the -wal and -shm files beside it).
path = @DIR@/kestrova-sync.sqlite3
; PostgreSQL: host (or a socket folder starting with '/'), port, database, user, password.
;host = 127.0.0.1
;port = 5432
;name = kestrova
;user = kestrova
;password =

[vault]
; The 32-byte key that seals every stored payload (AES-256-GCM), readable by its owner only.
; Back it up with the database: without it the stored payloads cannot be opened.
sealing_key = @DIR@/sealing.key
; The setup guides, a JSON file {"guides": [...]}; empty: the built-in Russian set, which is
; installed as share/kestrova-sync/guides.json to copy and edit.
;guides =
; Items one account may keep, deleted ones included (they stay listed so other devices learn of
; the deletion); beyond it a new item is refused (409). Each item's payload is at most 1 KiB and
; lists in under 3 KiB: keep max_items below 10000 x (32 MiB / 30 MiB) so that a full account's
; listing stays under the clients' 32 MiB answer limit.
;max_items = 10000

[mail]
; Letters with e-mail codes go through SMTP when smtp_host is set, otherwise into the outbox
; folder as files for the operator to read.
;smtp_host =
;smtp_port = 587
; STARTTLS before authenticating; false only for a relay on loopback.
;smtp_starttls = true
;smtp_user =
;smtp_password =
;from = Kestrova <no-reply@localhost>
outbox = @DIR@/outbox

[accounts]
; Lifetimes in seconds of access tokens, refresh tokens and e-mail codes.
;access_token_seconds = 900
;refresh_token_seconds = 5184000
;code_seconds = 600
; Wrong entries of one e-mail code before it is void.
;code_tries = 5
;minimum_password_length = 8
; Seconds a refresh token just exchanged still answers the same new tokens (a retry whose answer
; was lost); presented later, it ends its session. 0: never.
;refresh_grace_seconds = 60
; Within the window (seconds): sign-in attempts and code requests allowed per client address,
; and per account from one client address; and failed attempts (a wrong password or code) per
; account from all addresses together. Beyond any of them the service answers 429.
;attempts_per_address = 30
;attempts_per_account = 10
;failures_per_account = 100
;attempt_window_seconds = 900
; Argon2id cost of password hashes: passes, memory in KiB, lanes.
;argon2_time_cost = 3
;argon2_memory_kib = 65536
;argon2_parallelism = 1
; Memory in KiB that password hashes may take together: as many run at once as fit (at least
; one); the others wait up to argon2_wait_ms, then the request is answered 503.
;argon2_memory_budget_kib = 262144
;argon2_wait_ms = 5000
; The 32-byte key under which e-mail codes are stored (HMAC-SHA256), readable by its owner
; only; made at start when missing. Several processes of one deployment need the same file.
code_key = @DIR@/codes.key

[log]
; debug, info, warning or error. Logs are JSON lines on stderr, without secrets.
level = info
)";

// Creates `path` only if it is absent (O_EXCL) and gives it `mode`. The bytes go out in one write
// followed by an fsync; a short write or a failed fsync counts as failure, and the descriptor is
// closed either way before the throw.
void writeNew(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot create " + path.toStdString());
    const bool written =
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size() &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written) throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

// Replaces every @DIR@; with folder /srv/k, "@DIR@/tls.crt" becomes "/srv/k/tls.crt".
QString sampleConfiguration(const QString& folder) {
    return QString::fromUtf8(sample).replace(QStringLiteral("@DIR@"), folder);
}

void write(const QString& folder, qint64 nowMs) {
    const QDir dir(folder);
    // The folder holds the database and the keys: its owner's alone, whatever the umask. A
    // folder that exists already keeps the mode its maker gave it.
    if (!QDir().mkpath(QFileInfo(dir.absolutePath()).absolutePath()) ||
        (::mkdir(QFile::encodeName(dir.absolutePath()).constData(), 0700) != 0 && errno != EEXIST))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
    // The absolute path goes into the sample, so its paths do not depend on where the
    // configuration file is later moved.
    const QString absolute = dir.absolutePath();
    const QString config = dir.filePath(QStringLiteral("kestrova-sync.conf"));
    const QString sealingKey = dir.filePath(QStringLiteral("sealing.key"));
    const QString codeKey = dir.filePath(QStringLiteral("codes.key"));
    const QString certificate = dir.filePath(QStringLiteral("tls.crt"));
    const QString key = dir.filePath(QStringLiteral("tls.key"));
    // All five are checked before anything is written, so a refusal leaves the folder untouched;
    // the certificate and configuration writers also refuse a file that appears afterwards.
    for (const QString& file : {config, sealingKey, codeKey, certificate, key}) {
        if (QFile::exists(file))
            throw std::runtime_error(file.toStdString() + " exists already; nothing was written");
    }
    for (const QString& file : {sealingKey, codeKey}) {
        // The key bytes are not used here; they are held only until the end of this pass, under
        // crypto::ScopedWipe.
        QByteArray secret = KeyFile::create(file);
        const crypto::ScopedWipe wipe(secret);
    }
    // Uses SelfSignedCertificate's default validity of 365 days.
    SelfSignedCertificate::write(certificate, key, nowMs);
    // At 0640 the group may read the configuration, unlike the keys; written last, its presence
    // shows that the other four files exist.
    writeNew(config, sampleConfiguration(absolute).toUtf8(), 0640);
}

}  // namespace kestrova::server::ServiceInit
