#pragma once
// A Host for tests whose workers are kept, never run: a started computation
// shows as a new serial.
#include <functional>
#include <vector>

#include "app.h"

namespace tembro {

struct Spawns {
    std::vector<std::function<void()>> started;
    Host host() {
        Host h;
        h.repaint = [] {};
        h.spawn = [this](std::function<void()> body) {
            started.push_back(std::move(body));
            return true;
        };
        return h;
    }
};

}  // namespace tembro
