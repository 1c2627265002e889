#pragma once

#include "core/json/Json.h"
#include "http/HttpRequest.h"

namespace kestrova::server::RequestBody {

// Decodes the request's JSON body as T with the shared coding. A body that is not JSON, or not
// the record T, throws DecodingError, which the router answers with 400.
template <class T>
T decode(const HttpRequest& request) {
    return json::decode<T>(request.body);
}

}  // namespace kestrova::server::RequestBody
