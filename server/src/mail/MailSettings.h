#pragma once

#include <QString>

namespace kestrova::server {

// Mail goes through SMTP when a host is set; otherwise each message is written as a file into
// the outbox folder, which the operator reads.
struct MailSettings {
    QString smtpHost;
    int smtpPort = 587;
    bool smtpStartTls = true;  // false only for a relay on loopback
    QString smtpUser;
    QString smtpPassword;
    QString from = QStringLiteral("Kestrova <no-reply@localhost>");
    QString outboxFolder;
};

}  // namespace kestrova::server
