#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrova::server {

// One step of the schema. Steps are applied in order of `version`, each in its own transaction,
// and recorded in schema_migrations; the statements are portable SQL that SQLite and PostgreSQL
// both run unchanged (TEXT ids, BIGINT milliseconds, INTEGER flags, no auto-increment).
struct Migration {
    int version;
    QString name;
    QStringList statements;
};

// The service's whole schema history, oldest first. Never edit a released step: add one.
const std::vector<Migration>& serviceMigrations();

}  // namespace kestrova::server
