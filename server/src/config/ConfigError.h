#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova::server {

// A configuration the service refuses to start with. The text names the key (and the
// environment variable when the value came from there) and the reason, never the value of a
// secret.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace kestrova::server
