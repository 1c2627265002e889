/*
 * Loads ServiceConfig from an INI file with environment overrides through ConfigReader.
 * ConfigReader looks each key up, converts and range-checks it, and records which keys were asked
 * for. load() reads the sections in turn through the read* helpers. Each helper starts from its
 * settings struct's defaults and replaces only what the file or the environment sets. Secret keys
 * are read from files whose group and other permission bits must all be clear. refuseUnknownKeys()
 * runs after every reader, so a file key that no reader asked for is reported as unknown, and each
 * failure throws ConfigError naming the key or the variable that supplied it.
 */
#include "ServiceConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <sys/stat.h>

#include <limits>
#include <optional>

#include "config/ConfigError.h"

namespace kestrova::server {

namespace {

// Size in bytes of the sealing and code keys; readKeyFile refuses a file of any other length.
constexpr qint64 keyBytes = 32;

// Reads "section/key" values, an environment variable replacing the file's value, and
// remembers which keys it was asked for so that a misspelt key in the file is refused rather
// than silently ignored.
class ConfigReader {
public:
    // The file's folder is resolved once, so relative paths resolve against the file's location
    // rather than the working directory.
    ConfigReader(const QString& file, QProcessEnvironment environment)
        : settings_(file, QSettings::IniFormat),
          environment_(std::move(environment)),
          folder_(QFileInfo(file).absoluteDir()) {
        // QSettings treats a missing file as empty, hence this explicit readability check; a file
        // that exists but does not parse shows up in status() instead.
        if (!QFileInfo(file).isReadable())
            throw ConfigError(QStringLiteral("cannot read the configuration file %1").arg(file));
        if (settings_.status() != QSettings::NoError)
            throw ConfigError(
                QStringLiteral("the configuration file %1 is not valid INI").arg(file));
    }

    // Maps a key to its override variable, e.g. "http/base_path" becomes
    // KESTROVA_SYNC_HTTP_BASE_PATH.
    static QString variable(const QString& key) {
        QString name = key.toUpper();
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        return QStringLiteral("KESTROVA_SYNC_") + name;
    }

    // The key is recorded first, so a key answered from the environment, or absent altogether,
    // still counts as known. A set variable wins even when empty, so it can blank a file value.
    // Environment values come back untrimmed; file values are trimmed.
    std::optional<QString> text(const QString& key) {
        asked_.insert(key);
        const QString name = variable(key);
        if (environment_.contains(name)) return environment_.value(name);
        if (!settings_.contains(key)) return std::nullopt;
        const QVariant value = settings_.value(key);
        // QSettings reads an unquoted value with commas as a list.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.toString().trimmed();
    }

    QString text(const QString& key, const QString& fallback) {
        return text(key).value_or(fallback);
    }

    // An empty value stays empty so callers can tell an unset path. Anything else is made absolute
    // against the file's folder and normalised, e.g. "../data/x.db" beside /etc/k/k.conf gives
    // /etc/data/x.db.
    QString path(const QString& key, const QString& fallback = {}) {
        const QString value = text(key, fallback);
        return value.isEmpty() ? value : QDir::cleanPath(folder_.absoluteFilePath(value));
    }

    // The default maximum is INT_MAX so that values later cast to int fit; callers that keep a
    // qint64 pass a wider bound. A missing key returns the fallback without any range check. Text
    // such as "12abc" or "1.5" fails toLongLong and is refused like an out-of-range number.
    qint64 integer(const QString& key, qint64 fallback, qint64 minimum,
                   qint64 maximum = std::numeric_limits<int>::max()) {
        const std::optional<QString> value = text(key);
        if (!value) return fallback;
        bool ok = false;
        const qint64 number = value->toLongLong(&ok);
        if (!ok || number < minimum || number > maximum) {
            fail(key,
                 QStringLiteral("must be a whole number from %1 to %2").arg(minimum).arg(maximum));
        }
        return number;
    }

    // Accepts true/yes/1 and false/no/0 in any letter case; anything else, an empty value
    // included, is refused.
    bool flag(const QString& key, bool fallback) {
        const std::optional<QString> value = text(key);
        if (!value) return fallback;
        const QString lower = value->toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("yes") ||
            lower == QLatin1String("1"))
            return true;
        if (lower == QLatin1String("false") || lower == QLatin1String("no") ||
            lower == QLatin1String("0"))
            return false;
        fail(key, QStringLiteral("must be true or false"));
    }

    // Names the environment variable when it is set, since its value took precedence and is the
    // one at fault; otherwise it names the file key. The read* helpers also call it for checks of
    // their own after reading.
    [[noreturn]] void fail(const QString& key, const QString& reason) const {
        const QString name = variable(key);
        const QString where = environment_.contains(name)
                                  ? QStringLiteral("environment variable %1").arg(name)
                                  : QStringLiteral("configuration key \"%1\"").arg(key);
        throw ConfigError(where + QStringLiteral(": ") + reason);
    }

    // allKeys() lists only the file's keys, so variables set in the environment alone are never
    // checked here.
    void refuseUnknownKeys() const {
        for (const QString& key : settings_.allKeys()) {
            if (!asked_.contains(key))
                throw ConfigError(QStringLiteral("unknown configuration key \"%1\"").arg(key));
        }
    }

private:
    QSettings settings_;
    QProcessEnvironment environment_;
    QDir folder_;
    // Every key passed to text(), directly or through path(), integer() or flag().
    QSet<QString> asked_;
};

// Starts from the HttpSettings defaults, so each missing key keeps its default; certificate and
// key default to empty and are not checked here for appearing together.
HttpSettings readHttp(ConfigReader& in) {
    HttpSettings http;
    http.listenAddress = in.text(QStringLiteral("http/listen"), http.listenAddress);
    http.port = static_cast<quint16>(in.integer(QStringLiteral("http/port"), http.port, 1, 65535));
    http.basePath = in.text(QStringLiteral("http/base_path"), http.basePath);
    // Both slashes are needed: "/api/" passes, while "/api" and "api/" are refused. A lone "/"
    // passes, since its one character both starts and ends it.
    if (!http.basePath.startsWith(QLatin1Char('/')) || !http.basePath.endsWith(QLatin1Char('/')))
        in.fail(QStringLiteral("http/base_path"), QStringLiteral("must start and end with '/'"));
    http.certificateFile = in.path(QStringLiteral("http/certificate"));
    http.keyFile = in.path(QStringLiteral("http/key"));
    // The body limit keeps qint64's full range rather than the int ceiling the other HTTP numbers
    // use.
    http.bodyLimitBytes = in.integer(QStringLiteral("http/body_limit"), http.bodyLimitBytes, 1024,
                                     std::numeric_limits<qint64>::max());
    http.workerThreads =
        static_cast<int>(in.integer(QStringLiteral("http/threads"), http.workerThreads, 1, 4096));
    http.keepAliveSeconds = static_cast<int>(
        in.integer(QStringLiteral("http/keep_alive_seconds"), http.keepAliveSeconds, 1, 3600));
    http.trustProxy = in.flag(QStringLiteral("http/trust_proxy"), http.trustProxy);
    http.headTimeoutSeconds = static_cast<int>(
        in.integer(QStringLiteral("http/head_timeout_seconds"), http.headTimeoutSeconds, 1, 3600));
    // Unlike the head timeout, 0 is allowed here.
    http.bodyTimeoutSeconds = static_cast<int>(
        in.integer(QStringLiteral("http/body_timeout_seconds"), http.bodyTimeoutSeconds, 0, 86400));
    http.connectionsPerAddress = static_cast<int>(in.integer(
        QStringLiteral("http/connections_per_address"), http.connectionsPerAddress, 1, 1000000));
    http.queueLength = static_cast<int>(
        in.integer(QStringLiteral("http/queue_length"), http.queueLength, 0, 1000000));
    return http;
}

// Every PostgreSQL key is read whatever the backend, so all of them count as known even in a
// SQLite deployment. Only the SQLite path is ever required, and only for SQLite.
DatabaseSettings readDatabase(ConfigReader& in) {
    DatabaseSettings database;
    const QString backend = in.text(QStringLiteral("database/backend"), QStringLiteral("sqlite"));
    if (backend == QLatin1String("sqlite")) {
        database.backend = SqlBackend::sqlite;
    } else if (backend == QLatin1String("postgresql")) {
        database.backend = SqlBackend::postgresql;
    } else {
        in.fail(QStringLiteral("database/backend"), QStringLiteral("must be sqlite or postgresql"));
    }
    database.sqlitePath = in.path(QStringLiteral("database/path"));
    database.host = in.text(QStringLiteral("database/host"), database.host);
    database.port =
        static_cast<int>(in.integer(QStringLiteral("database/port"), database.port, 1, 65535));
    database.name = in.text(QStringLiteral("database/name"), database.name);
    database.user = in.text(QStringLiteral("database/user"), database.user);
    database.password = in.text(QStringLiteral("database/password"), {});
    if (database.backend == SqlBackend::sqlite && database.sqlitePath.isEmpty())
        in.fail(QStringLiteral("database/path"), QStringLiteral("is needed for SQLite"));
    return database;
}

// Reads a 32-byte key from `file`, which its owner alone may read; `key` names the setting.
QByteArray readKeyFile(ConfigReader& in, const QString& key, const QString& file) {
    // The permission bits are checked before opening. Any group or other bit, read or not, is
    // refused: mode 0640 fails, while 0600 or 0400 pass.
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        in.fail(key, QStringLiteral("cannot read %1").arg(file));
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        in.fail(key, QStringLiteral("%1 may be read by others: make it readable by its owner "
                                    "only (chmod 600)")
                         .arg(file));
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) in.fail(key, QStringLiteral("cannot read %1").arg(file));
    // Reading one byte past the key size tells a longer file from an exact one: 32 bytes pass,
    // while 31, or 33 and more, fail.
    QByteArray bytes = source.read(keyBytes + 1);
    if (bytes.size() != keyBytes)
        in.fail(key, QStringLiteral("%1 must hold exactly 32 bytes").arg(file));
    return bytes;
}

// The sealing key has no default: an unset key fails here, before any file is examined.
QByteArray readSealingKey(ConfigReader& in) {
    const QString key = QStringLiteral("vault/sealing_key");
    const QString file = in.path(key);
    if (file.isEmpty()) in.fail(key, QStringLiteral("is needed: the file of the 32-byte key"));
    return readKeyFile(in, key, file);
}

// The code key lives beside the sealing key unless the configuration says otherwise. A
// deployment from before it existed has no such file: the service makes one at start.
void readCodeKey(ConfigReader& in, ServiceConfig& config, const QString& sealingKeyFile) {
    const QString key = QStringLiteral("accounts/code_key");
    // The default is codes.key in the sealing key's folder; a configured relative path still
    // resolves against the configuration file's folder.
    config.codeKeyFile =
        in.path(key, QFileInfo(sealingKeyFile).absoluteDir().filePath(QStringLiteral("codes.key")));
    // When the file is absent, only codeKeyFile is set and codeKey keeps the value
    // AccountsSettings gave it. An existing file must pass the same checks as the sealing key.
    if (QFileInfo::exists(config.codeKeyFile))
        config.accounts.codeKey = readKeyFile(in, key, config.codeKeyFile);
}

MailSettings readMail(ConfigReader& in) {
    MailSettings mail;
    mail.smtpHost = in.text(QStringLiteral("mail/smtp_host"), {});
    mail.smtpPort =
        static_cast<int>(in.integer(QStringLiteral("mail/smtp_port"), mail.smtpPort, 1, 65535));
    mail.smtpStartTls = in.flag(QStringLiteral("mail/smtp_starttls"), mail.smtpStartTls);
    mail.smtpUser = in.text(QStringLiteral("mail/smtp_user"), {});
    mail.smtpPassword = in.text(QStringLiteral("mail/smtp_password"), {});
    mail.from = in.text(QStringLiteral("mail/from"), mail.from);
    mail.outboxFolder = in.path(QStringLiteral("mail/outbox"));
    // Letters need somewhere to go: without an SMTP host, the outbox folder is required.
    if (mail.smtpHost.isEmpty() && mail.outboxFolder.isEmpty())
        in.fail(QStringLiteral("mail/outbox"),
                QStringLiteral("is needed when no SMTP host is set"));
    return mail;
}

AccountsSettings readAccounts(ConfigReader& in) {
    AccountsSettings a;
    // 366 days in seconds, so that a leap year fits. Access tokens may last up to one year and
    // refresh tokens up to ten.
    const qint64 year = 366LL * 24 * 3600;
    // Down to a second: tests wait a short lifetime out to meet expired tokens.
    a.accessTokenLifetimeSeconds = in.integer(QStringLiteral("accounts/access_token_seconds"),
                                              a.accessTokenLifetimeSeconds, 1, year);
    a.refreshTokenLifetimeSeconds = in.integer(QStringLiteral("accounts/refresh_token_seconds"),
                                               a.refreshTokenLifetimeSeconds, 300, 10 * year);
    a.codeLifetimeSeconds =
        in.integer(QStringLiteral("accounts/code_seconds"), a.codeLifetimeSeconds, 60, 86400);
    a.codeTries =
        static_cast<int>(in.integer(QStringLiteral("accounts/code_tries"), a.codeTries, 1, 100));
    a.minimumPasswordLength = static_cast<int>(in.integer(
        QStringLiteral("accounts/minimum_password_length"), a.minimumPasswordLength, 8, 1024));
    a.attemptsPerAddress = static_cast<int>(
        in.integer(QStringLiteral("accounts/attempts_per_address"), a.attemptsPerAddress, 1));
    a.attemptsPerAccount = static_cast<int>(
        in.integer(QStringLiteral("accounts/attempts_per_account"), a.attemptsPerAccount, 1));
    a.failuresPerAccount = static_cast<int>(
        in.integer(QStringLiteral("accounts/failures_per_account"), a.failuresPerAccount, 1));
    a.attemptWindowSeconds = in.integer(QStringLiteral("accounts/attempt_window_seconds"),
                                        a.attemptWindowSeconds, 1, 86400);
    a.argon2TimeCost = static_cast<quint32>(
        in.integer(QStringLiteral("accounts/argon2_time_cost"), a.argon2TimeCost, 1, 100));
    a.argon2MemoryKiB =
        static_cast<quint32>(in.integer(QStringLiteral("accounts/argon2_memory_kib"),
                                        a.argon2MemoryKiB, 8 * 1024, 4 * 1024 * 1024));
    a.argon2Parallelism = static_cast<quint32>(
        in.integer(QStringLiteral("accounts/argon2_parallelism"), a.argon2Parallelism, 1, 64));
    // The budget may reach quint32's maximum, which exceeds int, so it passes an explicit upper
    // bound.
    a.argon2MemoryBudgetKiB = static_cast<quint32>(
        in.integer(QStringLiteral("accounts/argon2_memory_budget_kib"), a.argon2MemoryBudgetKiB,
                   8 * 1024, std::numeric_limits<quint32>::max()));
    a.argon2WaitMs = static_cast<int>(
        in.integer(QStringLiteral("accounts/argon2_wait_ms"), a.argon2WaitMs, 0, 600000));
    a.refreshGraceSeconds = in.integer(QStringLiteral("accounts/refresh_grace_seconds"),
                                       a.refreshGraceSeconds, 0, 3600);
    return a;
}

}  // namespace

// The sealing key's path is read a second time for readCodeKey; text() has no side effect beyond
// recording the key, so both reads agree.
ServiceConfig ServiceConfig::load(const QString& file, const QProcessEnvironment& environment) {
    ConfigReader in(file, environment);
    ServiceConfig config;
    config.http = readHttp(in);
    config.database = readDatabase(in);
    config.vault.sealingKey = readSealingKey(in);
    config.vault.guidesFile = in.path(QStringLiteral("vault/guides"));
    config.vault.maxItems =
        static_cast<int>(in.integer(QStringLiteral("vault/max_items"), config.vault.maxItems, 1));
    config.mail = readMail(in);
    // Accounts are read before the code key because this assignment replaces the whole
    // AccountsSettings; loading the key first would lose it.
    config.accounts = readAccounts(in);
    readCodeKey(in, config, in.path(QStringLiteral("vault/sealing_key")));
    const QString level = in.text(QStringLiteral("log/level"), QStringLiteral("info"));
    // parseLevel fills logLevel on success; a false return leaves the default and fails with the
    // four accepted names.
    if (!ServiceLog::parseLevel(level, config.logLevel))
        in.fail(QStringLiteral("log/level"),
                QStringLiteral("must be debug, info, warning or error"));
    // This must stay last: a key read by any step after it would be refused as unknown.
    in.refuseUnknownKeys();
    return config;
}

}  // namespace kestrova::server
