#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova::server {

// The front end cannot start: a refused address, a certificate that does not load, a port in
// use. The text is for the operator.
class FrontendError : public std::runtime_error {
public:
    explicit FrontendError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace kestrova::server
