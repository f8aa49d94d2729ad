/*
 * Keeps the map's centre, zoom and attitude and converts between u/v, ground pixels and view
 * pixels. Ground is measured from the centre at the current zoom, so moving or zooming leaves the
 * matrices alone; view size, mode and attitude rebuild them through update(). Until one of those
 * three is set, both matrices are the identity.
 */
#include "camera.h"

#include <algorithm>

namespace plat {

namespace {
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

void MapCamera::setCentre(LatLng c) {
    if (!std::isfinite(c.lat) || !std::isfinite(c.lng)) return;
    setCentreUV(mercator::project(c));
}

// u wraps, so 1.25 becomes 0.25 and -0.1 becomes 0.9, while v stops at the square's edges.
// Non-finite input leaves the centre unchanged.
void MapCamera::setCentreUV(QPointF uv) {
    if (!std::isfinite(uv.x()) || !std::isfinite(uv.y())) return;
    centreUV_ = {uv.x() - std::floor(uv.x()), std::clamp(uv.y(), 0.0, 1.0)};
}

void MapCamera::setZoom(double z) {
    zoom_ = std::clamp(finiteOr(z, zoom_), double(MapView::kMinZoom), double(MapView::kMaxZoom));
    scale_ = mercator::worldSize(zoom_);
}

// The pitch limit depends on the mode, so setMode passes the stored attitude through here again: a
// pitch of 78 drops to 70 on entering perspective.
void MapCamera::setAttitude(Attitude a) {
    const double maxPitch = mode_ == MapViewMode::Perspective ? kMaxPitchPerspective : kMaxPitchOrthogonal;
    att_.yaw = finiteOr(a.yaw, att_.yaw);
    att_.pitch = std::clamp(finiteOr(a.pitch, att_.pitch), 0.0, maxPitch);
    att_.roll = finiteOr(a.roll, att_.roll);
    update();
}

void MapCamera::update() {
    const double p = att_.pitch * M_PI / 180;
    QTransform tilt;
    if (mode_ == MapViewMode::Orthogonal) {
        tilt = QTransform(1, 0, 0, 0, std::cos(p), 0, 0, 0, 1);
    } else {
        // A camera at distance d from the centre: ground that the tilt takes
        // away (up the view) is farther and drawn smaller; w is its depth
        // relative to the centre's.
        const double half = std::hypot(size_.width(), size_.height()) / 2;
        // An 800 by 600 view has a half diagonal of 500, which at half of 25 degrees puts the
        // camera about 2255 pixels away.
        const double d = half / std::tan(kFieldOfView * M_PI / 360);
        tilt = QTransform(1, 0, 0, 0, std::cos(p), -std::sin(p) / d, 0, 0, 1);
    }
    QTransform yaw;
    yaw.rotate(-att_.yaw);
    QTransform roll;
    roll.rotate(-att_.roll);
    // Applied from left to right: the turns happen about the centre, and only then does it move to
    // the middle of the view.
    toView_ = yaw * tilt * roll * QTransform::fromTranslate(size_.width() / 2, size_.height() / 2);
    toGround_ = toView_.inverted();
}

QPointF MapCamera::uvToView(QPointF uv) const {
    const QPointF g(mercator::wrapDelta(uv.x() - centreUV_.x()) * scale_, (uv.y() - centreUV_.y()) * scale_);
    return toView_.map(g);
}

QPointF MapCamera::uvToViewUnwrapped(QPointF uv) const {
    return toView_.map(QPointF((uv.x() - centreUV_.x()) * scale_, (uv.y() - centreUV_.y()) * scale_));
}

double MapCamera::nearness(QPointF g) const {
    const double w = toView_.m13() * g.x() + toView_.m23() * g.y() + toView_.m33();
    return w > 0 ? 1 / w : 0;
}

std::optional<QPointF> MapCamera::viewToUV(QPointF v) const {
    const QPointF g = toGround_.map(v);
    // A point behind the camera maps to ground with no positive depth.
    const double w = toView_.m13() * g.x() + toView_.m23() * g.y() + toView_.m33();
    // Written as a negated comparison so that a NaN depth is rejected too.
    if (!(w > 1e-9) || !std::isfinite(g.x()) || !std::isfinite(g.y())) return std::nullopt;
    const QPointF uv(centreUV_.x() + g.x() / scale_, centreUV_.y() + g.y() / scale_);
    if (uv.y() < 0 || uv.y() > 1) return std::nullopt;
    return uv;
}

std::optional<LatLng> MapCamera::toPosition(QPointF v) const {
    const auto uv = viewToUV(v);
    if (!uv) return std::nullopt;
    return mercator::unproject(*uv);
}

// Corners suffice because straight edges stay straight while the horizon is out of view, which the
// pitch limit ensures.
QRectF MapCamera::visibleUV() const {
    const QPointF corners[4] = {{0, 0}, {size_.width(), 0}, {0, size_.height()}, {size_.width(), size_.height()}};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const QPointF& c : corners) {
        const QPointF g = toGround_.map(c);
        x0 = std::min(x0, g.x());
        x1 = std::max(x1, g.x());
        y0 = std::min(y0, g.y());
        y1 = std::max(y1, g.y());
    }
    return QRectF(centreUV_.x() + x0 / scale_, centreUV_.y() + y0 / scale_, (x1 - x0) / scale_, (y1 - y0) / scale_);
}

}  // namespace plat
