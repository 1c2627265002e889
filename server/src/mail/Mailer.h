#pragma once

#include <QString>

namespace kestrova::server {

// Sends one plain-text message. Implementations never log the text: it holds codes.
class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const QString& to, const QString& subject, const QString& text) = 0;
};

}  // namespace kestrova::server
