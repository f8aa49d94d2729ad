// The callbacks through which every answer of the location services arrives.
#pragma once

#include <QString>

#include <optional>

namespace peermap {

class IGeoServices {
public:
    virtual ~IGeoServices() = default;
    // A position and its source: "A-GPS" (the sensor or the hosting page),
    // "IP" (the position page); a failed source reports -1, -1, "ERROR".
    virtual void locationHandler(double lat, double lon, const QString& source) = 0;
    // Both absent when the answer names no place.
    virtual void locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) = 0;
    virtual void weatherHandler(const QString& tempF, const QString& tempC, const QString& iconPath) = 0;
};

}  // namespace peermap
