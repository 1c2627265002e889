/*
 * Constructs an APIError, moving the message text into the object.
 */
#include "APIError.h"

namespace kestrova {

APIError::APIError(qint64 statusCode, QString message)
    : statusCode_(statusCode), message_(std::move(message)) {}

}  // namespace kestrova
