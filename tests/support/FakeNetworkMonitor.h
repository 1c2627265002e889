#pragma once

#include <functional>
#include <utility>

#include "app/platform/NetworkMonitor.h"

namespace kestrova::test {

// A network monitor driven by the test: report() delivers a state to the handler the first
// start() installed, at once, on the calling thread.
class FakeNetworkMonitor : public NetworkMonitor {
public:
    void start(std::function<void(bool available)> onChange) override {
        ++starts_;
        if (!handler_) handler_ = std::move(onChange);
    }

    void report(bool available) {
        if (handler_) handler_(available);
    }
    int starts() const { return starts_; }

private:
    std::function<void(bool)> handler_;
    int starts_ = 0;
};

}  // namespace kestrova::test
