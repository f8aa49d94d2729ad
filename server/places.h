// Offline place data of the web services: the city table (made at build time
// from a GeoNames-derived list) with a grid index for nearest-place queries,
// and the tzdata zone cities for the time zone of a position.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace websvc {

struct Place {
    QString name;
    QString countryCode;  // ISO 3166 alpha-2
    double lat = 0;
    double lon = 0;
    std::uint32_t population = 0;
};

// Great-circle distance in km.
double distanceKm(double lat1, double lon1, double lat2, double lon2);

class CityTable {
public:
    // Reads the table; false (and an empty table) when it is missing or malformed.
    bool load(const QString& path);
    bool loadBytes(const QByteArray& data);
    std::size_t size() const { return cities_.size(); }
    // The nearest place, or none when the table is empty.
    std::optional<Place> nearest(double lat, double lon) const;
    Place placeAt(std::size_t i) const { return place(cities_.at(i)); }

private:
    struct City {
        std::int32_t lat, lon;  // 1e-5 degrees
        std::uint32_t population;
        char cc[2];
        std::uint32_t nameOff;
        std::uint8_t nameLen;
    };
    Place place(const City& c) const;
    void build(std::size_t lo, std::size_t hi, int depth);

    // A k-d tree over the places as points on the unit sphere: the nearest
    // point by straight-line distance is the nearest by great circle, and
    // no band of empty ocean or pole slows the search down.
    std::vector<City> cities_;  // in tree order: each range's median is its node
    std::vector<std::array<float, 3>> points_;
    std::vector<std::uint8_t> axis_;
    QByteArray names_;
};

struct Zone {
    QString id;  // "Asia/Bangkok"
    QStringList countries;
    double lat = 0, lon = 0;
};

class ZoneTable {
public:
    // Reads tzdata's zone1970.tab.
    bool load(const QString& path = QStringLiteral("/usr/share/zoneinfo/zone1970.tab"));
    bool loadText(const QByteArray& text);
    std::size_t size() const { return zones_.size(); }
    // The zone whose city lies nearest, among the zones of `country` when
    // it has any, otherwise among all.
    std::optional<Zone> zoneFor(double lat, double lon, const QString& country) const;

private:
    std::vector<Zone> zones_;
};

// Sunrise and sunset (NOAA's solar position formulas, with the standard
// 0.833 degree refraction and disc allowance) of a day at a place, as minutes
// after that day's midnight UTC. None when the sun does not rise or set that
// day (polar day or night).
struct SunTimes {
    std::optional<double> riseUtcMin, setUtcMin;
};
SunTimes sunTimes(int year, int month, int day, double lat, double lon);

}  // namespace websvc
