/*
 * Reads SystemServiceClock's time from the wall clock, in milliseconds since the epoch.
 */
#include "ServiceClock.h"

#include <QDateTime>

namespace kestrova::server {

qint64 SystemServiceClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace kestrova::server
