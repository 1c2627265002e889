#pragma once

#include <chrono>

#include "mail/MailSettings.h"
#include "mail/Mailer.h"

namespace kestrova::server {

// Sends each letter over its own SMTP connection: EHLO, STARTTLS when configured (then the
// server's certificate is verified against the system's CAs and the host name), AUTH PLAIN or
// LOGIN when a user is set, MAIL FROM, RCPT TO, DATA. It blocks the calling thread — handlers
// run on worker threads — and gives up after `timeout` for the whole conversation, throwing
// std::runtime_error with the stage and the server's reply (never the letter).
//
// Credentials go only over TLS or to a relay on the loopback address.
class SmtpMailer final : public Mailer {
public:
    explicit SmtpMailer(MailSettings settings,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void send(const QString& to, const QString& subject, const QString& text) override;

private:
    MailSettings settings_;
    std::chrono::milliseconds timeout_;
};

}  // namespace kestrova::server
