#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace kestrova::test {

// A throw-away PostgreSQL cluster for one test: initdb into a temporary folder, a server on
// 127.0.0.1 and a free port, one database owned by one role with a random password. Local
// socket connections (the cluster's own administration) are trusted; TCP connections need the
// password. PostgreSQL refuses to run as root, so under root every PostgreSQL program runs as
// "nobody", which then owns the folder. The destructor stops the server and deletes the folder,
// also after a failed assertion.
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // The folder of initdb, pg_ctl and postgres, if this machine has them (Debian keeps them in
    // /usr/lib/postgresql/<version>/bin; PATH is searched too).
    static std::optional<QString> binaryFolder();
    // Why a test must skip: empty when the binaries are there.
    static QString skipReason();

    // One cluster for the whole test binary, started on first use and stopped at exit; null
    // (with `reason` set) when it cannot start. Tests take a database of their own in it.
    static PostgresCluster* shared(QString* reason = nullptr);

    // Creates and starts the cluster; false with error() on any failure.
    bool start();
    const QString& error() const { return error_; }

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    QString databaseName() const { return QStringLiteral("kestrova"); }
    QString user() const { return QStringLiteral("kestrova"); }
    const QString& password() const { return password_; }

    // Another empty database owned by user(), e.g. one per service under test.
    bool createDatabase(const QString& name);

private:
    bool run(const QString& program, const QStringList& arguments, const QByteArray& input = {});
    bool initialise();
    bool launch();
    bool createRole();
    bool psql(const QString& database, const QByteArray& script);
    void stop();

    QString bin_;
    QTemporaryDir folder_;
    QString dataFolder_;
    QString socketFolder_;
    int port_ = 0;
    QString password_;
    QString error_;
    bool running_ = false;
};

}  // namespace kestrova::test
