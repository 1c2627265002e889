#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova::server {

// A database failure. The text is for the log (it names the statement's purpose and the driver's
// reason), never for the client: the router answers it with 500.
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace kestrova::server
