#pragma once

#include "core/errors/LocalizedError.h"

namespace kestrova {

// Any failure to decode one of the system's JSON records. The user reads one fixed text;
// detail() keeps the technical reason and names the key ("Invalid ISO-8601 date" for dates).
class DecodingError : public LocalizedError {
public:
    DecodingError(QString reason, QString codingPath)
        : reason_(std::move(reason)), codingPath_(std::move(codingPath)) {}

    // The reason alone, e.g. "Invalid ISO-8601 date", "Missing key", "Expected an integer".
    QString reason() const { return reason_; }
    // Where it happened, e.g. "[3].createdAt"; empty for the document itself.
    QString codingPath() const { return codingPath_; }
    // "<reason> at <codingPath>".
    QString detail() const;
    QString description() const override;

private:
    QString reason_;
    QString codingPath_;
};

}  // namespace kestrova
