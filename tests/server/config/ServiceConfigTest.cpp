/*
 * Tests the service's first-run setup and its configuration loading. ServiceInit::write makes a
 * private folder holding two 32-byte keys, a self-signed certificate for localhost and a sample
 * configuration, and ServiceConfig::load reads that sample back with its defaults. load reads an
 * INI file, lets KESTROVA_SYNC_* variables override single keys, and resolves relative paths
 * against the file's folder. It refuses bad, unknown or badly protected values with a ConfigError
 * that names the key or the variable. The fixture writes a fresh file before each load, in a
 * folder that already holds a valid sealing key and a 31-byte one.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "config/ConfigError.h"
#include "config/ServiceConfig.h"
#include "config/ServiceInit.h"

namespace kestrova::server {
namespace {

// 2026-03-01T12:00:00Z
constexpr qint64 nowMs = 1772366400000;

// A path that cannot be stat'ed yields 0, since the struct starts zeroed and stat's result is not
// checked.
mode_t modeOf(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

// Returns an empty array when the file cannot be opened, so size and content checks fail instead
// of throwing.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ServiceInit, WritesAPrivateKeyACertificateForLocalhostAndASampleThatLoads) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("service"));
    // Under umask 022 the defaults would be 0755 and 0644. The 0700 and 0600 modes checked below
    // therefore come from write itself, and the previous umask is restored straight after.
    const mode_t previous = ::umask(022);
    ServiceInit::write(folder, nowMs);
    ::umask(previous);

    EXPECT_EQ(modeOf(folder), 0700u);
    const QString sealingKey = folder + QStringLiteral("/sealing.key");
    const QString codeKey = folder + QStringLiteral("/codes.key");
    EXPECT_EQ(contentsOf(sealingKey).size(), 32);
    EXPECT_EQ(modeOf(sealingKey), 0600u);
    EXPECT_EQ(contentsOf(codeKey).size(), 32);
    // Both keys are 32 bytes and must not be the same bytes.
    EXPECT_NE(contentsOf(codeKey), contentsOf(sealingKey));
    EXPECT_EQ(modeOf(codeKey), 0600u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/tls.key")), 0600u);

    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(folder + QStringLiteral("/tls.crt"));
    ASSERT_EQ(certificates.size(), 1);
    const QSslCertificate& certificate = certificates.first();
    const auto names = certificate.subjectAlternativeNames();
    EXPECT_TRUE(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
    EXPECT_TRUE(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
    // The certificate's validity begins exactly at the time passed to write and ends 365 days
    // later in UTC.
    EXPECT_EQ(certificate.effectiveDate().toMSecsSinceEpoch(), nowMs);
    EXPECT_EQ(certificate.expiryDate(),
              QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).addDays(365));
    QFile keyFile(folder + QStringLiteral("/tls.key"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // The private key must parse as an EC key of 256 bits.
    const QSslKey key(&keyFile, QSsl::Ec);
    ASSERT_FALSE(key.isNull());
    EXPECT_EQ(key.length(), 256);

    // The environment is empty, so every value comes from the sample file and its paths come back
    // absolute under the folder.
    const ServiceConfig config =
        ServiceConfig::load(folder + QStringLiteral("/kestrova-sync.conf"), QProcessEnvironment());
    EXPECT_EQ(config.http.listenAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config.http.port, 8443);
    EXPECT_EQ(config.http.basePath, QStringLiteral("/api/"));
    EXPECT_EQ(config.http.certificateFile, folder + QStringLiteral("/tls.crt"));
    EXPECT_EQ(config.http.keyFile, folder + QStringLiteral("/tls.key"));
    EXPECT_EQ(config.database.backend, SqlBackend::sqlite);
    EXPECT_EQ(config.database.sqlitePath, folder + QStringLiteral("/kestrova-sync.sqlite3"));
    EXPECT_EQ(config.mail.outboxFolder, folder + QStringLiteral("/outbox"));
    EXPECT_EQ(config.mail.from, QStringLiteral("Kestrova <no-reply@localhost>"));
    EXPECT_EQ(config.vault.sealingKey, contentsOf(sealingKey));
    EXPECT_EQ(config.accounts.codeKey, contentsOf(codeKey));
    // The limits the sample leaves at their defaults.
    EXPECT_EQ(config.http.headTimeoutSeconds, 10);
    // bodyTimeout is a method rather than a stored field, and its result with the sample's
    // defaults is 26.
    EXPECT_EQ(config.http.bodyTimeout(), 26);
    EXPECT_EQ(config.http.connectionsPerAddress, 16);
    EXPECT_EQ(config.http.queueLength, 128);
    EXPECT_EQ(config.vault.maxItems, 10000);
    EXPECT_EQ(config.accounts.attemptsPerAccount, 10);
    EXPECT_EQ(config.accounts.failuresPerAccount, 100);
    EXPECT_EQ(config.accounts.refreshGraceSeconds, 60);
    // 256 MiB expressed in KiB.
    EXPECT_EQ(config.accounts.argon2MemoryBudgetKiB, 256u * 1024);

    // A second run replaces nothing: the key that seals the data stays as it was.
    EXPECT_THROW(ServiceInit::write(folder, nowMs), std::runtime_error);
    EXPECT_EQ(contentsOf(sealingKey), config.vault.sealingKey);
}

// A folder with a valid sealing key and a configuration made of `values` ("section/key").
class ServiceConfigTest : public ::testing::Test {
protected:
    // Writes sealing.key with 32 bytes and sealing.key.short with 31, both readable and writable
    // only by the owner. The short one serves the case of a code key of the wrong size.
    void SetUp() override {
        QFile key(dir_.filePath(QStringLiteral("sealing.key")));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(QByteArray(32, 'k'));
        key.close();
        ASSERT_TRUE(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QFile shortKey(dir_.filePath(QStringLiteral("sealing.key.short")));
        ASSERT_TRUE(shortKey.open(QIODevice::WriteOnly));
        shortKey.write(QByteArray(31, 'k'));
        shortKey.close();
        ASSERT_TRUE(shortKey.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }

    // The three base keys are needed for load to succeed. A change with a null value replaces its
    // base value and is then skipped, so that key is missing from the file.
    QString write(const QMap<QString, QString>& changes) {
        QMap<QString, QString> values{
            {QStringLiteral("database/path"), QStringLiteral("data/sync.sqlite3")},
            {QStringLiteral("vault/sealing_key"), QStringLiteral("sealing.key")},
            {QStringLiteral("mail/outbox"), QStringLiteral("outbox")},
        };
        // QMap::insert with a map overwrites keys that are already present, so changes win over
        // the base values.
        values.insert(changes);
        const QString file = dir_.filePath(QStringLiteral("kestrova-sync.conf"));
        // The old file is removed first so QSettings does not carry over keys from an earlier
        // call.
        QFile::remove(file);
        QSettings settings(file, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!it.value().isNull()) settings.setValue(it.key(), it.value());
        }
        // The file is flushed before its path is returned, so load reads the new values from disk.
        settings.sync();
        return file;
    }

    QTemporaryDir dir_;
};

TEST_F(ServiceConfigTest, TheEnvironmentReplacesSingleKeysAndRelativePathsFollowTheFile) {
    const QString file = write({{QStringLiteral("database/backend"), QStringLiteral("postgresql")},
                                {QStringLiteral("database/password"), QStringLiteral("in-file")},
                                {QStringLiteral("http/port"), QStringLiteral("9000")}});
    QProcessEnvironment environment;
    // A variable names section and key in upper case joined by underscores, e.g. database/password
    // becomes KESTROVA_SYNC_DATABASE_PASSWORD. It replaces the file's value, as 9443 replaces
    // 9000, and can set a key the file lacks, like the SMTP host.
    environment.insert(QStringLiteral("KESTROVA_SYNC_DATABASE_PASSWORD"), QStringLiteral("secret"));
    environment.insert(QStringLiteral("KESTROVA_SYNC_HTTP_PORT"), QStringLiteral("9443"));
    environment.insert(QStringLiteral("KESTROVA_SYNC_MAIL_SMTP_HOST"), QStringLiteral("mx.test"));
    const ServiceConfig config = ServiceConfig::load(file, environment);
    EXPECT_EQ(config.database.backend, SqlBackend::postgresql);
    EXPECT_EQ(config.database.password, QStringLiteral("secret"));
    EXPECT_EQ(config.http.port, 9443);
    EXPECT_EQ(config.mail.smtpHost, QStringLiteral("mx.test"));
    // "data/sync.sqlite3" resolves against the configuration file's folder, not the working
    // directory.
    EXPECT_EQ(config.database.sqlitePath, dir_.filePath(QStringLiteral("data/sync.sqlite3")));
    EXPECT_EQ(config.vault.sealingKey, QByteArray(32, 'k'));
}

TEST_F(ServiceConfigTest, BadValuesAreRefusedNamingTheKey) {
    struct Case {
        QString key;
        QString value;  // a null value removes the key
        const char* expected;
    };
    // Each case writes the base file with one key changed or removed. The expected text is the
    // quoted key, with the full phrase for an unknown key. The last two cases are a code key of 31
    // bytes and a sealing key file that does not exist.
    const Case cases[] = {
        {QStringLiteral("http/port"), QStringLiteral("70000"), "\"http/port\""},
        {QStringLiteral("http/port"), QStringLiteral("https"), "\"http/port\""},
        {QStringLiteral("http/base_path"), QStringLiteral("api"), "\"http/base_path\""},
        {QStringLiteral("http/body_limit"), QStringLiteral("-1"), "\"http/body_limit\""},
        {QStringLiteral("http/prot"), QStringLiteral("8443"),
         "unknown configuration key \"http/prot\""},
        {QStringLiteral("database/backend"), QStringLiteral("mysql"), "\"database/backend\""},
        {QStringLiteral("database/path"), QString(), "\"database/path\""},
        {QStringLiteral("mail/outbox"), QString(), "\"mail/outbox\""},
        {QStringLiteral("mail/smtp_starttls"), QStringLiteral("maybe"), "\"mail/smtp_starttls\""},
        {QStringLiteral("accounts/code_tries"), QStringLiteral("0"), "\"accounts/code_tries\""},
        {QStringLiteral("accounts/access_token_seconds"), QStringLiteral("0"),
         "\"accounts/access_token_seconds\""},
        {QStringLiteral("log/level"), QStringLiteral("loud"), "\"log/level\""},
        {QStringLiteral("vault/sealing_key"), QString(), "\"vault/sealing_key\""},
        {QStringLiteral("vault/max_items"), QStringLiteral("0"), "\"vault/max_items\""},
        {QStringLiteral("http/head_timeout_seconds"), QStringLiteral("0"),
         "\"http/head_timeout_seconds\""},
        {QStringLiteral("http/queue_length"), QStringLiteral("-1"), "\"http/queue_length\""},
        {QStringLiteral("http/connections_per_address"), QStringLiteral("0"),
         "\"http/connections_per_address\""},
        {QStringLiteral("accounts/failures_per_account"), QStringLiteral("0"),
         "\"accounts/failures_per_account\""},
        {QStringLiteral("accounts/refresh_grace_seconds"), QStringLiteral("-1"),
         "\"accounts/refresh_grace_seconds\""},
        {QStringLiteral("accounts/code_key"), QStringLiteral("sealing.key.short"),
         "\"accounts/code_key\""},
        {QStringLiteral("vault/sealing_key"), QStringLiteral("missing.key"),
         "\"vault/sealing_key\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " = " + c.value.toStdString());
        const QString file = write({{c.key, c.value}});
        try {
            ServiceConfig::load(file, QProcessEnvironment());
            ADD_FAILURE() << "loaded";
        } catch (const ConfigError& error) {
            // The expected text may appear anywhere in what().
            EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos)
                << error.what();
        }
    }
    // A value from the environment is named by its variable.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KESTROVA_SYNC_HTTP_PORT"), QStringLiteral("many"));
    // The inner catch checks that the message names the variable, then rethrows so EXPECT_THROW
    // still sees the ConfigError.
    EXPECT_THROW(
        {
            try {
                ServiceConfig::load(write({}), environment);
            } catch (const ConfigError& error) {
                EXPECT_NE(std::string(error.what()).find("KESTROVA_SYNC_HTTP_PORT"),
                          std::string::npos);
                throw;
            }
        },
        ConfigError);
}

// The code key is read from beside the sealing key when it is there; a deployment from before
// it has none, and the service makes it at start.
TEST_F(ServiceConfigTest, TheCodeKeyIsReadFromBesideTheSealingKeyWhenPresent) {
    const QString keyFile = dir_.filePath(QStringLiteral("codes.key"));
    // With no codes.key present, codeKey loads empty and codeKeyFile points to codes.key beside
    // the sealing key.
    const ServiceConfig without = ServiceConfig::load(write({}), QProcessEnvironment());
    EXPECT_TRUE(without.accounts.codeKey.isEmpty());
    EXPECT_EQ(without.codeKeyFile, keyFile);
    {
        QFile key(keyFile);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(QByteArray(32, 'c'));
    }
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(ServiceConfig::load(write({}), QProcessEnvironment()).accounts.codeKey,
              QByteArray(32, 'c'));
    // A code key that others can read is refused, just like the sealing key.
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::ReadOther));
    EXPECT_THROW(ServiceConfig::load(write({}), QProcessEnvironment()), ConfigError);
}

TEST_F(ServiceConfigTest, TheSealingKeyMustBePrivateAndExactly32Bytes) {
    const QString keyFile = dir_.filePath(QStringLiteral("sealing.key"));
    const QString file = write({});
    // Group and world read bits are enough to refuse the sealing key.
    ASSERT_TRUE(QFile::setPermissions(
        keyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_THROW(ServiceConfig::load(file, QProcessEnvironment()), ConfigError);
    ASSERT_TRUE(QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner));
    {
        QFile key(keyFile);
        // Appending one byte gives 33 bytes; the key must be exactly 32.
        ASSERT_TRUE(key.open(QIODevice::Append));
        key.write("x");
    }
    EXPECT_THROW(ServiceConfig::load(file, QProcessEnvironment()), ConfigError);
}

}  // namespace
}  // namespace kestrova::server
