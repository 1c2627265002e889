#pragma once

#include <QString>

namespace kestrova {

// The error body the service sends with a failed status: {"message": "..."}.
struct ServerError {
    QString message;
};

// The answer of endpoints that return nothing of interest: any JSON object, or no body at all
// (the client then does not decode).
struct EmptyResponse {};

}  // namespace kestrova
