// The map view as the apps see it: a display object showing a tilted map,
// with markers that are display objects, flights, gestures and its two start
// notices. The real one draws Web Mercator on QPainter (map/terrain_view.h);
// tests use a fake that records what is asked of it.
#pragma once

#include "display.h"
#include "gestures.h"

#include <optional>

namespace plat {

struct LatLng {
    double lat = 0;  // degrees, north positive
    double lng = 0;  // degrees, east positive
};

// Yaw is the compass heading at the top of the view (clockwise from north);
// pitch tilts the ground away from the viewer (0 looks straight down); roll
// turns the picture about the line of sight. All in degrees.
struct Attitude {
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
};

// Perspective: far ground is drawn smaller. Orthogonal: tilted the same way,
// without foreshortening.
enum class MapViewMode { Perspective, Orthogonal };
enum class MapType { Terrain };
enum class DoubleTapAction { None, ZoomIn };

// What the view is started with (its pre-initialise notice is the moment to
// hand these over). A centre that is missing or not finite keeps the default.
struct MapOptions {
    double zoom = 4;
    DoubleTapAction doubleTap = DoubleTapAction::ZoomIn;
    std::optional<LatLng> centre;
    MapType type = MapType::Terrain;
    MapViewMode mode = MapViewMode::Perspective;
    Attitude attitude;
};

// The interactive controls the view has of its own; all on at start.
enum class MapControl { Dragging, WheelZoom, ContinuousZoom, Keyboard, Crosshairs, DoubleClick };

struct MarkerOptions {
    bool shadow = true;           // a soft shadow on the ground beneath the icon
    bool scaleByDistance = true;  // perspective: far markers drawn smaller
    bool clickable = true;        // the icon takes taps
};

// A marker: an icon (any display object) standing upright at a position. The
// icon's origin sits on the position; its art usually rises above it.
class MapMarker {
public:
    MapMarker(LatLng at, ObjectPtr icon, MarkerOptions options = {})
        : at_(at), icon_(std::move(icon)), options_(options) {}
    virtual ~MapMarker() = default;
    LatLng position() const { return at_; }
    void setPosition(LatLng p) { at_ = p; }
    const ObjectPtr& icon() const { return icon_; }
    const MarkerOptions& options() const { return options_; }
    // Keep the icon's drawing as a bitmap, drawn again only when it changes.
    bool cached() const { return cached_; }
    void setCached(bool on) { cached_ = on; }

private:
    LatLng at_;
    ObjectPtr icon_;
    MarkerOptions options_;
    bool cached_ = false;
};
using MarkerPtr = std::shared_ptr<MapMarker>;

class MapView : public Container {
public:
    static constexpr int kMinZoom = 4;
    static constexpr int kMaxZoom = 12;

    // The view's size in its own units (it draws from (0, 0)).
    virtual void setSize(double w, double h) = 0;
    virtual QSizeF size() const = 0;

    // Start notices: pre-initialise comes first (hand over the options then),
    // ready once the view draws and takes markers. Listeners stop with their
    // scope or by offNotice(). Gestures (zoom, rotate, pan; pan offsets in
    // view pixels) are reported once the view is ready.
    virtual HandlerId onPreinitialize(const Scope& scope, std::function<void()> fn) = 0;
    virtual HandlerId onReady(const Scope& scope, std::function<void()> fn) = 0;
    virtual HandlerId onGesture(GestureKind kind, const Scope& scope, std::function<void(const GestureEvent&)> fn) = 0;
    virtual void offNotice(HandlerId id) = 0;
    virtual bool isReady() const = 0;

    virtual void setOptions(const MapOptions& o) = 0;
    virtual void setControl(MapControl c, bool on) = 0;
    virtual bool control(MapControl c) const = 0;

    virtual void addMarker(const MarkerPtr& m) = 0;
    virtual void removeMarker(const MarkerPtr& m) = 0;
    virtual void removeAllMarkers() = 0;
    virtual std::vector<MarkerPtr> markers() const = 0;

    // An eased flight to a position, zoom and attitude. The duration is in
    // seconds of the host's clock. A new flight, cancelFlight() or any direct
    // change of centre, zoom or attitude ends the one under way where it is.
    virtual void flyTo(LatLng to, double zoom, Attitude attitude, double seconds) = 0;
    virtual void cancelFlight() = 0;
    virtual bool flying() const = 0;

    virtual double zoom() const = 0;
    virtual void setZoom(double z) = 0;
    virtual void zoomIn() = 0;   // one level, at most kMaxZoom
    virtual void zoomOut() = 0;  // one level, at least kMinZoom
    virtual Attitude attitude() const = 0;
    virtual void setAttitude(Attitude a) = 0;
    virtual LatLng centre() const = 0;
    virtual void setCentre(LatLng c) = 0;
    virtual MapViewMode mode() const = 0;

    // Positions and view pixels. A view point that shows no ground has no
    // position.
    virtual QPointF toView(LatLng p) const = 0;
    virtual std::optional<LatLng> toPosition(QPointF viewPoint) const = 0;

    // Drops the markers, the tiles and the base data; the view draws nothing
    // and reports nothing afterwards.
    virtual void unload() = 0;
};
using MapViewPtr = std::shared_ptr<MapView>;

// What an app gives when it asks for a map view: the tile source (an XYZ
// address template with {z}, {x}, {y} and {key}; empty: the offline base
// alone) and its key. The attribution is shown while tiles draw; empty, it
// names the tile server.
struct MapViewConfig {
    QString tileUrl;
    QString apiKey;
    QString siteUrl;  // the app's registered site, for sources that ask for it
    QString attribution;
    QString baseFile;  // empty: the offline base beside the program
};

// The host's maker of map views; an app takes one in its context (the real
// one is platform/map's TerrainMapViews, tests use FakeMapViews).
class MapViews {
public:
    virtual ~MapViews() = default;
    virtual MapViewPtr create(const MapViewConfig& config) = 0;
};

}  // namespace plat
