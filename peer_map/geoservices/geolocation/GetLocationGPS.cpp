/*
 * Runs a sensor watch and a timer side by side; whichever fires first reports and releases the
 * request, and stop() ends the other.
 */
#include "GetLocationGPS.h"

namespace peermap {

void GetLocationGPS::begin() {
    if (!ctx_.sensor || !ctx_.sensor->available()) return;  // never reports
    sensor_ = ctx_.sensor;
    // The callbacks hold a weak reference, so they don't prolong the request's life.
    std::weak_ptr<GeoRequest> weak = hold();
    watch_ = sensor_->watch(ctx_.scope, [this, weak](const plat::Position& p) {
        if (auto me = weak.lock(); me && !released()) onUpdate(p);
    });
    timer_ = ctx_.scheduler->after(kTimeout, ctx_.scope, [this, weak] {
        if (auto me = weak.lock(); me && !released()) onTimeout();
    });
}

void GetLocationGPS::onUpdate(const plat::Position& p) {
    auto keep = hold();
    if (listener_) listener_->locationHandler(p.latitude, p.longitude, QStringLiteral("A-GPS"));
    release();
}

void GetLocationGPS::onTimeout() {
    // This task has already fired, so stop() must not cancel its id.
    timer_ = 0;
    auto keep = hold();
    if (listener_) listener_->locationHandler(-1, -1, QStringLiteral("ERROR"));
    release();
}

void GetLocationGPS::stop() {
    if (timer_) ctx_.scheduler->cancel(timer_);
    timer_ = 0;
    if (sensor_) sensor_->unwatch(watch_);
    // Cleared along with the listener, so nothing is unwatched twice.
    sensor_ = nullptr;
    listener_ = nullptr;
}

}  // namespace peermap
