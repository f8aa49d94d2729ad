// A map view for tests of the apps: it draws nothing, records what is asked
// of it (options, controls, markers, flights, cancels, unloads) and sends its
// notices and gestures when the test says so. Centre, zoom, attitude and the
// pixel conversions follow the real view's camera.
#pragma once

#include "device/map_view.h"
#include "map/camera.h"

namespace plat {
class Host;
}

namespace testing {

class FakeMapView : public plat::MapView {
public:
    explicit FakeMapView(plat::Host& host);

    // What the test drives.
    void preinitialize();  // the pre-initialise notice
    void ready();          // the ready notice
    void sendGesture(const plat::GestureEvent& e);
    void finishFlight();   // the flight under way arrives

    struct Flight {
        plat::LatLng to;
        double zoom;
        plat::Attitude attitude;
        double seconds;
    };
    std::vector<Flight> flights;
    int cancels = 0;
    int unloads = 0;
    std::optional<plat::MapOptions> options;

    void setSize(double w, double h) override;
    QSizeF size() const override { return camera_.viewSize(); }
    plat::HandlerId onPreinitialize(const plat::Scope& scope, std::function<void()> fn) override;
    plat::HandlerId onReady(const plat::Scope& scope, std::function<void()> fn) override;
    plat::HandlerId onGesture(plat::GestureKind kind, const plat::Scope& scope,
                              std::function<void(const plat::GestureEvent&)> fn) override;
    void offNotice(plat::HandlerId id) override;
    bool isReady() const override { return ready_; }
    int listeners() const;  // notices still listened for

    void setOptions(const plat::MapOptions& o) override;
    void setControl(plat::MapControl c, bool on) override;
    bool control(plat::MapControl c) const override;
    void addMarker(const plat::MarkerPtr& m) override;
    void removeMarker(const plat::MarkerPtr& m) override;
    void removeAllMarkers() override { markers_.clear(); }
    std::vector<plat::MarkerPtr> markers() const override { return markers_; }

    void flyTo(plat::LatLng to, double zoom, plat::Attitude attitude, double seconds) override;
    void cancelFlight() override;
    bool flying() const override { return flying_; }
    double zoom() const override { return camera_.zoom(); }
    void setZoom(double z) override { camera_.setZoom(z); }
    void zoomIn() override;
    void zoomOut() override;
    plat::Attitude attitude() const override { return camera_.attitude(); }
    void setAttitude(plat::Attitude a) override { camera_.setAttitude(a); }
    plat::LatLng centre() const override { return camera_.centre(); }
    void setCentre(plat::LatLng c) override { camera_.setCentre(c); }
    plat::MapViewMode mode() const override { return camera_.mode(); }
    QPointF toView(plat::LatLng p) const override { return camera_.toView(p); }
    std::optional<plat::LatLng> toPosition(QPointF v) const override { return camera_.toPosition(v); }
    void unload() override;

private:
    struct Notice {
        plat::HandlerId id;
        int kind;
        plat::Scope scope;
        std::function<void()> fn;
        std::function<void(const plat::GestureEvent&)> gfn;
    };
    void notify(int kind);
    std::vector<Notice> notices_;
    plat::HandlerId next_ = 1;
    plat::MapCamera camera_;
    unsigned controls_ = 0x3f;
    std::vector<plat::MarkerPtr> markers_;
    bool ready_ = false;
    bool flying_ = false;
};

// The maker of map views for app tests: each view it makes is a fake, kept
// with the configuration it was asked for.
class FakeMapViews : public plat::MapViews {
public:
    explicit FakeMapViews(plat::Host& host) : host_(host) {}
    plat::MapViewPtr create(const plat::MapViewConfig& config) override {
        configs.push_back(config);
        made.push_back(std::make_shared<FakeMapView>(host_));
        return made.back();
    }
    std::shared_ptr<FakeMapView> last() const { return made.empty() ? nullptr : made.back(); }
    std::vector<plat::MapViewConfig> configs;
    std::vector<std::shared_ptr<FakeMapView>> made;

private:
    plat::Host& host_;
};

}  // namespace testing
