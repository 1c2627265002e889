#pragma once

#include <QString>

#include "mail/Mailer.h"

namespace kestrova::server {

// Writes each letter as one file "<uuid>.eml" into the outbox folder, for an operator without
// a mail relay. A letter holds a code, so the folder is made 0700 and each file 0600, and a file
// appears whole (written to a temporary name, synced, then renamed) or not at all. Safe to call
// from several threads. Throws std::runtime_error when the file cannot be written.
class OutboxMailer final : public Mailer {
public:
    OutboxMailer(QString folder, QString from);

    void send(const QString& to, const QString& subject, const QString& text) override;

private:
    QString folder_;
    QString from_;
};

}  // namespace kestrova::server
