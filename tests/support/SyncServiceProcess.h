#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

namespace kestrova::test {

// Where a service process keeps its data when not in its own SQLite file.
struct PostgresTarget {
    QString host;
    int port = 0;
    QString name;
    QString user;
    QString password;
};

// The real `kestrova-sync` binary as a child process: `--init` writes its configuration, keys
// and certificate into a temporary folder, and the environment overrides adapt it for a test:
// plain HTTP on 127.0.0.1 and a free port, SQLite in the folder or the given PostgreSQL, mail
// into the folder's outbox, limits that a test's burst of sign-ins and connections does not
// reach, cheap password hashing. start() returns once GET "health" answers. kill() is SIGKILL,
// as a crash; start() again reuses the folder and the port. What the process logs goes to a file
// in the folder (a pipe nobody reads while a test blocks would stop the service once full).
class SyncServiceProcess {
public:
    struct Options {
        std::optional<PostgresTarget> postgres;  // absent: SQLite in the folder
        // Configuration keys ("section/key") over the adapted ones, as environment overrides.
        QMap<QString, QString> settings;
    };

    SyncServiceProcess();
    explicit SyncServiceProcess(Options options);
    ~SyncServiceProcess();
    SyncServiceProcess(const SyncServiceProcess&) = delete;
    SyncServiceProcess& operator=(const SyncServiceProcess&) = delete;

    // The binary the build made; empty when this build has none.
    static QString binary();

    bool start();
    const QString& error() const { return error_; }
    bool running() const;

    // Ends in '/': the client's base URL, API paths resolve against it.
    QUrl baseURL() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // The address the test's own calls to the service leave from (its health checks, a driver's
    // sign-ins), so that in the service's log and its per-address limits they stay apart from
    // the client's, which come from host().
    static QString controlAddress() { return QStringLiteral("127.0.0.2"); }
    int port() const { return port_; }
    // The path part of baseURL(), e.g. "/api/".
    QString basePath() const;

    // The six-digit code of the newest message to `email` in the outbox.
    std::optional<QString> lastEmailCode(const QString& email) const;

    void kill();
    bool stop();
    // The running process's id (0 when none): another thread may SIGKILL it directly.
    qint64 processId() const { return running() ? process_->processId() : 0; }
    // The file of the sealing key, for a second process of the same deployment.
    QString sealingKeyFile() const;
    // What the process wrote, for a failing test's message.
    QString output() const;
    // The file the process writes to: its log lines (one JSON object each, see log/level) among
    // whatever else it prints. Kept across restarts.
    QString logFile() const;

private:
    bool initialise();
    QProcessEnvironment environment() const;
    bool launch();
    bool waitUntilHealthy();

    Options options_;
    QTemporaryDir folder_;
    std::unique_ptr<QProcess> process_;
    QString configPath_;
    int port_ = 0;
    QString error_;
    bool initialised_ = false;
};

}  // namespace kestrova::test
