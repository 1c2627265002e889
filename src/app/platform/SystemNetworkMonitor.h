#pragma once

#include <QNetworkInformation>
#include <QObject>

#include "app/platform/NetworkMonitor.h"

namespace kestrova {

// The network state from QNetworkInformation's reachability (the backend is chosen by that
// feature; the default backend does not load on every system). Without any backend the network
// counts as usable: the monitor then reports "connected" once and nothing after.
//
// Construct and start it on the main thread: reports are queued to that thread whatever thread
// the backend signals from, and stop when the monitor is destroyed.
class SystemNetworkMonitor : public NetworkMonitor {
public:
    SystemNetworkMonitor();
    ~SystemNetworkMonitor() override;

    void start(std::function<void(bool available)> onChange) override;

    // Whether a reachability counts as a usable network. Only "disconnected" and "local" (no
    // route beyond this machine's network) do not; "unknown" does, as no backend does.
    static bool isUsable(QNetworkInformation::Reachability reachability);

private:
    QObject receiver_;  // lives on the main thread; the connections end with it
    bool started_ = false;
};

}  // namespace kestrova
