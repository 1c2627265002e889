#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "auth/AccountsSettings.h"
#include "common/ServiceLog.h"
#include "http/HttpSettings.h"
#include "mail/MailSettings.h"
#include "storage/DatabaseSettings.h"
#include "vault/VaultSettings.h"

namespace kestrova::server {

// Everything the service runs with, read from one INI file plus environment overrides.
struct ServiceConfig {
    HttpSettings http;
    DatabaseSettings database;
    VaultSettings vault;  // the sealing key already loaded from its file
    MailSettings mail;
    AccountsSettings accounts;  // the code key loaded from its file, when that exists
    // The file of the code key: when it is missing the service makes it at start.
    QString codeKeyFile;
    LogLevel logLevel = LogLevel::info;

    // Reads `file` (INI: "[section]" then "key = value"), then lets environment variables named
    // KESTROVA_SYNC_<SECTION>_<KEY> (upper case: KESTROVA_SYNC_DATABASE_PASSWORD) replace single
    // keys. Relative paths are taken from the file's folder. Loads the sealing key, which must
    // be a file of exactly 32 bytes that neither its group nor others may read, and the code key
    // under the same rules if its file exists. Throws ConfigError naming the key on an unknown
    // key, a bad value or a missing setting.
    static ServiceConfig load(const QString& file, const QProcessEnvironment& environment =
                                                       QProcessEnvironment::systemEnvironment());
};

}  // namespace kestrova::server
