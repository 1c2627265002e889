#pragma once

#include <QString>

#include <exception>

namespace kestrova::server {

// A refusal a route throws anywhere below it; the router answers it as {"message": …} with the
// status. It carries only texts meant for the client: never a secret, never an internal detail.
class HttpFailure : public std::exception {
public:
    HttpFailure(int status, QString message) : status_(status), message_(std::move(message)) {}

    int status() const { return status_; }
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return "HTTP failure"; }

private:
    int status_;
    QString message_;
};

}  // namespace kestrova::server
