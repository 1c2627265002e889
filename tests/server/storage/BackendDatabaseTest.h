#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "storage/DatabaseSettings.h"
#include "support/PostgresCluster.h"

namespace kestrova::test {

// For cases run on both backends: `settings_` names a fresh SQLite file, or a fresh database in
// the binary's throw-away PostgreSQL cluster (skipped where that cluster cannot run).
class BackendDatabaseTest : public ::testing::TestWithParam<server::SqlBackend> {
protected:
    void SetUp() override {
        if (GetParam() == server::SqlBackend::sqlite) {
            settings_.sqlitePath = dir_.filePath(QStringLiteral("sync.sqlite3"));
            return;
        }
        const QString skip = PostgresCluster::skipReason();
        if (!skip.isEmpty()) GTEST_SKIP() << skip.toStdString();
        QString reason;
        PostgresCluster* cluster = PostgresCluster::shared(&reason);
        ASSERT_NE(cluster, nullptr) << reason.toStdString();
        static std::atomic<int> databases{0};
        const QString name = QStringLiteral("backend_test_%1").arg(databases.fetch_add(1));
        ASSERT_TRUE(cluster->createDatabase(name)) << cluster->error().toStdString();
        settings_.backend = server::SqlBackend::postgresql;
        settings_.host = cluster->host();
        settings_.port = cluster->port();
        settings_.name = name;
        settings_.user = cluster->user();
        settings_.password = cluster->password();
    }

    QTemporaryDir dir_;
    server::DatabaseSettings settings_;
};

}  // namespace kestrova::test
