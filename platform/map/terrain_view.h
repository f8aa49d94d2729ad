// The map view: Web Mercator on QPainter, tilted by yaw, pitch and roll in the
// perspective or the orthogonal mode, over the offline Natural Earth base and,
// when a tile source is configured, its raster tiles. Markers are display
// objects placed upright at their positions; flights are eased and run on the
// host's clock.
#pragma once

#include "basemap.h"
#include "camera.h"
#include "device/map_view.h"
#include "tiles.h"

namespace plat {

class Host;
class Stage;

struct TerrainViewSettings {
    QString baseFile;         // world-atlas countries TopoJSON
    bool loadInBackground = true;  // tests: the base is read at start
    TileSource tiles;
    TileFetch fetch;          // the host's web requests, for the tiles
    QString tileDiskCache;    // folder; empty: memory only
    int tileMemory = 192;     // decoded tiles kept
};

class TerrainMapView : public MapView {
public:
    TerrainMapView(Host& host, TerrainViewSettings settings);
    ~TerrainMapView() override;

    void setSize(double w, double h) override;
    QSizeF size() const override { return camera_.viewSize(); }

    HandlerId onPreinitialize(const Scope& scope, std::function<void()> fn) override;
    HandlerId onReady(const Scope& scope, std::function<void()> fn) override;
    HandlerId onGesture(GestureKind kind, const Scope& scope, std::function<void(const GestureEvent&)> fn) override;
    void offNotice(HandlerId id) override;
    bool isReady() const override { return state_ == State::Ready; }

    void setOptions(const MapOptions& o) override;
    void setControl(MapControl c, bool on) override;
    bool control(MapControl c) const override;

    void addMarker(const MarkerPtr& m) override;
    void removeMarker(const MarkerPtr& m) override;
    void removeAllMarkers() override;
    std::vector<MarkerPtr> markers() const override { return markers_; }

    void flyTo(LatLng to, double zoom, Attitude attitude, double seconds) override;
    void cancelFlight() override;
    bool flying() const override { return flight_.has_value(); }

    double zoom() const override { return camera_.zoom(); }
    void setZoom(double z) override;
    void zoomIn() override;
    void zoomOut() override;
    Attitude attitude() const override { return camera_.attitude(); }
    void setAttitude(Attitude a) override;
    LatLng centre() const override { return camera_.centre(); }
    void setCentre(LatLng c) override;
    MapViewMode mode() const override { return camera_.mode(); }

    QPointF toView(LatLng p) const override { return camera_.toView(p); }
    std::optional<LatLng> toPosition(QPointF v) const override { return camera_.toPosition(v); }

    void unload() override;

    // The host's gesture recogniser hands its events to the view here.
    void gesture(const GestureEvent& e);

    const MapCamera& camera() const { return camera_; }
    const BaseMap* base() const { return base_.get(); }
    TileCache* tiles() { return tiles_.get(); }

    QRectF localBounds() const override;
    QRectF ownPaintBounds() const override { return localBounds(); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override;

private:
    enum class State { Idle, Loading, Ready, Unloaded };
    struct Notice {
        HandlerId id;
        int kind;  // 0 pre-initialise, 1 ready, 2 + GestureKind
        Scope scope;
        std::function<void()> fn;
        std::function<void(const GestureEvent&)> gfn;
    };
    struct Flight {
        QPointF fromUV, toUV;
        double fromZoom, toZoom, dip;
        Attitude fromAtt, toAtt;
        Ms start, duration;
    };
    struct Placed {
        MarkerPtr marker;
        ContainerPtr holder;
    };
    void frame();
    void start();
    void becomeReady(std::shared_ptr<const BaseMap> base);
    void notify(int kind);
    void stepFlight();
    void cameraChanged();
    void placeMarkers();
    void paintTiles(QPainter& p) const;
    void startDrag(QPointF stagePoint);

    Host& host_;
    Scheduler& sched_;
    Stage& stage_;
    Scope scope_;
    TerrainViewSettings settings_;
    MapCamera camera_;
    std::shared_ptr<const BaseMap> base_;
    std::unique_ptr<TileCache> tiles_;
    State state_ = State::Idle;
    std::vector<Notice> notices_;
    HandlerId nextNotice_ = 1;
    unsigned controls_ = 0x3f;
    DoubleTapAction doubleTap_ = DoubleTapAction::ZoomIn;
    std::vector<MarkerPtr> markers_;
    std::vector<Placed> placed_;
    ContainerPtr markerLayer_;
    std::optional<Flight> flight_;
    TaskId frameStep_ = 0;
    // Dragging with the pointer.
    bool dragging_ = false;
    QPointF dragLast_;
    Ms lastTap_ = -100000;
    int wheelSum_ = 0;  // wheel turn not yet made into a zoom step
};

}  // namespace plat
