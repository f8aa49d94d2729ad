// Web Mercator: positions as fractions of the world square (u to the east,
// v to the south, both 0..1), which zoom level z shows 256 * 2^z pixels wide.
#pragma once

#include "device/map_view.h"

#include <QPointF>

#include <algorithm>

#include <cmath>

namespace plat::mercator {

constexpr double kMaxLat = 85.0511287798066;  // where the square ends
constexpr double kTileSize = 256;

inline double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

inline QPointF project(LatLng p) {
    const double lat = std::clamp(p.lat, -kMaxLat, kMaxLat) * M_PI / 180;
    const double u = (p.lng + 180) / 360;
    const double v = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2;
    return {u, v};
}

inline LatLng unproject(QPointF uv) {
    double u = uv.x() - std::floor(uv.x());
    const double v = std::clamp(uv.y(), 0.0, 1.0);
    const double lat = std::atan(std::sinh(M_PI * (1 - 2 * v))) * 180 / M_PI;
    return {lat, u * 360 - 180};
}

// The shortest way round from `from` to `to` along u.
inline double wrapDelta(double d) { return d - std::round(d); }

}  // namespace plat::mercator
