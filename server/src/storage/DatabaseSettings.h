#pragma once

#include <QString>

namespace kestrova::server {

enum class SqlBackend : unsigned char { sqlite, postgresql };

// Where the service keeps its data. One SQLite file for a small machine; PostgreSQL when several
// service processes share one database.
struct DatabaseSettings {
    SqlBackend backend = SqlBackend::sqlite;
    QString sqlitePath;  // the database file (SQLite)
    // PostgreSQL
    QString host = QStringLiteral("127.0.0.1");  // a path starting with '/' is a socket folder
    int port = 5432;
    QString name = QStringLiteral("kestrova");
    QString user = QStringLiteral("kestrova");
    QString password;
};

}  // namespace kestrova::server
