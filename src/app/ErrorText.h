#pragma once

#include <QString>

#include <exception>

namespace kestrova {

// The text the user reads for an error an operation caught: a LocalizedError's description,
// and for anything else a plain "the operation failed".
QString errorText(const std::exception& error);

}  // namespace kestrova
