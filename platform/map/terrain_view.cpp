/*
 * Drives an interactive, tilted map that is fed by input, by eased flights and by its own setters.
 * A per-frame step starts loading the base once the view is on stage and then advances any flight.
 * The state goes from Idle through Loading to Ready, and unload ends it; user input moves the map
 * in Ready alone. Direct camera moves cancel a running flight first, because its next step would
 * overwrite them. Ground, tiles, haze and shadows are painted from the camera, while markers are
 * separate display objects that must be placed again whenever the camera changes.
 */
#include "terrain_view.h"

#include "host.h"
#include "stage.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
// Both plain notices and gesture listeners sit in one list and are told apart by this number, so
// the gesture kinds start above the two plain ones.
constexpr int kPreinit = 0, kReady = 1, kGestureBase = 2;

// Cubic ease, slow at both ends: t = 0.25 gives 0.0625, 0.5 gives 0.5 and 0.75 gives 0.9375.
double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }
double lerp(double a, double b, double t) { return a + (b - a) * t; }
// The shorter turn in degrees. fmod keeps the sign and stays within a full turn, so one correction
// is enough: from 350 to 10 gives -340, which becomes 20.
double angleDelta(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}
}  // namespace

// Listeners and the frame step are tied to scope_, a child of the host's scope, so closing it
// detaches the view from the stage and the scheduler.
TerrainMapView::TerrainMapView(Host& host, TerrainViewSettings settings)
    : host_(host), sched_(host.scheduler()), stage_(host.stage()), scope_(host.scope().child()), settings_(std::move(settings)),
      markerLayer_(std::make_shared<Container>()) {
    setName(QStringLiteral("map"));
    addChild(markerLayer_);
    // The camera's size and the marker layer's clip must agree; setSize later changes them
    // together.
    camera_.setViewSize({800, 600});
    markerLayer_->setClipRect(QRectF(0, 0, 800, 600));
    // Without a configured source tiles_ stays null, and painting leaves out both the tiles and
    // their attribution.
    if (settings_.tiles.configured()) {
        tiles_ = std::make_unique<TileCache>(settings_.tiles, settings_.fetch, settings_.tileDiskCache, settings_.tileMemory);
        tiles_->onArrived([this] { willChange(); });
    }
    frameStep_ = sched_.everyFrame(scope_, [this] { frame(); });

    on(PointerKind::Press, [this](const PointerEvent& e) {
        // A press that hits another object, such as a marker, does not start a drag.
        if (state_ == State::Ready && control(MapControl::Dragging) && e.hit == this) startDrag(e.stage);
    });
    on(PointerKind::Tap, [this](const PointerEvent& e) {
        if (state_ != State::Ready || e.hit != this) return;
        const Ms now = sched_.now();
        // Two taps less than 350 ms apart zoom in. The time is then set far back so that a third
        // quick tap begins a new pair: of taps at 1000, 1200 and 1400, just the one at 1200 zooms.
        if (now - lastTap_ < 350 && control(MapControl::DoubleClick) && doubleTap_ == DoubleTapAction::ZoomIn) {
            zoomIn();
            lastTap_ = -100000;
        } else {
            lastTap_ = now;
        }
    });
    // Moves and releases are taken from the stage, not the view, so a drag goes on and ends
    // properly when the pointer leaves the map.
    stage_.listen(StageEvent::Move, scope_, [this](const PointerEvent& e) {
        if (!dragging_) return;
        const QPointF now = globalToLocal(e.stage);
        const QPointF delta = now - dragLast_;
        dragLast_ = now;
        const QSizeF s = camera_.viewSize();
        // The ground follows the pointer: after a move of 30 to the right, the point 30 left of
        // the middle becomes the centre. Where the camera finds no ground at that point, it stays
        // where it was.
        if (auto uv = camera_.viewToUV(QPointF(s.width() / 2, s.height() / 2) - delta)) {
            cancelFlight();
            camera_.setCentreUV(*uv);
            cameraChanged();
        }
    });
    stage_.listen(StageEvent::Release, scope_, [this](const PointerEvent&) { dragging_ = false; });
    stage_.listenWheel(scope_, [this](QPointF at, QPoint delta) {
        if (state_ != State::Ready || !control(MapControl::WheelZoom) || !isOnStage() || delta.y() == 0) return;
        if (!localBounds().contains(globalToLocal(at))) return;
        // A level a notch; fine-grained wheels add up to one.
        wheelSum_ += delta.y();
        // Deltas of 50, 50 and 50 make one step in and leave 30 towards the next.
        for (; wheelSum_ >= 120; wheelSum_ -= 120) zoomIn();
        for (; wheelSum_ <= -120; wheelSum_ += 120) zoomOut();
    });
    // The stage's two-finger gestures (and their desktop stand-ins) that
    // begin over the view are the view's.
    for (GestureKind k : {GestureKind::Zoom, GestureKind::Rotate, GestureKind::Pan})
        DisplayObject::onGesture(k, [this](const GestureEvent& e) { gesture(e); });
    stage_.listenKeys(scope_, [this](const KeyEvent& k) {
        if (state_ != State::Ready || !control(MapControl::Keyboard)) return;
        const QSizeF s = camera_.viewSize();
        QPointF step;
        switch (k.keyCode) {
        case Qt::Key_Left: step = {-s.width() / 4, 0}; break;
        case Qt::Key_Right: step = {s.width() / 4, 0}; break;
        case Qt::Key_Up: step = {0, -s.height() / 4}; break;
        case Qt::Key_Down: step = {0, s.height() / 4}; break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: zoomIn(); return;
        case Qt::Key_Minus: zoomOut(); return;
        default: return;
        }
        // The arrows move by a quarter of the view. The new centre is looked up through the
        // camera, so the step follows the directions of the screen even when the map is turned.
        if (auto uv = camera_.viewToUV(QPointF(s.width() / 2, s.height() / 2) + step)) {
            cancelFlight();
            camera_.setCentreUV(*uv);
            cameraChanged();
        }
    });
}

// The background load checks this scope before it touches the view, so it must be closed when the
// view goes.
TerrainMapView::~TerrainMapView() { scope_.close(); }

// The last point is kept in local coordinates, the same ones the move listener subtracts in.
void TerrainMapView::startDrag(QPointF stagePoint) {
    dragging_ = true;
    dragLast_ = globalToLocal(stagePoint);
}

// The floor of 1 keeps the size positive, since flyTo divides by the longer side.
void TerrainMapView::setSize(double w, double h) {
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    willChange();
    camera_.setViewSize({w, h});
    markerLayer_->setClipRect(QRectF(0, 0, w, h));
    placeMarkers();
}

QRectF TerrainMapView::localBounds() const {
    const QSizeF s = camera_.viewSize();
    return QRectF(0, 0, s.width(), s.height());
}

// The view can be hit before it is ready; the handlers check the state themselves.
bool TerrainMapView::hitContent(QPointF local) const { return state_ != State::Unloaded && localBounds().contains(local); }

// ---- notices ------------------------------------------------------------------

HandlerId TerrainMapView::onPreinitialize(const Scope& scope, std::function<void()> fn) {
    // A notice carries either fn or gfn and leaves the other empty, which is how notify and
    // gesture skip what is not theirs. Ids count up and are not reused, so an old id cannot reach
    // a newer listener.
    notices_.push_back({nextNotice_, kPreinit, scope, std::move(fn), nullptr});
    return nextNotice_++;
}

HandlerId TerrainMapView::onReady(const Scope& scope, std::function<void()> fn) {
    notices_.push_back({nextNotice_, kReady, scope, std::move(fn), nullptr});
    return nextNotice_++;
}

HandlerId TerrainMapView::onGesture(GestureKind kind, const Scope& scope, std::function<void(const GestureEvent&)> fn) {
    notices_.push_back({nextNotice_, kGestureBase + int(kind), scope, nullptr, std::move(fn)});
    return nextNotice_++;
}

// The entry is emptied, not erased, so that positions in the list hold while notify is walking it.
// Emptied entries stay until unload clears the list.
void TerrainMapView::offNotice(HandlerId id) {
    for (auto& n : notices_)
        if (n.id == id) n.fn = nullptr, n.gfn = nullptr;
}

void TerrainMapView::notify(int kind) {
    // A listener may add or remove listeners: run over a snapshot of ids.
    std::vector<HandlerId> ids;
    for (const auto& n : notices_)
        if (n.kind == kind) ids.push_back(n.id);
    // Each id is looked up afresh, because an earlier listener may have added entries, emptied
    // this one or unloaded the view, which clears the list.
    for (HandlerId id : ids)
        for (size_t i = 0; i < notices_.size(); ++i)
            if (notices_[i].id == id && notices_[i].fn && notices_[i].scope.isOpen()) {
                // The function is copied before the call: a listener that adds another can make
                // the vector move its entries, and the running function with them.
                auto fn = notices_[i].fn;
                fn();
                break;
            }
}

void TerrainMapView::gesture(const GestureEvent& e) {
    if (state_ != State::Ready) return;
    const int kind = kGestureBase + int(e.kind);
    // The functions are copied out first, so listeners may change the list while they run; such
    // changes count from the next event.
    std::vector<std::function<void(const GestureEvent&)>> fns;
    for (const auto& n : notices_)
        if (n.kind == kind && n.gfn && n.scope.isOpen()) fns.push_back(n.gfn);
    for (auto& fn : fns) fn(e);
}

// ---- start-up -------------------------------------------------------------------

void TerrainMapView::frame() {
    // A view that is never put on stage never reads its base.
    if (state_ == State::Idle && isOnStage()) start();
    if (flight_) stepFlight();
}

// Loading is set before the listeners run, so the frame step cannot start a second load and a
// listener that unloads the view is noticed right after.
void TerrainMapView::start() {
    state_ = State::Loading;
    notify(kPreinit);
    if (state_ != State::Loading) return;  // unloaded by a listener
    const QString file = settings_.baseFile;
    // The lambdas hold their own copy of the scope, which they can still ask once the view is
    // gone.
    Scope scope = scope_;
    if (!settings_.loadInBackground) {
        QString why;
        auto base = BaseMap::fromFile(file, &why);
        if (!base) host_.trace().write(QStringLiteral("map: no offline base (%1)").arg(why));
        // Even the direct load posts becomeReady, so ready listeners run from the scheduler as
        // they do after a background load, not from inside start.
        sched_.post(scope, [this, base] { becomeReady(base); });
        return;
    }
    // These are taken on this thread, so the worker reads the file without reaching into the view.
    Scheduler* sched = &sched_;
    Trace* trace = &host_.trace();
    QThreadPool::globalInstance()->start([file, scope, sched, trace, this] {
        QString why;
        std::shared_ptr<const BaseMap> base = BaseMap::fromFile(file, &why);
        // The result goes back to the application object's thread, where the scope can be checked
        // and the view touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [=, this] {
                // The scope stands for the view: closed, it is gone.
                if (!scope.isOpen()) return;
                if (!base) trace->write(QStringLiteral("map: no offline base (%1)").arg(why));
                sched->post(scope, [this, base] { becomeReady(base); });
                sched->wake();
            },
            Qt::QueuedConnection);
    });
}

// Does nothing if the view was unloaded while loading. The base may be null after a failed read;
// the map then becomes ready without it. Ready is set first because placeMarkers hides markers in
// other states and listeners expect isReady to hold.
void TerrainMapView::becomeReady(std::shared_ptr<const BaseMap> base) {
    if (state_ != State::Loading) return;
    base_ = std::move(base);
    state_ = State::Ready;
    willChange();
    placeMarkers();
    notify(kReady);
}

// Final: start runs from Idle alone, so an unloaded view does not load again. The state is set
// early so that code called on the way already sees it, and the scope is closed last, which ends
// the input listeners and the frame step. A second call does nothing.
void TerrainMapView::unload() {
    if (state_ == State::Unloaded) return;
    willChange();
    state_ = State::Unloaded;
    flight_.reset();
    dragging_ = false;
    removeAllMarkers();
    base_.reset();
    if (tiles_) tiles_->clear();
    tiles_.reset();
    notices_.clear();
    scope_.close();
}

// ---- options and controls ---------------------------------------------------------

void TerrainMapView::setOptions(const MapOptions& o) {
    // A flight left running would overwrite these settings at the next frame.
    cancelFlight();
    willChange();
    camera_.setMode(o.mode);
    camera_.setZoom(o.zoom);
    if (o.centre) camera_.setCentre(*o.centre);  // a centre that is not finite is ignored
    camera_.setAttitude(o.attitude);
    doubleTap_ = o.doubleTap;
    cameraChanged();
}

// Each control is one bit of controls_. The crosshairs are the control that is painted, so a
// change there asks for a repaint; turning dragging off also ends a drag in progress.
void TerrainMapView::setControl(MapControl c, bool on) {
    const unsigned bit = 1u << unsigned(c);
    const bool was = controls_ & bit;
    controls_ = on ? (controls_ | bit) : (controls_ & ~bit);
    if (c == MapControl::Crosshairs && was != on) willChange();
    if (c == MapControl::Dragging && !on) dragging_ = false;
}

bool TerrainMapView::control(MapControl c) const { return controls_ & (1u << unsigned(c)); }

// ---- camera -------------------------------------------------------------------------

void TerrainMapView::setZoom(double z) {
    cancelFlight();
    camera_.setZoom(z);
    cameraChanged();
}

void TerrainMapView::zoomIn() {
    // Goes to the next whole level: 3.4 becomes 4, and 4 becomes 5. The small addition makes
    // 3.9999999999 count as 4, so that the step does not end in a change too small to see.
    const double target = std::min(std::floor(camera_.zoom() + 1e-9) + 1, double(kMaxZoom));
    if (control(MapControl::ContinuousZoom) && state_ == State::Ready)
        flyTo(camera_.centre(), target, camera_.attitude(), 0.25);
    else
        setZoom(target);
}

void TerrainMapView::zoomOut() {
    // The mirror of zoomIn: 3.4 becomes 3, and 3.0000000001 counts as 3 and becomes 2.
    const double target = std::max(std::ceil(camera_.zoom() - 1e-9) - 1, double(kMinZoom));
    if (control(MapControl::ContinuousZoom) && state_ == State::Ready)
        flyTo(camera_.centre(), target, camera_.attitude(), 0.25);
    else
        setZoom(target);
}

void TerrainMapView::setAttitude(Attitude a) {
    cancelFlight();
    camera_.setAttitude(a);
    cameraChanged();
}

void TerrainMapView::setCentre(LatLng c) {
    cancelFlight();
    camera_.setCentre(c);
    cameraChanged();
}

// The common end of camera moves: willChange covers what the view paints itself, and the marker
// holders have to be moved separately.
void TerrainMapView::cameraChanged() {
    willChange();
    placeMarkers();
}

// ---- flights ---------------------------------------------------------------------------

void TerrainMapView::flyTo(LatLng to, double zoom, Attitude att, double seconds) {
    // A target that is not finite would spread through the interpolation into the camera.
    if (state_ == State::Unloaded || !std::isfinite(to.lat) || !std::isfinite(to.lng)) return;
    flight_.reset();
    // Zoom and attitude pass through a copy of the camera, so the flight aims at the values its
    // setters really take.
    MapCamera target = camera_;
    target.setZoom(zoom);
    target.setAttitude(att);
    Flight f;
    f.fromUV = camera_.centreUV();
    f.toUV = mercator::project(to);
    f.fromZoom = camera_.zoom();
    f.toZoom = target.zoom();
    f.fromAtt = camera_.attitude();
    f.toAtt = target.attitude();
    f.start = sched_.now();
    // In milliseconds: 0.25 s gives 250. Negative or non-finite times become 0, which means a
    // jump.
    f.duration = std::isfinite(seconds) ? Ms(std::llround(std::max(seconds, 0.0) * 1000)) : 0;
    // A long way is flown higher up: the zoom dips in the middle so that
    // the ground passes at a readable speed.
    const double du = mercator::wrapDelta(f.toUV.x() - f.fromUV.x()), dv = f.toUV.y() - f.fromUV.y();
    const double low = std::min(f.fromZoom, f.toZoom);
    // The distance in pixels at the lower of the two zooms. Each doubling beyond the view's longer
    // side dips one level: half the world at zoom 4 is 2048 pixels, so a view 1024 wide dips by
    // log2(2) = 1. Trips shorter than the view do not dip, and the cap keeps the middle from
    // falling below kMinZoom.
    const double px = std::hypot(du, dv) * mercator::worldSize(low);
    const double span = std::max(camera_.viewSize().width(), camera_.viewSize().height());
    f.dip = std::clamp(std::log2(std::max(px / span, 1.0)), 0.0, low - kMinZoom);
    flight_ = f;
    // A jump is finished here, so the camera is already at the target when flyTo returns.
    if (f.duration == 0) stepFlight();
}

void TerrainMapView::cancelFlight() { flight_.reset(); }

void TerrainMapView::stepFlight() {
    // Needs a flight in progress. It is copied because the last step resets flight_ and still uses
    // the values.
    const Flight f = *flight_;
    const double t = f.duration > 0 ? std::clamp(double(sched_.now() - f.start) / double(f.duration), 0.0, 1.0) : 1.0;
    if (t >= 1) {
        flight_.reset();
        // The last step sets the exact targets, leaving no rounding from the easing.
        camera_.setCentreUV(f.toUV);
        camera_.setZoom(f.toZoom);
        camera_.setAttitude(f.toAtt);
        cameraChanged();
        return;
    }
    const double e = easeInOut(t);
    // Takes the short way across the date line: from u = 0.95 to 0.05 the plain difference is
    // -0.9, which wraps to 0.1, so the centre runs on east past 1.
    const double du = mercator::wrapDelta(f.toUV.x() - f.fromUV.x());
    camera_.setCentreUV({f.fromUV.x() + du * e, lerp(f.fromUV.y(), f.toUV.y(), e)});
    // The half sine is 0 at both ends and 1 in the middle: from zoom 4 to 6 with a dip of 1, the
    // halfway zoom is 5 - 1 = 4.
    camera_.setZoom(lerp(f.fromZoom, f.toZoom, e) - f.dip * std::sin(M_PI * e));
    camera_.setAttitude({f.fromAtt.yaw + angleDelta(f.fromAtt.yaw, f.toAtt.yaw) * e, lerp(f.fromAtt.pitch, f.toAtt.pitch, e),
                         lerp(f.fromAtt.roll, f.toAtt.roll, e)});
    cameraChanged();
}

// ---- markers --------------------------------------------------------------------------

void TerrainMapView::addMarker(const MarkerPtr& m) {
    // A marker already on the map is not added twice.
    if (!m || state_ == State::Unloaded || std::find(markers_.begin(), markers_.end(), m) != markers_.end()) return;
    // markers_ keeps the order of adding, which markers() returns; placed_ is reordered by depth.
    markers_.push_back(m);
    // The view moves, scales and hides the holder, leaving the icon's own position and scale to
    // its owner.
    auto holder = std::make_shared<Container>();
    holder->setName(QStringLiteral("marker"));
    if (m->icon()) holder->addChild(m->icon());
    holder->setMouseEnabled(m->options().clickable);
    placed_.push_back({m, holder});
    markerLayer_->addChild(holder);
    placeMarkers();
}

void TerrainMapView::removeMarker(const MarkerPtr& m) {
    auto it = std::find(markers_.begin(), markers_.end(), m);
    if (it == markers_.end()) return;
    markers_.erase(it);
    for (auto p = placed_.begin(); p != placed_.end(); ++p)
        if (p->marker == m) {
            if (m->icon() && m->icon()->parent() == p->holder.get()) p->holder->removeChild(m->icon());
            markerLayer_->removeChild(p->holder);
            placed_.erase(p);
            break;
        }
    willChange();
}

void TerrainMapView::removeAllMarkers() {
    while (!markers_.empty()) removeMarker(markers_.back());
}

void TerrainMapView::placeMarkers() {
    const QSizeF s = camera_.viewSize();
    // The margin of 600 keeps a marker shown when its position is just outside but its icon may
    // still reach into the view.
    const QRectF near = QRectF(0, 0, s.width(), s.height()).adjusted(-600, -600, 600, 600);
    const bool shown = state_ == State::Ready;
    bool sorted = true;
    double lastY = -1e300;
    for (auto& p : placed_) {
        const QPointF uv = mercator::project(p.marker->position());
        const QPointF v = camera_.uvToView(uv);
        const QPointF g = camera_.viewToGround().map(v);
        // Nearness must be positive, since it also serves as the scale below.
        const bool in = shown && near.contains(v) && camera_.nearness(g) > 0;
        p.holder->setVisible(in);
        if (!in) continue;
        p.holder->setCacheAsBitmap(p.marker->cached());
        p.holder->setPos(v.x(), v.y());
        // Distance scaling applies in perspective alone and is held between a quarter and four
        // times, so far icons stay visible and near ones do not fill the view.
        const double k = (camera_.mode() == MapViewMode::Perspective && p.marker->options().scaleByDistance)
                             ? std::clamp(camera_.nearness(g), 0.25, 4.0)
                             : 1.0;
        p.holder->setScale(k);
        // Notes whether the visible markers already stand in order from top to bottom: y values of
        // 100, 300, 200 fail at the third. The sort and the moves in the layer are then skipped on
        // most small camera changes.
        if (v.y() < lastY) sorted = false;
        lastY = v.y();
    }
    // Nearer markers (lower in the view) stand in front of farther ones.
    if (!sorted) {
        // Stable, so markers at the same height do not swap places from frame to frame. Hidden
        // ones are sorted too, by their last y, because positions in placed_ must match the child
        // positions in the layer.
        std::stable_sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) { return a.holder->y() < b.holder->y(); });
        for (size_t i = 0; i < placed_.size(); ++i)
            if (markerLayer_->childAt(int(i)) != placed_[i].holder) markerLayer_->addChildAt(placed_[i].holder, int(i));
    }
}

// ---- painting -----------------------------------------------------------------------------

void TerrainMapView::paintContent(QPainter& p) const {
    if (state_ == State::Unloaded) return;
    const QSizeF s = camera_.viewSize();
    const QRectF r(0, 0, s.width(), s.height());
    p.save();
    // Intersecting keeps whatever clip the painter already has.
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, BaseMap::seaColour());
    if (state_ != State::Ready) {
        p.restore();
        return;
    }

    // Graticule every 10 degrees: meridians and parallels are straight in
    // Mercator, so each is one line from edge to edge of the visible area.
    {
        const QRectF vis = camera_.visibleUV();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        // The world ends at v = 0 and 1, so meridians are cut there when the view reaches past it.
        const double v0 = std::max(vis.top(), 0.0), v1 = std::min(vis.bottom(), 1.0);
        for (double lng = -180; lng < 180; lng += 10) {
            const double u = (lng + 180) / 360;
            // u may run beyond 0..1 when the view crosses the date line, so each meridian is tried
            // in each copy of the world in sight. For a view from -0.1 to 0.3, k is -1 and 0, and
            // longitude 170 (u = 0.972) shows at -0.028.
            for (double k = std::floor(vis.left()); k <= std::floor(vis.right()); ++k) {
                if (u + k < vis.left() || u + k > vis.right()) continue;
                p.drawLine(camera_.uvToViewUnwrapped({u + k, v0}), camera_.uvToViewUnwrapped({u + k, v1}));
            }
        }
        // Stops at 80 degrees because the square ends near 85.
        for (double lat = -80; lat <= 80; lat += 10) {
            const double v = mercator::project({lat, 0}).y();
            if (v < vis.top() || v > vis.bottom()) continue;
            p.drawLine(camera_.uvToViewUnwrapped({vis.left(), v}), camera_.uvToViewUnwrapped({vis.right(), v}));
        }
    }

    if (base_) base_->paint(p, camera_);
    // Tiles go over the base, so the base shows through where a tile has not arrived.
    if (tiles_) paintTiles(p);

    // Haze toward the far side: the tilt reads as depth.
    const Attitude att = camera_.attitude();
    if (att.pitch > 1) {
        const double a = -att.roll * M_PI / 180;
        const QPointF c(s.width() / 2, s.height() / 2);
        const double reach = std::hypot(s.width(), s.height()) / 2;
        // The far side is straight up at roll 0 and to the right at roll 90. Half the diagonal
        // takes the gradient out to the corners; beyond the centre it stays transparent, so the
        // near half is clear.
        const QPointF far(c.x() + std::sin(-a) * reach, c.y() - std::cos(-a) * reach);
        QLinearGradient haze(far, c);
        // A pitch of 30 gives an alpha of 60; from 60 degrees on it stays at 120.
        const int alpha = int(std::clamp(att.pitch / 60.0, 0.0, 1.0) * 120);
        haze.setColorAt(0, QColor(236, 244, 250, alpha));
        haze.setColorAt(1, QColor(236, 244, 250, 0));
        p.fillRect(r, haze);
    }

    // Shadows under the markers that have them.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    // Uses the places and scales set by placeMarkers: a holder at scale 2 gets radii of 28 and 10.
    // Hidden holders are skipped, as their positions are not kept up to date.
    for (const auto& pl : placed_)
        if (pl.marker->options().shadow && pl.holder->visible())
            p.drawEllipse(QPointF(pl.holder->x(), pl.holder->y()), 14 * pl.holder->scaleX(), 5 * pl.holder->scaleX());

    if (control(MapControl::Crosshairs)) {
        const QPointF c(s.width() / 2, s.height() / 2);
        p.setPen(QPen(QColor(40, 40, 40, 180), 1.5));
        p.drawLine(c - QPointF(10, 0), c + QPointF(10, 0));
        p.drawLine(c - QPointF(0, 10), c + QPointF(0, 10));
    }

    if (tiles_ && !settings_.tiles.attribution.isEmpty()) {
        QFont f;
        f.setPixelSize(11);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const QString text = settings_.tiles.attribution;
        const double w = fm.horizontalAdvance(text) + 10, h = fm.height() + 4;
        const QRectF box(s.width() - w, s.height() - h, w, h);
        p.fillRect(box, QColor(255, 255, 255, 190));
        p.setPen(QColor(40, 40, 40));
        p.drawText(box, Qt::AlignCenter, text);
    }
    p.restore();
}

// Painting is also what requests tiles: asking the cache for a missing one may start its load, and
// its arrival asks for a repaint that draws it.
void TerrainMapView::paintTiles(QPainter& p) const {
    auto* cache = tiles_.get();
    // The nearest whole level is drawn and stretched: zoom 4.4 uses level 4, zoom 4.6 level 5.
    const int tz = std::clamp(int(std::lround(camera_.zoom())), 0, settings_.tiles.maxZoom);
    const int n = 1 << tz;
    const QRectF vis = camera_.visibleUV();
    // Columns are left unwrapped, so they may be negative or pass n; rows are clamped because the
    // world does not repeat north or south.
    const int x0 = int(std::floor(vis.left() * n)), x1 = int(std::floor(vis.right() * n));
    const int y0 = std::max(0, int(std::floor(vis.top() * n))), y1 = std::min(n - 1, int(std::floor(vis.bottom() * n)));
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 600) return;  // never more than a screenful of requests
    const double s = camera_.scale();
    const QPointF c = camera_.centreUV();
    const QTransform device = p.transform();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            // The remainder keeps the sign in C++, hence the second step: with n = 8, column -1
            // gives -1, then 7.
            const int wx = ((tx % n) + n) % n;
            const QImage* img = cache->tile({tz, wx, ty});
            if (!img) continue;
            // Tile pixels -> uv -> ground -> view -> device.
            const double k = 1.0 / (n * double(img->width()));
            // The scale comes from the image's real size, so a 512-pixel tile covers the same
            // ground as a 256-pixel one. The offset uses tx, not wx, to land in the copy of the
            // world that is in view.
            const QTransform t = QTransform(k * s, 0, 0, k * s * img->width() / img->height(),
                                            (double(tx) / n - c.x()) * s, (double(ty) / n - c.y()) * s) *
                                 camera_.groundToView() * device;
            // This replaces the painter's transform, which is why the one saved in device is
            // multiplied in.
            p.setTransform(t);
            // A hair larger than the tile, so neighbours meet without a seam.
            p.drawImage(QRectF(-0.3, -0.3, img->width() + 0.6, img->height() + 0.6), *img);
        }
    p.restore();
}

}  // namespace plat
