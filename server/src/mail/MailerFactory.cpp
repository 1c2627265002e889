/*
 * Picks the transport: SMTP when a relay host is set, otherwise files written into the outbox
 * folder.
 */
#include "MailerFactory.h"

#include "mail/OutboxMailer.h"
#include "mail/SmtpMailer.h"

namespace kestrova::server {

std::unique_ptr<Mailer> makeMailer(const MailSettings& settings) {
    if (!settings.smtpHost.isEmpty()) return std::make_unique<SmtpMailer>(settings);
    return std::make_unique<OutboxMailer>(settings.outboxFolder, settings.from);
}

}  // namespace kestrova::server
