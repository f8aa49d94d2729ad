// The device's position sensor as a position source: the first update, or
// a failure after 5000 ms without one.
#pragma once

#include "GeoRequest.h"
#include "IGeoServices.h"

namespace peermap {

class GetLocationGPS : public GeoRequest {
public:
    static constexpr plat::Ms kTimeout = 5000;

protected:
    friend class GeoRequest;
    GetLocationGPS(const GeoContext& ctx, IGeoServices* listener) : GeoRequest(ctx), listener_(listener) {}
    void begin() override;
    void stop() override;

private:
    void onUpdate(const plat::Position& p);
    void onTimeout();

    IGeoServices* listener_;
    plat::PositionSensor* sensor_ = nullptr;
    plat::PositionWatchId watch_ = 0;
    plat::TaskId timer_ = 0;
};

}  // namespace peermap
