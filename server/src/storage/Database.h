#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/DatabaseSettings.h"
#include "storage/Migration.h"

namespace kestrova::server {

// The service's database, through Qt SQL. Each thread gets its own connection (Qt SQL
// connections are not shared across threads), opened on first use. SQLite runs in WAL mode with
// synchronous=FULL, foreign keys on, a busy timeout and a checkpoint every 10000 pages of WAL;
// its file is made 0600 before SQLite opens it (SQLite gives the -wal and -shm files the same
// mode), and an existing one that others may read is made 0600. PostgreSQL through QPSQL.
//
// Everything that must hold across several service processes (versions, the order's version,
// idempotent creates, token rotation) is decided inside transaction() by the database itself:
// conditional UPDATEs, unique constraints, INSERT … ON CONFLICT.
class Database {
public:
    explicit Database(DatabaseSettings settings);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    SqlBackend backend() const { return settings_.backend; }

    // Applies the steps not yet recorded, each in its own transaction. On PostgreSQL an advisory
    // lock keeps two processes starting together from applying a step twice.
    void migrate(const std::vector<Migration>& migrations = serviceMigrations());

    // This thread's connection, opened on first use; throws StorageError when it cannot open.
    QSqlDatabase connection();

    // Runs `work` in one transaction and commits; rolls back and rethrows on any exception. A
    // transaction the database aborted for a concurrent writer (SQLite busy, PostgreSQL
    // serialisation failure or deadlock) is run again, a few times, from the start: `work` must
    // not have effects outside the database.
    void transaction(const std::function<void(QSqlDatabase&)>& work);

    template <class F>
    auto inTransaction(F&& work) -> decltype(work(std::declval<QSqlDatabase&>())) {
        using R = decltype(work(std::declval<QSqlDatabase&>()));
        if constexpr (std::is_void_v<R>) {
            transaction([&](QSqlDatabase& db) { work(db); });
        } else {
            std::optional<R> result;
            transaction([&](QSqlDatabase& db) { result.emplace(work(db)); });
            return std::move(*result);
        }
    }

private:
    void applyMigrations(const std::vector<Migration>& migrations);
    QString connectionName() const;
    void configure(QSqlDatabase& db);
    // BEGIN, COMMIT.
    void control(QSqlDatabase& db, const QString& sql) const;

    void restrictFiles() const;

    DatabaseSettings settings_;
    QString prefix_;  // connection names: prefix_ + thread id
    std::once_flag filesRestricted_;
    static std::atomic<int> instances_;
};

// What one run of a statement answered: its rows, read forward once, or for a statement that
// changes rows how many it changed. The statement stays prepared on its connection for the next
// run of the same SQL; it is reset when this object goes, so that it holds nothing open between
// runs (a SQLite statement that is not reset keeps its read snapshot, which holds back
// checkpoints, and one still returning rows keeps a transaction from committing). Keep it no
// longer than the transaction it ran in.
class SqlRows {
public:
    SqlRows(SqlRows&& other) noexcept;
    SqlRows& operator=(SqlRows&&) = delete;
    SqlRows(const SqlRows&) = delete;
    SqlRows& operator=(const SqlRows&) = delete;
    ~SqlRows();

    bool next() { return query_->next(); }
    QVariant value(int column) const { return query_->value(column); }
    bool isNull(int column) const { return query_->isNull(column); }
    int changedRows() const { return query_->numRowsAffected(); }

private:
    friend SqlRows execute(QSqlDatabase&, const QString&, std::initializer_list<QVariant>);
    SqlRows(QSqlQuery* query, bool* inUse) : query_(query), inUse_(inUse) {}
    explicit SqlRows(std::unique_ptr<QSqlQuery> own) : own_(std::move(own)), query_(own_.get()) {}

    std::unique_ptr<QSqlQuery> own_;  // a statement made for this run only
    QSqlQuery* query_ = nullptr;
    bool* inUse_ = nullptr;  // the prepared statement's mark while this run holds it
};

// Binds `values` positionally ('?' placeholders) to `sql`, prepared once per connection, and
// runs it; throws StorageError naming `sql` on failure. Use for every statement: the values
// never become SQL.
SqlRows execute(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});

// Statements that change rows report how many they changed.
inline int changedRows(const SqlRows& rows) {
    return rows.changedRows();
}

}  // namespace kestrova::server
