/*
 * Turns QNetworkInformation reachability into a usable-or-not callback, delivered as queued calls
 * on the receiver's thread. start() works only on its first call: it loads a reachability backend,
 * subscribes to changes and posts the current state. Without a backend it posts a single "usable"
 * report.
 */
#include "SystemNetworkMonitor.h"

#include <QMetaObject>

namespace kestrova {

SystemNetworkMonitor::SystemNetworkMonitor() = default;
SystemNetworkMonitor::~SystemNetworkMonitor() = default;

bool SystemNetworkMonitor::isUsable(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
            return false;
        case QNetworkInformation::Reachability::Unknown:
        case QNetworkInformation::Reachability::Site:
        case QNetworkInformation::Reachability::Online:
            break;
    }
    return true;
}

void SystemNetworkMonitor::start(std::function<void(bool available)> onChange) {
    // A second start is ignored, so the first callback stays the only one and its connection is
    // not doubled.
    if (started_) return;
    started_ = true;

    const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = loaded ? QNetworkInformation::instance() : nullptr;
    if (information == nullptr) {
        // Queued even here, so the callback never runs inside start() itself.
        QMetaObject::invokeMethod(
            &receiver_, [onChange] { onChange(true); }, Qt::QueuedConnection);
        return;
    }
    QObject::connect(
        information, &QNetworkInformation::reachabilityChanged, &receiver_,
        [onChange](QNetworkInformation::Reachability reachability) {
            onChange(isUsable(reachability));
        },
        Qt::QueuedConnection);
    // The current state, read when the report is delivered so it is never older than a change
    // queued before it.
    QMetaObject::invokeMethod(
        &receiver_, [onChange, information] { onChange(isUsable(information->reachability())); },
        Qt::QueuedConnection);
}

}  // namespace kestrova
