#pragma once

#include <memory>

#include "mail/MailSettings.h"
#include "mail/Mailer.h"

namespace kestrova::server {

// SMTP when a host is set, otherwise the outbox folder.
std::unique_ptr<Mailer> makeMailer(const MailSettings& settings);

}  // namespace kestrova::server
