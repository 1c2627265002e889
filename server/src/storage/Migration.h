#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kestrova::server {

// One step of the schema. Steps are applied in order of `version`, each in its own transaction,
// and recorded in schema_migrations; the statements are portable SQL that SQLite and PostgreSQL
// both run unchanged (TEXT ids, BIGINT milliseconds, INTEGER flags, no auto-increment). A step
// that must reshape existing data the two databases cannot both do in SQL (JSON, say) does it in
// `convert`, run in the same transaction after the statements.
struct Migration {
    int version;
    QString name;
    QStringList statements;
    std::function<void(QSqlDatabase&)> convert = {};
};

// The service's whole schema history, oldest first. Never edit a released step: add one.
const std::vector<Migration>& serviceMigrations();

}  // namespace kestrova::server
