// A position sensor that a test feeds by hand. Positions go through the
// scheduler, as the real sensor's do.
#pragma once

#include "core.h"
#include "device/position_sensor.h"

#include <map>

namespace testing {

class FakePositionSensor : public plat::PositionSensor {
public:
    explicit FakePositionSensor(plat::Scheduler& s, bool available = true) : sched_(s), available_(available) {}

    void setAvailable(bool on) { available_ = on; }
    bool available() const override { return available_; }

    plat::PositionWatchId watch(const plat::Scope& scope, Listener listener, plat::Ms interval = kDefaultInterval) override {
        const plat::PositionWatchId id = next_++;
        if (available_) watches_[id] = {scope, std::move(listener), interval};
        return id;
    }
    void unwatch(plat::PositionWatchId id) override { watches_.erase(id); }

    // Watches that are still on (their scope open).
    int watchCount() const {
        int n = 0;
        for (const auto& [id, w] : watches_) n += w.scope.isOpen() ? 1 : 0;
        return n;
    }
    plat::Ms lastInterval() const { return watches_.empty() ? -1 : watches_.rbegin()->second.interval; }

    // One update to every watch.
    void feed(double latitude, double longitude, double accuracy = 10) {
        const plat::Position p{latitude, longitude, accuracy};
        for (const auto& [id, w] : watches_) {
            sched_.post(w.scope, [this, id = id, p] {
                // Unwatched between the feed and its delivery: nothing.
                auto it = watches_.find(id);
                if (it != watches_.end()) it->second.listener(p);
            });
        }
    }

private:
    struct Watch {
        plat::Scope scope;
        Listener listener;
        plat::Ms interval;
    };
    plat::Scheduler& sched_;
    bool available_;
    plat::PositionWatchId next_ = 1;
    std::map<plat::PositionWatchId, Watch> watches_;
};

}  // namespace testing
