// Offline place data of the web services: the city table (made at build time
// from a GeoNames-derived list) with a grid index for nearest-place queries,
// and the tzdata zone cities for the time zone of a position.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

private:
    struct City {
        std::int32_t lat, lon;  // 1e-5 degrees
        std::uint32_t population;
        char cc[2];
        std::uint32_t nameOff;
        std::uint8_t nameLen;
    };
    static constexpr int kCellDeg = 1;
    static constexpr int kRows = 180 / kCellDeg, kCols = 360 / kCellDeg;
    static int rowOf(double lat);
    static int colOf(double lon);
    Place place(const City& c) const;

    std::vector<City> cities_;   // sorted by cell
    std::vector<std::uint32_t> cellStart_;  // kRows * kCols + 1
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
