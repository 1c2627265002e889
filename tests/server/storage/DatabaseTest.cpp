#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server {
namespace {

DatabaseSettings sqliteIn(const QTemporaryDir& dir) {
    DatabaseSettings settings;
    settings.sqlitePath = dir.filePath(QStringLiteral("sync.sqlite3"));
    return settings;
}

const std::vector<Migration> counterSchema{
    {1,
     QStringLiteral("counter"),
     {QStringLiteral("CREATE TABLE counter (id INTEGER PRIMARY KEY, value BIGINT NOT NULL)"),
      QStringLiteral("INSERT INTO counter (id, value) VALUES (1, 0)")}},
};

qint64 counterValue(Database& database) {
    QSqlDatabase db = database.connection();
    QSqlQuery query = execute(db, QStringLiteral("SELECT value FROM counter WHERE id = 1"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

TEST(Database, MigratesOnceAndRunsInWalWithFullSync) {
    QTemporaryDir dir;
    {
        Database database(sqliteIn(dir));
        database.migrate(counterSchema);
        database.migrate(counterSchema);  // a second start applies nothing again
        EXPECT_EQ(counterValue(database), 0);
        QSqlDatabase db = database.connection();
        QSqlQuery mode = execute(db, QStringLiteral("PRAGMA journal_mode"));
        ASSERT_TRUE(mode.next());
        EXPECT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
        QSqlQuery sync = execute(db, QStringLiteral("PRAGMA synchronous"));
        ASSERT_TRUE(sync.next());
        EXPECT_EQ(sync.value(0).toInt(), 2);  // FULL
    }
    Database reopened(sqliteIn(dir));
    reopened.migrate(counterSchema);
    EXPECT_EQ(counterValue(reopened), 0);
}

TEST(Database, AFailedTransactionChangesNothing) {
    QTemporaryDir dir;
    Database database(sqliteIn(dir));
    database.migrate(counterSchema);
    EXPECT_THROW(database.transaction([](QSqlDatabase& db) {
        execute(db, QStringLiteral("UPDATE counter SET value = value + 1"));
        execute(db, QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    }),
                 StorageError);
    EXPECT_EQ(counterValue(database), 0);
}

TEST(Database, ConcurrentWritersOnTheirOwnConnectionsLoseNoUpdate) {
    QTemporaryDir dir;
    Database database(sqliteIn(dir));
    database.migrate(counterSchema);
    constexpr int threads = 4;
    constexpr int increments = 50;
    std::vector<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([&database] {
            for (int i = 0; i < increments; ++i) {
                database.transaction([](QSqlDatabase& db) {
                    QSqlQuery read =
                        execute(db, QStringLiteral("SELECT value FROM counter WHERE id = 1"));
                    read.next();
                    const qint64 next = read.value(0).toLongLong() + 1;
                    execute(db, QStringLiteral("UPDATE counter SET value = ? WHERE id = 1"),
                            {next});
                });
            }
        }));
        workers.back()->start();
    }
    for (QThread* worker : workers) {
        worker->wait();
        delete worker;
    }
    EXPECT_EQ(counterValue(database), threads * increments);
}

}  // namespace
}  // namespace kestrova::server
