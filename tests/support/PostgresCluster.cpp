/*
 * Builds the cluster by running PostgreSQL's programs as child processes through run(). start()
 * checks the binaries and prepares the data and socket folders. It then runs initdb, tries pg_ctl
 * start up to three times on fresh ports, and finally creates the role and database with psql over
 * the private socket. Under root every program runs through setpriv as the unprivileged ids that
 * giveAway() hands the folders to. run() puts a failing program's output into error_, which
 * start() and shared() pass on.
 */
#include "PostgresCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/FreePort.h"

namespace kestrova::test {

namespace {

// Each launch() takes a new port, so a port taken between freeLoopbackPort() and the server
// binding it costs one attempt.
constexpr int startAttempts = 3;
// Limit for a program to start, and again to finish.
constexpr int timeoutMs = 60'000;
// The cluster's own superuser, reached only through the private socket.
const QString administrator = QStringLiteral("postgres");

bool runningAsRoot() {
    return geteuid() == 0;
}

struct Unprivileged {
    uid_t uid;
    gid_t gid;
};

Unprivileged unprivileged() {
    const passwd* user = getpwnam("nobody");
    const group* group = getgrnam("nogroup");
    // Falls back to id 65534 when the user or group name is unknown.
    return {user != nullptr ? user->pw_uid : 65534, group != nullptr ? group->gr_gid : 65534};
}

bool giveAway(const QString& path) {
    // Without root the programs run as the current user, who already owns the folder.
    if (!runningAsRoot()) return true;
    const Unprivileged owner = unprivileged();
    return chown(QFile::encodeName(path).constData(), owner.uid, owner.gid) == 0;
}

QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    // Hex doubles the length, so 16 bytes give 32 characters.
    for (char& byte : raw) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

}  // namespace

PostgresCluster::PostgresCluster() : bin_(binaryFolder().value_or(QString())) {}

PostgresCluster::~PostgresCluster() {
    stop();
}

std::optional<QString> PostgresCluster::binaryFolder() {
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The newest version first: "15" before "13", also when a "9.6" is left over.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
    for (const QString& version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFileInfo::exists(bin + QStringLiteral("/initdb"))) return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    // Otherwise the folder of the first initdb on PATH.
    if (!initdb.isEmpty()) return QFileInfo(initdb).absolutePath();
    return std::nullopt;
}

QString PostgresCluster::skipReason() {
    if (binaryFolder()) return {};
    return QStringLiteral(
        "PostgreSQL's server programs (initdb, pg_ctl) are not installed; "
        "scripts/install-deps.sh installs them");
}

PostgresCluster* PostgresCluster::shared(QString* reason) {
    // Function-local statics: the cluster is built and started once, on the first call, even if
    // that fails; later calls get the same answer, and it is destroyed at program exit.
    static PostgresCluster cluster;
    static const bool started = cluster.start();
    if (!started && reason != nullptr) *reason = cluster.error();
    return started ? &cluster : nullptr;
}

bool PostgresCluster::run(const QString& program, const QStringList& arguments,
                          const QByteArray& input) {
    QProcess process;
    // Programs run in the temporary folder, which under root the unprivileged user owns.
    process.setWorkingDirectory(folder_.path());
    // Merged output lets error_ carry whatever the program printed on either channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C fixes the programs' locale; an inherited PGPASSWORD is removed so it reaches none
    // of them.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("PGPASSWORD"));
    process.setProcessEnvironment(environment);
    const QString path = bin_ + QLatin1Char('/') + program;
    if (runningAsRoot()) {
        const Unprivileged owner = unprivileged();
        // setpriv sets real and effective user and group to the unprivileged ids and drops
        // supplementary groups before running the program.
        process.start(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(owner.uid),
                                  QStringLiteral("--regid=%1").arg(owner.gid),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), path} +
                          arguments);
    } else {
        process.start(path, arguments);
    }
    if (!process.waitForStarted(timeoutMs)) {
        error_ = program + QStringLiteral(" did not start: ") + process.errorString();
        return false;
    }
    // Standard input is closed even without input, so a program that reads it, such as psql, sees
    // its end.
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error_ = program + QStringLiteral(" failed: ") +
                 QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

bool PostgresCluster::start() {
    if (bin_.isEmpty()) {
        error_ = skipReason();
        return false;
    }
    if (!folder_.isValid() || !giveAway(folder_.path())) {
        error_ = QStringLiteral("cannot prepare the cluster's folder ") + folder_.path();
        return false;
    }
    dataFolder_ = folder_.filePath(QStringLiteral("data"));
    socketFolder_ = folder_.filePath(QStringLiteral("socket"));
    if (!QDir().mkpath(socketFolder_) || !giveAway(socketFolder_)) {
        error_ = QStringLiteral("cannot create the socket folder");
        return false;
    }
    // The socket folder is private to its owner (0700).
    QFile::setPermissions(socketFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!initialise()) return false;
    // Stops at the first launch that reports running.
    for (int attempt = 0; attempt < startAttempts && !running_; ++attempt) launch();
    return running_ && createRole();
}

bool PostgresCluster::initialise() {
    return run(QStringLiteral("initdb"),
               {QStringLiteral("--pgdata=") + dataFolder_,
                QStringLiteral("--username=") + administrator, QStringLiteral("--auth-local=trust"),
                QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("--encoding=UTF8"),
                QStringLiteral("--no-locale"), QStringLiteral("--no-sync")});
}

bool PostgresCluster::launch() {
    // A new port on each call; the options are rebuilt with it.
    port_ = freeLoopbackPort();
    // Settings on the command line, so that a retry on another port rewrites nothing. fsync stays
    // on: the crash tests rely on what PostgreSQL acknowledged being on disk.
    const QString options = QStringLiteral(
                                "-c listen_addresses=127.0.0.1 -c port=%1 "
                                "-c unix_socket_directories=%2 -c fsync=on -c max_connections=300")
                                .arg(port_)
                                .arg(socketFolder_);
    // --wait makes pg_ctl return only once the server is up, or fail after 60 seconds.
    running_ = run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("start"), QStringLiteral("--wait"),
                    QStringLiteral("--timeout=60"), QStringLiteral("--pgdata=") + dataFolder_,
                    QStringLiteral("--log=") + folder_.filePath(QStringLiteral("data/server.log")),
                    QStringLiteral("--options=") + options});
    return running_;
}

bool PostgresCluster::psql(const QString& database, const QByteArray& script) {
    // Connects through the socket folder as the administrator, trusted without a password;
    // ON_ERROR_STOP turns a failed statement into a non-zero exit, which run() reports.
    return run(QStringLiteral("psql"),
               {QStringLiteral("--host=") + socketFolder_, QStringLiteral("--port=%1").arg(port_),
                QStringLiteral("--username=") + administrator,
                QStringLiteral("--dbname=") + database, QStringLiteral("--no-psqlrc"),
                QStringLiteral("--quiet"), QStringLiteral("--set=ON_ERROR_STOP=1")},
               script);
}

bool PostgresCluster::createRole() {
    // Hexadecimal only, so it is safe inside the quoted literal.
    password_ = randomHex(16);
    // Both the role and the fixed database must be created for start() to succeed.
    return psql(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';\n")
                                                .arg(user(), password_)
                                                .toUtf8()) &&
           createDatabase(databaseName());
}

bool PostgresCluster::createDatabase(const QString& name) {
    // Names come from the tests themselves; quoting keeps any of them one identifier.
    QString quoted = name;
    // E.g. the name a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return psql(QStringLiteral("postgres"),
                QStringLiteral("CREATE DATABASE \"%1\" OWNER %2;\n").arg(quoted, user()).toUtf8());
}

void PostgresCluster::stop() {
    // running_ is cleared before pg_ctl runs, so a failed stop is not tried again.
    if (!running_) return;
    running_ = false;
    // Immediate: a throw-away cluster needs no clean shutdown, and a test should not wait for it.
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("stop"), QStringLiteral("--wait"), QStringLiteral("--mode=immediate"),
         QStringLiteral("--pgdata=") + dataFolder_});
}

}  // namespace kestrova::test
