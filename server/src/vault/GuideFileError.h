#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova::server {

// The setup guides cannot be loaded: the service does not start. The text names the file and
// the reason, for the operator.
class GuideFileError : public std::runtime_error {
public:
    explicit GuideFileError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

}  // namespace kestrova::server
