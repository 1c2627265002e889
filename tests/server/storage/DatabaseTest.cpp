#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <memory>

#include "server/storage/BackendDatabaseTest.h"
#include "storage/Database.h"
#include "storage/StorageError.h"

namespace kestrova::server {
namespace {

const std::vector<Migration> counterSchema{
    {1,
     QStringLiteral("counter"),
     {QStringLiteral("CREATE TABLE counter (id INTEGER PRIMARY KEY, value BIGINT NOT NULL)"),
      QStringLiteral("INSERT INTO counter (id, value) VALUES (1, 0)")}},
};

qint64 counterValue(Database& database) {
    QSqlDatabase db = database.connection();
    SqlRows query = execute(db, QStringLiteral("SELECT value FROM counter WHERE id = 1"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

// Runs `work` on `count` threads at once and waits for all of them.
template <class Work>
void onThreads(int count, Work work) {
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < count; ++t) {
        workers.emplace_back(QThread::create(work));
        workers.back()->start();
    }
    for (auto& worker : workers) worker->wait();
}

// Every case on both backends.
class DatabaseTest : public test::BackendDatabaseTest {};

TEST_P(DatabaseTest, MigratesOnceAcrossRestarts) {
    {
        Database database(settings_);
        database.migrate(counterSchema);
        database.migrate(counterSchema);  // a second start applies nothing again
        EXPECT_EQ(counterValue(database), 0);
    }
    Database reopened(settings_);
    reopened.migrate(counterSchema);
    EXPECT_EQ(counterValue(reopened), 0);
}

TEST_P(DatabaseTest, ServicesStartingTogetherApplyEachStepOnce) {
    // Each step's INSERT would break the primary key if it ran twice; the counter counts runs.
    const std::vector<Migration> steps{
        counterSchema[0],
        {2, QStringLiteral("bump"), {QStringLiteral("UPDATE counter SET value = value + 1")}},
        {3,
         QStringLiteral("bump again"),
         {QStringLiteral("UPDATE counter SET value = value + 10")}},
    };
    constexpr int services = 4;
    std::atomic<int> failures{0};
    // Each thread is its own Database object, as each process of a deployment would be.
    onThreads(services, [&] {
        try {
            Database database(settings_);
            database.migrate(steps);
        } catch (const StorageError&) {
            ++failures;
        }
    });
    EXPECT_EQ(failures, 0);
    Database database(settings_);
    EXPECT_EQ(counterValue(database), 11);
    QSqlDatabase db = database.connection();
    SqlRows recorded = execute(db, QStringLiteral("SELECT COUNT(*) FROM schema_migrations"));
    ASSERT_TRUE(recorded.next());
    EXPECT_EQ(recorded.value(0).toInt(), 3);
}

TEST_P(DatabaseTest, AFailedTransactionChangesNothing) {
    Database database(settings_);
    database.migrate(counterSchema);
    EXPECT_THROW(database.transaction([](QSqlDatabase& db) {
        execute(db, QStringLiteral("UPDATE counter SET value = value + 1"));
        execute(db, QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
    }),
                 StorageError);
    EXPECT_EQ(counterValue(database), 0);
    // The connection is usable again after the rollback.
    database.transaction([](QSqlDatabase& db) {
        execute(db, QStringLiteral("UPDATE counter SET value = value + 1"));
    });
    EXPECT_EQ(counterValue(database), 1);
}

TEST_P(DatabaseTest, ConcurrentWritersOnTheirOwnConnectionsLoseNoUpdate) {
    Database database(settings_);
    database.migrate(counterSchema);
    constexpr int threads = 4;
    constexpr int increments = 50;
    // Read, then write what was read plus one: only isolation between the transactions keeps
    // two writers from both writing the same value.
    std::atomic<int> failures{0};
    onThreads(threads, [&database, &failures] {
        for (int i = 0; i < increments; ++i) {
            try {
                database.transaction([](QSqlDatabase& db) {
                    SqlRows read =
                        execute(db, QStringLiteral("SELECT value FROM counter WHERE id = 1"));
                    read.next();
                    const qint64 next = read.value(0).toLongLong() + 1;
                    execute(db, QStringLiteral("UPDATE counter SET value = ? WHERE id = 1"),
                            {next});
                });
            } catch (const StorageError& error) {
                ADD_FAILURE() << error.what();  // retries exhausted: the writer gave up
                ++failures;
            }
        }
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(counterValue(database), threads * increments);
}

TEST_P(DatabaseTest, StatementsKeptPreparedHoldNothingOpenBetweenRuns) {
    Database database(settings_);
    database.migrate(counterSchema);
    EXPECT_EQ(counterValue(database), 0);
    // Another connection commits. A read statement left unreset after the read above would keep
    // this thread's snapshot, and the next read, even by another statement, would miss the change.
    onThreads(1, [&database] {
        database.transaction([](QSqlDatabase& db) {
            execute(db, QStringLiteral("UPDATE counter SET value = value + 1"));
        });
    });
    QSqlDatabase db = database.connection();
    SqlRows other = execute(db, QStringLiteral("SELECT value + 0 FROM counter WHERE id = 1"));
    ASSERT_TRUE(other.next());
    EXPECT_EQ(other.value(0).toLongLong(), 1);
    // The same statement again while an earlier run's rows are still being read.
    SqlRows outer = execute(db, QStringLiteral("SELECT value FROM counter WHERE id = 1"));
    ASSERT_TRUE(outer.next());
    EXPECT_EQ(counterValue(database), 1);
    EXPECT_EQ(outer.value(0).toLongLong(), 1);
}

std::string backendName(const ::testing::TestParamInfo<SqlBackend>& backend) {
    return backend.param == SqlBackend::sqlite ? "SQLite" : "PostgreSQL";
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest,
                         ::testing::Values(SqlBackend::sqlite, SqlBackend::postgresql),
                         backendName);

TEST(Database, SQLiteRunsInWalWithFullSync) {
    QTemporaryDir dir;
    DatabaseSettings settings;
    settings.sqlitePath = dir.filePath(QStringLiteral("sync.sqlite3"));
    Database database(settings);
    database.migrate(counterSchema);
    QSqlDatabase db = database.connection();
    SqlRows mode = execute(db, QStringLiteral("PRAGMA journal_mode"));
    ASSERT_TRUE(mode.next());
    EXPECT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
    SqlRows sync = execute(db, QStringLiteral("PRAGMA synchronous"));
    ASSERT_TRUE(sync.next());
    EXPECT_EQ(sync.value(0).toInt(), 2);  // FULL
}

// The database holds every account's sealed vault and the tokens' hashes: its files are the
// service's alone, whatever the umask it runs under, and a file made before under a wider one is
// closed up at the next start.
TEST(Database, SQLiteFilesAreTheirOwnersAloneWhateverTheUmask) {
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777
                                                                         : 0;
    };
    QTemporaryDir dir;
    DatabaseSettings settings;
    settings.sqlitePath = dir.filePath(QStringLiteral("sync.sqlite3"));
    const QString earlier = dir.filePath(QStringLiteral("earlier.sqlite3"));
    const mode_t previous = ::umask(022);
    {
        QFile made(earlier);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(modeOf(earlier), 0644u);
    for (const QString& path : {settings.sqlitePath, earlier}) {
        SCOPED_TRACE(path.toStdString());
        settings.sqlitePath = path;
        Database database(settings);
        database.migrate(counterSchema);
        QSqlDatabase db = database.connection();
        execute(db, QStringLiteral("UPDATE counter SET value = 1"));
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600u) << suffix;
    }
    ::umask(previous);
}

}  // namespace
}  // namespace kestrova::server
