#include "Database.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlError>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "storage/StorageError.h"

namespace kestrova::server {

std::atomic<int> Database::instances_{0};

namespace {

// Serialisable transactions on a busy row fail often under contention; a random pause that
// grows with each attempt keeps the writers that collided from colliding again in step, and
// gives a writer that keeps losing a quiet moment.
constexpr int attempts = 30;
constexpr unsigned longestPauseMs = 64;
// Any fixed number, the same in every process of one deployment.
constexpr qint64 migrationLock = 0x6b657374;

QString describe(const QString& what, const QSqlError& error) {
    return what + QStringLiteral(": ") + error.text();
}

// Errors after which running the same transaction again can succeed.
bool retryable(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6")  // SQLite busy / locked
           || code == QLatin1String("40001") || code == QLatin1String("40P01");  // PostgreSQL
}

class RetryableError : public StorageError {
public:
    using StorageError::StorageError;
};

[[noreturn]] void fail(const QString& sql, const QSqlError& error) {
    if (retryable(error)) throw RetryableError(describe(sql, error));
    throw StorageError(describe(sql, error));
}

// Runs `sql` as it is, unprepared: for statements run once (the schema, the settings) and for
// those PostgreSQL cannot prepare (BEGIN, COMMIT).
void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql)) fail(sql, query.lastError());
}

// The statements prepared on this thread's connections, by connection name and then by SQL.
// Preparing is a good part of a statement's cost (SQLite parses and plans it; PostgreSQL takes a
// round trip for PREPARE and another for DEALLOCATE), and a write pays it while it holds the
// write lock. Each connection belongs to one thread, so its statements live with the thread.
struct PreparedStatement {
    explicit PreparedStatement(const QSqlDatabase& db) : query(db) { query.setForwardOnly(true); }
    QSqlQuery query;
    bool inUse = false;
};
using Statements = std::unordered_map<QString, std::unique_ptr<PreparedStatement>>;
thread_local std::unordered_map<QString, Statements> preparedStatements;

// Drops this thread's statements on the connection `name` (closed, or about to be removed).
void forgetStatements(const QString& name) {
    preparedStatements.erase(name);
}

}  // namespace

SqlRows::SqlRows(SqlRows&& other) noexcept
    : own_(std::move(other.own_)),
      query_(std::exchange(other.query_, nullptr)),
      inUse_(std::exchange(other.inUse_, nullptr)) {}

SqlRows::~SqlRows() {
    if (!inUse_) return;
    query_->finish();
    *inUse_ = false;
}

Database::Database(DatabaseSettings settings)
    : settings_(std::move(settings)),
      prefix_(QStringLiteral("kestrova-sync-%1-").arg(instances_.fetch_add(1))) {}

Database::~Database() {
    // Connections of threads that are gone (or of this one) are dropped with the object; the
    // front end stops its threads before the database goes.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(prefix_)) continue;
        forgetStatements(name);
        QSqlDatabase::removeDatabase(name);
    }
}

QString Database::connectionName() const {
    return prefix_ + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

QSqlDatabase Database::connection() {
    const QString name = connectionName();
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) return db;
        // Closing finalised the statements prepared on it.
        forgetStatements(name);
        if (!db.open())
            throw StorageError(describe(QStringLiteral("open database"), db.lastError()));
        configure(db);
        return db;
    }
    const bool sqlite = settings_.backend == SqlBackend::sqlite;
    if (sqlite) std::call_once(filesRestricted_, [this] { restrictFiles(); });
    QSqlDatabase db = QSqlDatabase::addDatabase(
        sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (!db.isValid())
        throw StorageError(QStringLiteral("the Qt SQL driver for this database is not installed"));
    if (sqlite) {
        db.setDatabaseName(settings_.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(settings_.host);
        db.setPort(settings_.port);
        db.setDatabaseName(settings_.name);
        db.setUserName(settings_.user);
        db.setPassword(settings_.password);
    }
    if (!db.open()) throw StorageError(describe(QStringLiteral("open database"), db.lastError()));
    configure(db);
    return db;
}

void Database::restrictFiles() const {
    const QByteArray path = QFile::encodeName(settings_.sqlitePath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw StorageError(
            QStringLiteral("cannot create the database file %1: %2")
                .arg(settings_.sqlitePath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::close(fd);
    // A database made before, under a wider umask, and its journal files.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QByteArray file = path + suffix;
        struct stat status {};
        if (::stat(file.constData(), &status) == 0 && (status.st_mode & 077) != 0)
            ::chmod(file.constData(), status.st_mode & 0700);
    }
}

void Database::configure(QSqlDatabase& db) {
    if (settings_.backend != SqlBackend::sqlite) return;
    run(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    run(db, QStringLiteral("PRAGMA synchronous=FULL"));
    run(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    // A checkpoint copies the WAL into the database file and syncs that, on the thread whose
    // commit crossed the limit, and its writes slow every other commit's sync meanwhile. At
    // 10000 pages (40 MB of WAL; SQLite's default is 1000) the pages written again and again (a
    // user's state row, index leaves) are copied once where they were copied ten times.
    run(db, QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
}

void Database::transaction(const std::function<void(QSqlDatabase&)>& work) {
    QSqlDatabase db = connection();
    // SQLite: take the write lock at the start, so that two writers wait for each other
    // instead of one failing when it upgrades a read lock. PostgreSQL: serialisable, so that a
    // read-then-write on one row by two processes fails one of them (and runs it again) instead
    // of losing an update, as READ COMMITTED would.
    const QString begin = settings_.backend == SqlBackend::sqlite
                              ? QStringLiteral("BEGIN IMMEDIATE")
                              : QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE");
    for (int attempt = 1;; ++attempt) {
        try {
            control(db, begin);
            try {
                work(db);
                control(db, QStringLiteral("COMMIT"));
                return;
            } catch (...) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        } catch (const RetryableError&) {
            if (attempt == attempts) throw;
            const unsigned ceiling = std::min(longestPauseMs, 1U << std::min(attempt, 6));
            QThread::msleep(QRandomGenerator::global()->bounded(1U, ceiling + 1U));
        }
    }
}

void Database::migrate(const std::vector<Migration>& migrations) {
    // PostgreSQL: the lock is the session's, taken before the transaction, so that the
    // transaction's snapshot is taken after the process that held it committed its steps (a
    // serialisable snapshot taken while waiting would not see them and apply them again).
    const bool postgres = settings_.backend == SqlBackend::postgresql;
    QSqlDatabase session = connection();
    if (postgres) execute(session, QStringLiteral("SELECT pg_advisory_lock(?)"), {migrationLock});
    try {
        applyMigrations(migrations);
    } catch (...) {
        if (postgres) QSqlQuery(session).exec(QStringLiteral("SELECT pg_advisory_unlock_all()"));
        throw;
    }
    if (postgres) execute(session, QStringLiteral("SELECT pg_advisory_unlock(?)"), {migrationLock});
}

void Database::applyMigrations(const std::vector<Migration>& migrations) {
    transaction([&](QSqlDatabase& db) {
        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                               "version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                               "applied_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
        const int current = [&db] {
            SqlRows applied =
                execute(db, QStringLiteral("SELECT MAX(version) FROM schema_migrations"));
            return applied.next() ? applied.value(0).toInt() : 0;
        }();
        for (const Migration& step : migrations) {
            if (step.version <= current) continue;
            for (const QString& statement : step.statements) run(db, statement);
            if (step.convert) step.convert(db);
            execute(db,
                    QStringLiteral("INSERT INTO schema_migrations (version, name) VALUES (?, ?)"),
                    {step.version, step.name});
        }
    });
}

void Database::control(QSqlDatabase& db, const QString& sql) const {
    // SQLite prepares transaction control like any statement; PostgreSQL only runs it.
    if (settings_.backend == SqlBackend::sqlite) {
        execute(db, sql);
    } else {
        run(db, sql);
    }
}

SqlRows execute(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values) {
    Statements& statements = preparedStatements[db.connectionName()];
    auto found = statements.find(sql);
    const bool fresh = found == statements.end();
    if (fresh) found = statements.emplace(sql, std::make_unique<PreparedStatement>(db)).first;
    PreparedStatement& statement = *found->second;
    // The same SQL run again while an earlier run's rows are still read gets a statement of its
    // own, made for this run only.
    if (statement.inUse) {
        auto own = std::make_unique<QSqlQuery>(db);
        own->setForwardOnly(true);
        if (!own->prepare(sql)) fail(sql, own->lastError());
        int position = 0;
        for (const QVariant& value : values) own->bindValue(position++, value);
        if (!own->exec()) fail(sql, own->lastError());
        return SqlRows(std::move(own));
    }
    QSqlQuery& query = statement.query;
    // QPSQL reports some failures of the statement (a serialisation failure among them) when
    // preparing it: both steps fail the same way. A statement that failed to prepare is not
    // kept.
    if (fresh && !query.prepare(sql)) {
        const QSqlError error = query.lastError();
        statements.erase(found);
        fail(sql, error);
    }
    int position = 0;
    for (const QVariant& value : values) query.bindValue(position++, value);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        query.finish();
        fail(sql, error);
    }
    statement.inUse = true;
    return SqlRows(&query, &statement.inUse);
}

}  // namespace kestrova::server
