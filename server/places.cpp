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
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
    return v;
}
}  // namespace

double distanceKm(double lat1, double lon1, double lat2, double lon2) {
    double dlat = rad(lat2 - lat1), dlon = rad(lon2 - lon1);
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(rad(lat1)) * std::cos(rad(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * 6371.0088 * std::asin(std::min(1.0, std::sqrt(a)));
}

// ---- cities -----------------------------------------------------------------

int CityTable::rowOf(double lat) { return std::clamp(int(std::floor((lat + 90.0) / kCellDeg)), 0, kRows - 1); }
int CityTable::colOf(double lon) {
    int c = int(std::floor((lon + 180.0) / kCellDeg)) % kCols;
    return c < 0 ? c + kCols : c;
}

bool CityTable::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        cities_.clear();
        return false;
    }
    return loadBytes(f.readAll());
}

bool CityTable::loadBytes(const QByteArray& data) {
    cities_.clear();
    cellStart_.clear();
    names_.clear();
    if (data.size() < 9 || !data.startsWith("CITY1")) return false;
    const char* p = data.constData();
    const std::size_t size = std::size_t(data.size());
    std::uint32_t count = get32(p + 5);
    std::size_t pos = 9;
    std::vector<City> cities;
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
    auto cellOf = [](const City& c) { return rowOf(c.lat / 1e5) * kCols + colOf(c.lon / 1e5); };
    std::stable_sort(cities.begin(), cities.end(), [&](const City& a, const City& b) { return cellOf(a) < cellOf(b); });
    cellStart_.assign(std::size_t(kRows) * kCols + 1, 0);
    for (const City& c : cities) ++cellStart_[std::size_t(cellOf(c)) + 1];
    for (std::size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
    cities_ = std::move(cities);
    names_ = std::move(names);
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

std::optional<Place> CityTable::nearest(double lat, double lon) const {
    if (cities_.empty() || !std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
    const int r0 = rowOf(lat), c0 = colOf(lon);
    const City* best = nullptr;
    double bestKm = 1e18;
    // Rings of cells around the position's cell. A cell k rings away is at
    // least k - 1 degrees of latitude or of longitude away; the bound below is
    // the shortest distance either allows (a degree of longitude shrinks
    // towards the poles), and once it exceeds the best distance found, no
    // farther ring can hold a nearer place.
    for (int k = 0; k <= kRows + kCols; ++k) {
        if (best && k >= 1) {
            const double step = (k - 1) * kCellDeg;
            const double latBound = rad(step) * 6371.0088;
            double lonBound = 1e18;
            if (2 * step < 360) {
                const double phi = rad(std::min(89.999, std::abs(lat) + k * kCellDeg));
                lonBound = 2 * 6371.0088 * std::asin(std::cos(phi) * std::sin(rad(step) / 2));
            }
            if (std::min(latBound, lonBound) > bestKm) break;
        }
        if (k > kRows && 2 * k > kCols) break;
        for (int r = r0 - k; r <= r0 + k; ++r) {
            if (r < 0 || r >= kRows) continue;
            const bool edgeRow = (r == r0 - k || r == r0 + k);
            const int span = std::min(k, kCols / 2);
            for (int dc = -span; dc <= span; ++dc) {
                if (!edgeRow && dc != -span && dc != span) continue;
                const int c = ((c0 + dc) % kCols + kCols) % kCols;
                const std::size_t cell = std::size_t(r) * kCols + std::size_t(c);
                for (std::uint32_t i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
                    const City& city = cities_[i];
                    double d = distanceKm(lat, lon, city.lat / 1e5, city.lon / 1e5);
                    if (d < bestKm) {
                        bestKm = d;
                        best = &city;
                    }
                }
            }
        }
    }
    if (!best) return std::nullopt;
    return place(*best);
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
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    int a = y / 100;
    int b = 2 - a + a / 4;
    return std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + d + b - 1524.5;
}

// Solar declination (degrees) and equation of time (minutes) at Julian day jd.
void solarPosition(double jd, double& declDeg, double& eqTimeMin) {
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
    eqTimeMin = 4 * deg(eq);
}

// Minutes after 0h UTC of sunrise (rising) or sunset, refined once at the
// event's own time, as NOAA's calculator does.
std::optional<double> sunEvent(double jd0, double lat, double lon, bool rising) {
    double guess = 720.0 - 4 * lon;
    for (int i = 0; i < 3; ++i) {
        double decl, eqt;
        solarPosition(jd0 + guess / 1440.0, decl, eqt);
        double cosH = (std::cos(rad(90.833)) - std::sin(rad(lat)) * std::sin(rad(decl))) /
                      (std::cos(rad(lat)) * std::cos(rad(decl)));
        if (cosH > 1 || cosH < -1) return std::nullopt;
        double ha = deg(std::acos(cosH));
        if (rising) ha = -ha;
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
