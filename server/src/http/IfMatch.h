#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "http/HttpRequest.h"

namespace kestrova::server {

// The If-Match precondition of a request (RFC 9110, 13.1.1): "*", or a comma-separated list of
// entity tags of which one must be the resource's current strong tag. Weak tags never match: a
// change needs the strong comparison.
class IfMatch {
public:
    // Nothing when the request has no If-Match field. Throws HttpFailure 400 when the field is
    // neither "*" nor a list of entity tags.
    static std::optional<IfMatch> of(const HttpRequest& request);

    // Whether the change may go ahead on a resource whose strong entity tag is `currentTag`
    // (quotes included: "\"7\"").
    bool matches(const QByteArray& currentTag) const;

private:
    bool any_ = false;
    QList<QByteArray> strongTags_;  // quotes included
};

}  // namespace kestrova::server
