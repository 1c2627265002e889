#pragma once

#include <functional>

namespace kestrova {

// Watches whether the computer has a usable network connection.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;

    // Starts watching and reports the current state once, then every change: true when the
    // network is usable. Reports arrive on the main thread, never from inside start(). Only the
    // first call starts anything; a later one is ignored and keeps the first handler.
    virtual void start(std::function<void(bool available)> onChange) = 0;
};

}  // namespace kestrova
