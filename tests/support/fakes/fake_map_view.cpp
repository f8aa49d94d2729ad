/*
 * Stands in for a map view: changes of centre, zoom and attitude go to a camera object, and
 * listeners of all kinds share one list and one id counter, told apart by an integer. Starting a
 * flight only records it; the camera stays where it is until finishFlight moves it, and
 * cancelFlight ends the flight without a move. Listeners whose scope has closed stay in the list
 * but are passed over in sending and counting.
 */
#include "fake_map_view.h"

#include <algorithm>

namespace testing {

FakeMapView::FakeMapView(plat::Host&) { camera_.setViewSize({800, 600}); }

void FakeMapView::setSize(double w, double h) { camera_.setViewSize({w, h}); }

plat::HandlerId FakeMapView::onPreinitialize(const plat::Scope& scope, std::function<void()> fn) {
    notices_.push_back({next_, 0, scope, std::move(fn), nullptr});
    return next_++;
}

plat::HandlerId FakeMapView::onReady(const plat::Scope& scope, std::function<void()> fn) {
    notices_.push_back({next_, 1, scope, std::move(fn), nullptr});
    return next_++;
}

plat::HandlerId FakeMapView::onGesture(plat::GestureKind kind, const plat::Scope& scope,
                                       std::function<void(const plat::GestureEvent&)> fn) {
    // Kinds 0 and 1 are the pre-initialise and ready notices, so gestures are moved up by 2 to
    // keep clear of them. They fill gfn and leave fn null.
    notices_.push_back({next_, 2 + int(kind), scope, nullptr, std::move(fn)});
    return next_++;
}

void FakeMapView::offNotice(plat::HandlerId id) {
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(), [id](const Notice& n) { return n.id == id; }),
                   notices_.end());
}

int FakeMapView::listeners() const {
    return int(std::count_if(notices_.begin(), notices_.end(), [](const Notice& n) { return n.scope.isOpen(); }));
}

void FakeMapView::notify(int kind) {
    // A callback may add or remove listeners or unload the view, which would break a loop over the
    // list itself. One added during the round waits for the next notice.
    const auto copy = notices_;
    for (const auto& n : copy)
        if (n.kind == kind && n.fn && n.scope.isOpen()) n.fn();
}

void FakeMapView::preinitialize() { notify(0); }

void FakeMapView::ready() {
    // Set before the notice goes out, so that a callback already finds isReady() true.
    ready_ = true;
    notify(1);
}

void FakeMapView::sendGesture(const plat::GestureEvent& e) {
    const auto copy = notices_;
    for (const auto& n : copy)
        if (n.kind == 2 + int(e.kind) && n.gfn && n.scope.isOpen()) n.gfn(e);
}

void FakeMapView::setOptions(const plat::MapOptions& o) {
    options = o;
    camera_.setMode(o.mode);
    camera_.setZoom(o.zoom);
    // Options without a centre leave the camera where it is.
    if (o.centre) camera_.setCentre(*o.centre);
    camera_.setAttitude(o.attitude);
}

void FakeMapView::setControl(plat::MapControl c, bool on) {
    // One bit for each control: value 2 gives the mask 4, and the other bits keep their state.
    const unsigned bit = 1u << unsigned(c);
    controls_ = on ? (controls_ | bit) : (controls_ & ~bit);
}

bool FakeMapView::control(plat::MapControl c) const { return controls_ & (1u << unsigned(c)); }

void FakeMapView::addMarker(const plat::MarkerPtr& m) {
    // Null and markers already held are ignored, so a marker is listed once however often it is
    // added.
    if (m && std::find(markers_.begin(), markers_.end(), m) == markers_.end()) markers_.push_back(m);
}

void FakeMapView::removeMarker(const plat::MarkerPtr& m) {
    markers_.erase(std::remove(markers_.begin(), markers_.end(), m), markers_.end());
}

void FakeMapView::flyTo(plat::LatLng to, double zoom, plat::Attitude attitude, double seconds) {
    flights.push_back({to, zoom, attitude, seconds});
    flying_ = true;
}

void FakeMapView::finishFlight() {
    // A cancelled flight stays in the record but must not move the camera, hence the flag. After
    // several flyTo calls only the last one lands.
    if (!flying_ || flights.empty()) return;
    flying_ = false;
    const Flight& f = flights.back();
    camera_.setCentre(f.to);
    camera_.setZoom(f.zoom);
    camera_.setAttitude(f.attitude);
}

void FakeMapView::cancelFlight() {
    ++cancels;
    flying_ = false;
}

// Steps go to whole levels: from 3.4, in gives 4 and out gives 3. The 1e-9 takes up rounding, so
// 2.9999999999 counts as 3 and goes in to 4.
void FakeMapView::zoomIn() { camera_.setZoom(std::min(std::floor(camera_.zoom() + 1e-9) + 1, double(kMaxZoom))); }
void FakeMapView::zoomOut() { camera_.setZoom(std::max(std::ceil(camera_.zoom() - 1e-9) - 1, double(kMinZoom))); }

void FakeMapView::unload() {
    ++unloads;
    markers_.clear();
    // With the list empty, a later ready() or gesture reaches nobody.
    notices_.clear();
}

}  // namespace testing
