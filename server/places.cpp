/*
 * Finds the city and the time zone nearest to a position, and works out sunrise and sunset for a
 * date. The city table is read from the packed bytes into parallel arrays, which are then
 * reordered in place into a balanced search tree over points on the unit sphere; a lookup walks
 * that order, so loading must come first. Zones are few enough for a plain scan by great-circle
 * distance. The sun times use neither table and depend only on their arguments.
 */
#include "places.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace websvc {

namespace {
constexpr double kPi = 3.14159265358979323846;
double rad(double d) { return d * kPi / 180.0; }
double deg(double r) { return r * 180.0 / kPi; }

std::uint32_t get32(const char* p) {
    std::uint32_t v = 0;
    // From the highest byte down. The cast matters where char is signed: a byte such as 0xff would
    // otherwise extend its sign over the bits above.
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
    return v;
}
}  // namespace

double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    double dlat = rad(lat2 - lat1), dlon = rad(lon2 - lon1);
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // For opposite points rounding can push the root just above 1, where asin gives NaN; min
    // prevents that.
    return 2 * 6371.0088 * std::asin(std::min(1.0, std::sqrt(a)));
}

// ---- cities -----------------------------------------------------------------

namespace {
// Points in space have no seam at 180 degrees and no crowding at the poles: longitudes 179.9 and
// -179.9 come out close together. The straight line between two points grows with the distance
// over the ground, so the nearest by one is the nearest by the other.
std::array<float, 3> unitVector(double latDeg, double lonDeg) {
    const double la = rad(latDeg), lo = rad(lonDeg);
    return {float(std::cos(la) * std::cos(lo)), float(std::cos(la) * std::sin(lo)), float(std::sin(la))};
}
float dist2(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}
}  // namespace

bool CityTable::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        cities_.clear();
        return false;
    }
    return loadBytes(f.readAll());
}

// Everything is cleared first and the records are gathered in locals, so data that fails halfway
// leaves an empty table, not half of one.
bool CityTable::loadBytes(const QByteArray& data) {
    cities_.clear();
    points_.clear();
    axis_.clear();
    names_.clear();
    if (data.size() < 9 || !data.startsWith("CITY1")) return false;
    const char* p = data.constData();
    const std::size_t size = std::size_t(data.size());
    std::uint32_t count = get32(p + 5);
    std::size_t pos = 9;
    std::vector<City> cities;
    // The count comes from the file, so it is capped by what the data can hold at 15 fixed bytes
    // per record.
    cities.reserve(std::min<std::size_t>(count, size / 15));
    QByteArray names;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (pos + 15 > size) return false;
        City c{};
        c.lat = std::int32_t(get32(p + pos));
        c.lon = std::int32_t(get32(p + pos + 4));
        c.population = get32(p + pos + 8);
        c.cc[0] = p[pos + 12];
        c.cc[1] = p[pos + 13];
        c.nameLen = std::uint8_t(p[pos + 14]);
        pos += 15;
        if (pos + c.nameLen > size || std::abs(c.lat) > 9000000 || std::abs(c.lon) > 18000000) return false;
        c.nameOff = std::uint32_t(names.size());
        names.append(p + pos, c.nameLen);
        pos += c.nameLen;
        cities.push_back(c);
    }
    cities_ = std::move(cities);
    names_ = std::move(names);
    points_.resize(cities_.size());
    axis_.assign(cities_.size(), 0);
    for (std::size_t i = 0; i < cities_.size(); ++i) points_[i] = unitVector(cities_[i].lat / 1e5, cities_[i].lon / 1e5);
    build(0, cities_.size(), 0);
    return true;
}

Place CityTable::place(const City& c) const {
    Place p;
    p.name = QString::fromUtf8(names_.constData() + c.nameOff, c.nameLen);
    p.countryCode = QString::fromLatin1(c.cc, 2);
    p.lat = c.lat / 1e5;
    p.lon = c.lon / 1e5;
    p.population = c.population;
    return p;
}

// Puts the splitting point of the range [lo, hi) in its middle, with no larger values before it
// and no smaller ones after it on the chosen axis. For 0 to 7 the middle is 3, leaving [0, 3) and
// [4, 7). No links are stored: nearest() works out the same middle, so the two formulas must stay
// alike.
void CityTable::build(std::size_t lo, std::size_t hi, int depth) {
    if (hi - lo <= 1) return;
    // Split along the axis of widest spread of this range.
    std::array<float, 3> mn{2, 2, 2}, mx{-2, -2, -2};
    for (std::size_t i = lo; i < hi; ++i)
        for (int k = 0; k < 3; ++k) {
            mn[k] = std::min(mn[k], points_[i][k]);
            mx[k] = std::max(mx[k], points_[i][k]);
        }
    int ax = 0;
    for (int k = 1; k < 3; ++k)
        if (mx[k] - mn[k] > mx[ax] - mn[ax]) ax = k;
    const std::size_t mid = lo + (hi - lo) / 2;
    std::vector<std::size_t> order(hi - lo);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = lo + i;
    // Only the middle has to be in its final place, so a full sort is not needed. Indices are
    // ordered, not points, so that cities_ and points_ can be moved the same way.
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(mid - lo), order.end(),
                     [&](std::size_t a, std::size_t b) { return points_[a][ax] < points_[b][ax]; });
    std::vector<City> c(order.size());
    std::vector<std::array<float, 3>> p(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        c[i] = cities_[order[i]];
        p[i] = points_[order[i]];
    }
    std::copy(c.begin(), c.end(), cities_.begin() + std::ptrdiff_t(lo));
    std::copy(p.begin(), p.end(), points_.begin() + std::ptrdiff_t(lo));
    // The two halves leave out mid, so the calls below never overwrite this entry.
    axis_[mid] = std::uint8_t(ax);
    build(lo, mid, depth + 1);
    build(mid + 1, hi, depth + 1);
}

std::optional<Place> CityTable::nearest(double lat, double lon) const {
    if (cities_.empty() || !std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
    const std::array<float, 3> q = unitVector(lat, lon);
    std::size_t best = 0;
    float bestD = 1e9f;
    // Iterative descent with an explicit stack of ranges still to look at.
    struct Range {
        std::size_t lo, hi;
        float planeD2;  // squared distance from the query to the range's side of the plane
    };
    // Each level down leaves at most one range waiting, and halving a 32-bit count reaches single
    // entries in about 32 levels, so 64 places are enough.
    Range stack[64];
    int top = 0;
    stack[top++] = {0, cities_.size(), 0};
    while (top > 0) {
        const Range r = stack[--top];
        // Tested when taken off, not when put on: the near side searched in between may have
        // brought bestD down far enough to skip this range.
        if (r.hi <= r.lo || r.planeD2 >= bestD) continue;
        const std::size_t mid = r.lo + (r.hi - r.lo) / 2;
        const float d = dist2(q, points_[mid]);
        if (d < bestD) {
            bestD = d;
            best = mid;
        }
        if (r.hi - r.lo == 1) continue;
        const int ax = axis_[mid];
        const float diff = q[ax] - points_[mid][ax];
        // The side holding the query gets 0. With diff = 0.1 the left side gets 0.01 and is
        // skipped once a city at a squared distance of 0.01 or less is found.
        const Range left{r.lo, mid, diff > 0 ? diff * diff : 0}, right{mid + 1, r.hi, diff < 0 ? diff * diff : 0};
        // The far side first on the stack, so the near side is searched first.
        if (diff < 0) {
            stack[top++] = right;
            stack[top++] = left;
        } else {
            stack[top++] = left;
            stack[top++] = right;
        }
    }
    return place(cities_[best]);
}

// ---- zones ------------------------------------------------------------------

bool ZoneTable::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return loadText(f.readAll());
}

bool ZoneTable::loadText(const QByteArray& text) {
    zones_.clear();
    // ISO 6709 coordinates: +-DDMM+-DDDMM or +-DDMMSS+-DDDMMSS.
    static const QRegularExpression coord(QStringLiteral(R"(^([+-])(\d{2})(\d{2})(\d{2})?([+-])(\d{3})(\d{2})(\d{2})?$)"));
    for (const QByteArray& raw : text.split('\n')) {
        if (raw.startsWith('#') || raw.trimmed().isEmpty()) continue;
        QStringList cols = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (cols.size() < 3) continue;
        auto m = coord.match(cols[1]);
        if (!m.hasMatch()) continue;
        Zone z;
        z.countries = cols[0].split(QLatin1Char(','), Qt::SkipEmptyParts);
        z.id = cols[2].trimmed();
        // Absent seconds are an empty capture, which toInt() turns into 0: +1345 gives 13.75. The
        // sign is applied to the sum, so -0030 becomes -0.5 and does not lose its minus with the
        // zero degrees.
        double la = m.captured(2).toInt() + m.captured(3).toInt() / 60.0 + m.captured(4).toInt() / 3600.0;
        double lo = m.captured(6).toInt() + m.captured(7).toInt() / 60.0 + m.captured(8).toInt() / 3600.0;
        z.lat = m.captured(1) == QLatin1String("-") ? -la : la;
        z.lon = m.captured(5) == QLatin1String("-") ? -lo : lo;
        zones_.push_back(std::move(z));
    }
    return !zones_.empty();
}

std::optional<Zone> ZoneTable::zoneFor(double lat, double lon, const QString& country) const {
    const Zone* best = nullptr;
    double bestKm = 1e18;
    // The first pass takes only zones that list the country, so a nearer zone across the border
    // does not win. The second runs over all zones, and only if the first found none.
    for (int pass = 0; pass < 2 && !best; ++pass) {
        for (const Zone& z : zones_) {
            if (pass == 0 && !z.countries.contains(country)) continue;
            double d = distanceKm(lat, lon, z.lat, z.lon);
            if (d < bestKm) {
                bestKm = d;
                best = &z;
            }
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

// ---- sun --------------------------------------------------------------------

namespace {
// Julian day number of a date at 0h UTC.
double julianDay(int y, int m, int d) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the year's end.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    int a = y / 100;
    int b = 2 - a + a / 4;
    // For 1 January 2000, y = 1999, m = 13 and b = -13: 2452653 + 428 + 1 - 13 - 1524.5 =
    // 2451544.5.
    return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5;
}

// Solar declination (degrees) and equation of time (minutes) at Julian day jd.
void solarPosition(double jd, double& declDeg, double& eqTimeMin) {
    // Julian centuries since noon on 1 January 2000.
    double t = (jd - 2451545.0) / 36525.0;
    double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    double c = std::sin(rad(m)) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
               std::sin(rad(2 * m)) * (0.019993 - 0.000101 * t) + std::sin(rad(3 * m)) * 0.000289;
    double trueLong = l0 + c;
    double omega = 125.04 - 1934.136 * t;
    double lambda = trueLong - 0.00569 - 0.00478 * std::sin(rad(omega));
    double eps0 = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    double eps = eps0 + 0.00256 * std::cos(rad(omega));
    declDeg = deg(std::asin(std::sin(rad(eps)) * std::sin(rad(lambda))));
    double y = std::tan(rad(eps / 2));
    y *= y;
    double eq = y * std::sin(2 * rad(l0)) - 2 * e * std::sin(rad(m)) + 4 * e * y * std::sin(rad(m)) * std::cos(2 * rad(l0)) -
                0.5 * y * y * std::sin(4 * rad(l0)) - 1.25 * e * e * std::sin(2 * rad(m));
    // The sum is in radians; the earth turns one degree in 4 minutes.
    eqTimeMin = 4 * deg(eq);
}

// Minutes after 0h UTC of sunrise (rising) or sunset, refined once at the
// event's own time, as NOAA's calculator does.
std::optional<double> sunEvent(double jd0, double lat, double lon, bool rising) {
    // Starts from mean solar noon: longitude 100.5 gives 720 - 402 = 318, or 05:18 UTC. Each round
    // then takes the sun's position at the time found by the one before.
    double guess = 720.0 - 4 * lon;
    for (int i = 0; i < 3; ++i) {
        double decl, eqt;
        solarPosition(jd0 + guess / 1440.0, decl, eqt);
        double cosH = (std::cos(rad(90.833)) - std::sin(rad(lat)) * std::sin(rad(decl))) /
                      (std::cos(rad(lat)) * std::cos(rad(decl)));
        // Above 1 the sun stays down all day, below -1 it stays up, so there is no event to
        // return.
        if (cosH > 1 || cosH < -1) return std::nullopt;
        double ha = deg(std::acos(cosH));
        if (rising) ha = -ha;
        // The result is not wrapped into the day: with ha = -90 and eqt = 0, longitude 150 gives
        // 720 - 960 = -240, which is 20:00 UTC on the day before.
        guess = 720.0 - 4 * (lon - ha) - eqt;
    }
    return guess;
}
}  // namespace

SunTimes sunTimes(int year, int month, int day, double lat, double lon) {
    double jd = julianDay(year, month, day);
    SunTimes s;
    s.riseUtcMin = sunEvent(jd, lat, lon, true);
    s.setUtcMin = sunEvent(jd, lat, lon, false);
    return s;
}

}  // namespace websvc
