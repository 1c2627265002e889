#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <vector>

#include "storage/DatabaseSettings.h"
#include "storage/Migration.h"

namespace kestrova::server {

// The service's database, through Qt SQL. Each thread gets its own connection (Qt SQL
// connections are not shared across threads), opened on first use. SQLite runs in WAL mode with
// synchronous=FULL, foreign keys on and a busy timeout; PostgreSQL through QPSQL.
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

    DatabaseSettings settings_;
    QString prefix_;  // connection names: prefix_ + thread id
    static std::atomic<int> instances_;
};

// Prepares `sql`, binds `values` positionally ('?' placeholders) and runs it; throws
// StorageError naming `sql` on failure. Use for every statement: the values never become SQL.
QSqlQuery execute(QSqlDatabase& db, const QString& sql,
                  std::initializer_list<QVariant> values = {});

// Statements that change rows report how many they changed.
int changedRows(QSqlQuery& query);

}  // namespace kestrova::server
