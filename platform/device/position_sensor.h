// The device's position sensor. Updates arrive on the app's thread; a
// sensor that the user refused, or that finds no fix, simply sends none.
#pragma once

#include "core.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace plat {

struct Position {
    double latitude = std::numeric_limits<double>::quiet_NaN();   // degrees
    double longitude = std::numeric_limits<double>::quiet_NaN();  // degrees
    double accuracy = std::numeric_limits<double>::quiet_NaN();   // metres, NaN when unknown
};

using PositionWatchId = std::uint64_t;

class PositionSensor {
public:
    using Listener = std::function<void(const Position&)>;
    static constexpr Ms kDefaultInterval = 0;  // whatever the sensor offers

    virtual ~PositionSensor() = default;

    // Whether the device has a position sensor at all.
    virtual bool available() const = 0;
    // Without a sensor nothing is ever reported (the id is still valid).
    virtual PositionWatchId watch(const Scope& scope, Listener listener, Ms interval = kDefaultInterval) = 0;
    virtual void unwatch(PositionWatchId id) = 0;
};

}  // namespace plat

namespace plat {

// A device without a position sensor.
class NoPositionSensor final : public PositionSensor {
public:
    bool available() const override { return false; }
    PositionWatchId watch(const Scope&, Listener, Ms) override { return ++next_; }
    void unwatch(PositionWatchId) override {}

private:
    PositionWatchId next_ = 0;
};

}  // namespace plat
