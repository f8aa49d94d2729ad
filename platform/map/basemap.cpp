/*
 * Turns a TopoJSON topology into filled land and outlines, held in the world square's u/v
 * coordinates, and draws them for a camera. Loading decodes and projects the arcs once, joins them
 * into outer rings, and then builds each detail level from simplified copies: rings cut into grid
 * cells for filling, and arcs split into short lines for borders and coasts. Rings, lines and
 * colours are tied together by arc indices and country numbers handed out during loading. Painting
 * picks one level by zoom, visits the cells in view for each visible copy of the world, and
 * strokes the lines last.
 */
#include "basemap.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

using Arc = std::vector<QPointF>;  // in degrees (lng, lat)

// With a transform, each point is a step from the one before, counted in grid units and restarted
// per arc. Scale 0.01, offset -180 and steps 100, 5 give sums 100, 105 and so longitudes -179,
// -178.95. Summing before scaling keeps rounding from building up along the arc.
std::vector<Arc> decodeArcs(const QJsonObject& topo) {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    const bool quantized = topo.contains(QLatin1String("transform"));
    if (quantized) {
        const QJsonObject t = topo.value(QLatin1String("transform")).toObject();
        const QJsonArray sc = t.value(QLatin1String("scale")).toArray();
        const QJsonArray tr = t.value(QLatin1String("translate")).toArray();
        // An absent scale entry reads as 1 and an absent offset as 0, so an incomplete transform
        // leaves that axis unscaled or unshifted.
        sx = sc.at(0).toDouble(1);
        sy = sc.at(1).toDouble(1);
        tx = tr.at(0).toDouble();
        ty = tr.at(1).toDouble();
    }
    std::vector<Arc> arcs;
    const QJsonArray all = topo.value(QLatin1String("arcs")).toArray();
    arcs.reserve(all.size());
    for (const QJsonValue& a : all) {
        Arc arc;
        double x = 0, y = 0;
        const QJsonArray pts = a.toArray();
        arc.reserve(pts.size());
        for (const QJsonValue& pv : pts) {
            const QJsonArray pt = pv.toArray();
            if (quantized) {
                x += pt.at(0).toDouble();
                y += pt.at(1).toDouble();
                arc.emplace_back(x * sx + tx, y * sy + ty);
            } else {
                arc.emplace_back(pt.at(0).toDouble(), pt.at(1).toDouble());
            }
        }
        arcs.push_back(std::move(arc));
    }
    return arcs;
}

// Arc points carry longitude in x, while the projection takes latitude first, hence the swap.
QPointF toUV(QPointF lngLat) { return mercator::project({lngLat.y(), lngLat.x()}); }

// Sutherland-Hodgman against one side of an axis-aligned box.
QPolygonF clipSide(const QPolygonF& in, int axis, double bound, bool keepAbove) {
    QPolygonF out;
    const int n = in.size();
    if (n == 0) return out;
    // A point exactly on the bound counts as inside, so neighbouring cells both keep it and their
    // pieces meet.
    auto inside = [&](const QPointF& p) {
        const double c = axis == 0 ? p.x() : p.y();
        return keepAbove ? c >= bound : c <= bound;
    };
    // Called only when one end is inside and the other is not, so ca and cb differ and the
    // division is defined. With bound 0.25, ca 0.2 and cb 0.3, t is 0.5.
    auto cut = [&](const QPointF& a, const QPointF& b) {
        const double ca = axis == 0 ? a.x() : a.y(), cb = axis == 0 ? b.x() : b.y();
        const double t = (bound - ca) / (cb - ca);
        return QPointF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t);
    };
    // Starting from the last point makes the first pass handle the edge that closes the polygon.
    QPointF prev = in[n - 1];
    bool prevIn = inside(prev);
    for (int i = 0; i < n; ++i) {
        const QPointF cur = in[i];
        const bool curIn = inside(cur);
        if (curIn) {
            if (!prevIn) out << cut(prev, cur);
            out << cur;
        } else if (prevIn) {
            out << cut(prev, cur);
        }
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// Each side's result feeds the next. A ring that misses the box shrinks to nothing on the way, and
// the remaining passes hand the empty polygon through.
QPolygonF clipToBox(QPolygonF poly, const QRectF& r) {
    poly = clipSide(poly, 0, r.left(), true);
    poly = clipSide(poly, 0, r.right(), false);
    poly = clipSide(poly, 1, r.top(), true);
    poly = clipSide(poly, 1, r.bottom(), false);
    return poly;
}

// Douglas-Peucker: the points that keep the line within `tol` of itself.
QPolygonF simplify(const QPolygonF& in, double tol) {
    const int n = in.size();
    if (n <= 2 || tol <= 0) return in;
    std::vector<char> keep(n, 0);
    // The ends are kept whatever the tolerance, so arcs that met at a point still meet there
    // afterwards and rings stay joined.
    keep[0] = keep[n - 1] = 1;
    // Spans still to be examined, as index pairs. An explicit stack keeps long arcs from deepening
    // the call stack.
    std::vector<std::pair<int, int>> stack{{0, n - 1}};
    const double tol2 = tol * tol;
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        const QPointF pa = in[a], pb = in[b];
        const double dx = pb.x() - pa.x(), dy = pb.y() - pa.y();
        const double len2 = dx * dx + dy * dy;
        double worst = -1;
        int at = -1;
        for (int i = a + 1; i < b; ++i) {
            const double px = in[i].x() - pa.x(), py = in[i].y() - pa.y();
            double d2;
            // A closed arc, such as an island made of one arc, starts and ends at the same point.
            // There is no chord to measure from, so the distance to that point is used.
            if (len2 == 0) {
                d2 = px * px + py * py;
            } else {
                // The cross product over the chord's length is the distance to the chord, here
                // squared to avoid a root. For a chord (0,0)-(10,0) and the point (4,3), cr is -30
                // and d2 is 900 / 100 = 9.
                const double cr = px * dy - py * dx;
                d2 = cr * cr / len2;
            }
            if (d2 > worst) {
                worst = d2;
                at = i;
            }
        }
        // The farthest point splits the span and belongs to both halves. If even that one is
        // within tolerance, everything between a and b is dropped.
        if (at >= 0 && worst > tol2) {
            keep[at] = 1;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    QPolygonF out;
    for (int i = 0; i < n; ++i)
        if (keep[i]) out << in[i];
    return out;
}

// The terrain palette along the latitude: ice, tundra, boreal forest,
// temperate green, the dry belts, tropical green, and back.
QColor terrainColour(double lat) {
    struct Stop {
        double lat;
        QRgb c;
    };
    static const Stop stops[] = {
        {90, 0xf4f6f6},  {74, 0xeceeec},  {66, 0xd3d9c4},  {60, 0xb9cfa3},  {52, 0xc4daa8},  {44, 0xd5e0ae},
        {36, 0xe8dcb0},  {26, 0xefdfb6},  {17, 0xd8dca6},  {8, 0xbdd79e},   {0, 0xb3d39a},   {-12, 0xc1d8a0},
        {-24, 0xe8dcb0}, {-34, 0xdadfad}, {-46, 0xc7d8a8}, {-56, 0xdde5df}, {-62, 0xf2f5f5}, {-90, 0xf7f9f9},
    };
    // The stops must run from north to south: the first one not above lat is the lower end of the
    // blend and its predecessor the upper. Latitude 48 stops at 44, and t = 4 / 8 mixes it evenly
    // with 52.
    for (size_t i = 1; i < std::size(stops); ++i) {
        if (lat < stops[i].lat) continue;
        const double t = (lat - stops[i].lat) / (stops[i - 1].lat - stops[i].lat);
        const QColor a = QColor::fromRgb(stops[i].c), b = QColor::fromRgb(stops[i - 1].c);
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                                a.blueF() + (b.blueF() - a.blueF()) * t);
    }
    return QColor::fromRgb(stops[std::size(stops) - 1].c);
}

}  // namespace

std::shared_ptr<const BaseMap> BaseMap::fromFile(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1").arg(path);
        return nullptr;
    }
    return fromTopoJson(f.readAll(), error);
}

std::shared_ptr<const BaseMap> BaseMap::fromTopoJson(const QByteArray& json, QString* error) {
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    const QJsonObject topo = doc.object();
    const QJsonObject countries =
        topo.value(QLatin1String("objects")).toObject().value(QLatin1String("countries")).toObject();
    // A null document means the JSON did not parse. Valid JSON whose top level is not an object
    // yields an empty object and ends here too, with the other message.
    if (doc.isNull() || countries.isEmpty()) {
        if (error) *error = doc.isNull() ? pe.errorString() : QStringLiteral("no countries in the topology");
        return nullptr;
    }
    const std::vector<Arc> arcs = decodeArcs(topo);
    // How many times rings refer to each arc, in either direction. The line pass below tells
    // borders from coasts by it.
    std::vector<int> uses(arcs.size(), 0);
    auto map = std::make_shared<BaseMap>();
    const double cell = 1.0 / kGrid;

    // The countries' outer rings as lists of arcs. Holes are enclaves of
    // other countries, drawn on top of them, or tiny lakes: only outer rings
    // are filled.
    struct Outline {
        int country;
        std::vector<int> arcs;
    };
    std::vector<Outline> outlines;
    std::vector<double> largest;  // per country: area of its largest ring's box
    std::vector<double> middle;   // and that box's middle, as v
    // Only the first ring becomes an outline, but the arcs of the holes are counted as well. An
    // enclave's arc is thus used twice, by its own ring and by the hole around it, and becomes a
    // border; a lake's is used once and becomes coast.
    auto addPolygon = [&](const QJsonArray& rings, int country) {
        if (rings.isEmpty()) return;
        Outline o{country, {}};
        for (const QJsonValue& ai : rings.at(0).toArray()) {
            const int index = ai.toInt();
            // A negative index means the arc is walked backwards, and its complement is the arc's
            // number: -1 is arc 0, -3 is arc 2. Out-of-range indices are skipped, and the signed
            // value is stored because ringOf needs the direction.
            const size_t i = index < 0 ? size_t(~index) : size_t(index);
            if (i >= arcs.size()) continue;
            o.arcs.push_back(index);
        }
        for (int r = 0; r < rings.size(); ++r)
            for (const QJsonValue& ai : rings.at(r).toArray()) {
                const int index = ai.toInt();
                const size_t i = index < 0 ? size_t(~index) : size_t(index);
                if (i < arcs.size()) ++uses[i];
            }
        outlines.push_back(std::move(o));
    };
    const QJsonArray geometries = countries.value(QLatin1String("geometries")).toArray();
    for (const QJsonValue& gv : geometries) {
        const QJsonObject g = gv.toObject();
        const QString type = g.value(QLatin1String("type")).toString();
        const QJsonArray a = g.value(QLatin1String("arcs")).toArray();
        // The number is claimed only once the type is known to be an area. Other geometries use
        // none, so the numbers stay dense and can index largest, middle and colours_.
        const int country = map->countries_;
        if (type == QLatin1String("Polygon")) {
            addPolygon(a, country);
        } else if (type == QLatin1String("MultiPolygon")) {
            for (const QJsonValue& poly : a) addPolygon(poly.toArray(), country);
        } else {
            continue;
        }
        ++map->countries_;
    }
    // Starting at -1 lets even a box of zero area win the first comparison. A country without a
    // usable ring keeps 0.5, the equator.
    largest.assign(map->countries_, -1);
    middle.assign(map->countries_, 0.5);

    std::vector<QPolygonF> full(arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
        full[i].reserve(int(arcs[i].size()));
        for (const QPointF& p : arcs[i]) full[i] << toUV(p);
    }
    // Joins arcs into one ring, reading negative indices from the last point to the first. Two
    // arcs of three points each give five points, as the joint is taken once. It works on any
    // detail level because simplification keeps arc ends.
    auto ringOf = [](const std::vector<QPolygonF>& from, const std::vector<int>& list) {
        QPolygonF ring;
        for (int index : list) {
            const bool reversed = index < 0;
            const QPolygonF& a = from[reversed ? size_t(~index) : size_t(index)];
            const int n = a.size();
            for (int k = 0; k < n; ++k) {
                if (k == 0 && !ring.isEmpty()) continue;  // shared with the previous arc's end
                ring << a[reversed ? n - 1 - k : k];
            }
        }
        return ring;
    };
    for (const Outline& o : outlines) {
        QPolygonF ring = ringOf(full, o.arcs);
        if (ring.size() < 3) continue;
        const QRectF box = ring.boundingRect();
        map->points_ += ring.size();
        map->rings_.push_back({ring, box});
        // The largest box decides, so small distant islands don't pull a country's colour towards
        // their own latitude.
        if (box.width() * box.height() > largest[o.country]) {
            largest[o.country] = box.width() * box.height();
            middle[o.country] = box.center().y();
        }
    }
    // Each country takes the palette's colour at its middle, a shade lighter
    // or darker than its neighbours in the list, so that borders read.
    for (int c = 0; c < map->countries_; ++c) {
        const LatLng mid = mercator::unproject({0.5, middle[c]});
        // The formula cycles through seven factors from 94 to 106: countries 0, 1, 2 and 3 get 94,
        // 98, 102 and 106. Factors below 100 darken. Colours are appended in country order, which
        // paint relies on.
        map->colours_.push_back(terrainColour(mid.lat).lighter(100 + (c * 37 % 7 - 3) * 2));
    }

    for (int level = 0; level < kLevels; ++level) {
        Level& L = map->levels_[level];
        // Arcs are simplified, not rings: two countries sharing a border keep
        // sharing it exactly.
        std::vector<QPolygonF> simple = full;
        if (level < kLevels - 1) {
            // Dividing by the world's size in pixels turns 0.4 px into u/v units, the units of the
            // arcs. The last level skips this and keeps every point.
            const double tol = 0.4 / mercator::worldSize(4 + level);
            for (auto& a : simple) a = simplify(a, tol);
        }
        for (const Outline& o : outlines) {
            const QPolygonF ring = ringOf(simple, o.arcs);
            if (ring.size() < 3) continue;
            const QRectF box = ring.boundingRect();
            // The cells the ring's box touches. With 32 cells per side, a box from u 0.1 to 0.2
            // covers columns 3 to 6; a coordinate of exactly 1 would give 32 and is clamped to 31.
            const int cx0 = std::clamp(int(std::floor(box.left() / cell)), 0, kGrid - 1);
            const int cx1 = std::clamp(int(std::floor(box.right() / cell)), 0, kGrid - 1);
            const int cy0 = std::clamp(int(std::floor(box.top() / cell)), 0, kGrid - 1);
            const int cy1 = std::clamp(int(std::floor(box.bottom() / cell)), 0, kGrid - 1);
            for (int cy = cy0; cy <= cy1; ++cy)
                for (int cx = cx0; cx <= cx1; ++cx) {
                    const QRectF cr(cx * cell, cy * cell, cell, cell);
                    // Rings that fit in one cell are stored uncut. For larger ones the box may
                    // touch a cell the ring itself misses, and the clipped piece then has too few
                    // points and is dropped.
                    QPolygonF piece = cr.contains(box) ? ring : clipToBox(ring, cr);
                    if (piece.size() < 3) continue;
                    L.cells[cy * kGrid + cx].pieces.push_back({piece, piece.boundingRect(), o.country});
                }
        }
        // Lines: an arc two countries share is a border, one used once is
        // coast. The cuts along the antimeridian and the square's southern
        // edge are no coast and are left out.
        for (size_t i = 0; i < simple.size(); ++i) {
            // No country refers to this arc, for instance because it serves only other objects of
            // the topology.
            if (uses[i] == 0) continue;
            const QPolygonF& a = simple[i];
            QPolygonF chunk;
            auto flush = [&] {
                if (chunk.size() >= 2)
                    L.lines.push_back({chunk, chunk.boundingRect().adjusted(-1e-9, -1e-9, 1e-9, 1e-9), uses[i] > 1});
                chunk.clear();
            };
            const double edgeV = mercator::project({-84, 0}).y();
            for (int k = 0; k < a.size(); ++k) {
                if (k > 0) {
                    const QPointF& p0 = a[k - 1];
                    const QPointF& p1 = a[k];
                    // A hundredth of a degree as a fraction of the world's width. A segment is
                    // dropped only when both of its ends lie in the same strip, so a line merely
                    // touching the edge stays.
                    const double e = 0.01 / 360;
                    const bool cut = (p0.x() < e && p1.x() < e) || (p0.x() > 1 - e && p1.x() > 1 - e) ||
                                     (p0.y() > edgeV && p1.y() > edgeV);
                    if (cut) {
                        flush();
                        continue;
                    }
                }
                chunk << a[k];
                // Short chunks have small boxes, so paint can skip the parts of a long coast
                // outside the view. Repeating the last point joins the chunks: 100 points become
                // 64 and 37. It is copied first because flush empties the chunk.
                if (chunk.size() >= 64) {
                    const QPointF last = chunk.last();
                    flush();
                    chunk << last;
                }
            }
            flush();
        }
    }
    return map;
}

// Zoom 5.7 gives level 1, anything below 5 level 0 and 8 or more level 4. The tiny addition keeps
// a zoom a rounding error short of a whole number from falling to the coarser level.
int BaseMap::levelFor(double zoom) { return std::clamp(int(std::floor(zoom + 1e-9)) - 4, 0, kLevels - 1); }

// The box test spares most rings the costly point test. Only outer rings are stored, so a lake
// that is a hole in its country counts as land.
bool BaseMap::isLand(LatLng p) const {
    const QPointF uv = mercator::project(p);
    for (const Ring& r : rings_)
        if (r.box.contains(uv) && r.uv.containsPoint(uv, Qt::OddEvenFill)) return true;
    return false;
}

void BaseMap::paint(QPainter& p, const MapCamera& cam) const {
    const QRectF vis = cam.visibleUV();
    const double s = cam.scale();
    const QPointF c = cam.centreUV();
    const QTransform device = p.transform();
    const QTransform toDevice = cam.groundToView() * device;

    // Land is filled without antialiasing, so the cells' cut edges meet
    // without seams; the antialiased coastline drawn over it smooths the
    // outline.
    p.save();
    // Points are mapped to device pixels by hand below, so the painter must not transform them
    // again.
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    const Level& L = levels_[levelFor(cam.zoom())];
    int brush = -1;

    QPolygonF buf;
    // Maps a shape into buf, which holds it until the next call, dropping points nearer than
    // minStep to the last one kept. With 0.75, x values 0, 0.3, 0.6, 0.9, 5 leave 0, 0.9, 5. The
    // final point always stays, so chunks still connect.
    auto project = [&](const QPolygonF& uv, const QTransform& t, double minStep) {
        buf.clear();
        QPointF last(1e300, 1e300);
        const int n = uv.size();
        for (int i = 0; i < n; ++i) {
            const QPointF d = t.map(uv[i]);
            if (i + 1 < n && std::abs(d.x() - last.x()) + std::abs(d.y() - last.y()) < minStep) continue;
            buf << d;
            last = d;
        }
    };

    // Each whole number of u starts another copy of the world. A view from -0.2 to 0.7 shows
    // copies -1 and 0.
    const int k0 = int(std::floor(vis.left())), k1 = int(std::floor(vis.right()));
    const double cell = 1.0 / kGrid;
    for (int k = k0; k <= k1; ++k) {
        // uv of copy k (the world shifted by k turns) straight to the device.
        const QTransform t = QTransform(s, 0, 0, s, (k - c.x()) * s, -c.y() * s) * toDevice;
        // The view in this copy's own coordinates, cut to the square: for copy -1 of that view, u
        // 0.8 to 1. It is empty when the view lies wholly beyond the square's top or bottom.
        const QRectF local = vis.translated(-k, 0).intersected(QRectF(0, 0, 1, 1));
        if (local.isEmpty()) continue;
        const int cx0 = std::clamp(int(local.left() / cell), 0, kGrid - 1);
        const int cx1 = std::clamp(int(local.right() / cell), 0, kGrid - 1);
        const int cy0 = std::clamp(int(local.top() / cell), 0, kGrid - 1);
        const int cy1 = std::clamp(int(local.bottom() / cell), 0, kGrid - 1);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                for (const Piece& pc : L.cells[cy * kGrid + cx].pieces) {
                    if (!pc.box.intersects(local)) continue;
                    if (pc.country != brush) {
                        brush = pc.country;
                        p.setBrush(colours_[size_t(brush)]);
                    }
                    project(pc.uv, t, 0.75);
                    if (buf.size() >= 3) p.drawPolygon(buf);
                }
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    // One-pixel cosmetic pens take the rasteriser's fast line path.
    QPen coast(QColor(0x5f, 0x8f, 0xa6), 1);
    coast.setCosmetic(true);
    QPen border(QColor(0x8a, 0x76, 0x62, 210), 1);
    border.setCosmetic(true);
    // Borders go first so that coastlines cover their ends where the two meet.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(pass == 0 ? border : coast);
        for (int k = k0; k <= k1; ++k) {
            const QTransform t = QTransform(s, 0, 0, s, (k - c.x()) * s, -c.y() * s) * toDevice;
            // Lines are not sorted into cells, so each one's box is tested against the view, once
            // per pass and copy.
            const QRectF local = vis.translated(-k, 0);
            for (const Line& l : L.lines) {
                if (l.border != (pass == 0) || !l.box.intersects(local)) continue;
                project(l.uv, t, 1.0);
                if (buf.size() >= 2) p.drawPolyline(buf);
            }
        }
    }
    p.restore();
}

}  // namespace plat
