#pragma once

#include <QtGlobal>

namespace kestrova::server {

// The service's one source of time: milliseconds since the Unix epoch, UTC. The process runs on
// the system clock; tests hand in one they move themselves.
class ServiceClock {
public:
    virtual ~ServiceClock() = default;
    virtual qint64 nowMs() const = 0;
};

class SystemServiceClock final : public ServiceClock {
public:
    qint64 nowMs() const override;
};

}  // namespace kestrova::server
