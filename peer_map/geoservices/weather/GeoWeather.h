// The current weather at a position, read from the weather feed through the
// maker's proxy page, with the day or night icon chosen by a GeoTimeZone of
// its own. Reports once both answers are in, whichever comes first.
#pragma once

#include "GeoRequest.h"
#include "GeoTimeZone.h"
#include "IGeoServices.h"

namespace peermap {

class GeoWeather : public GeoRequest {
public:
    const QString& urlReq() const { return urlReq_; }
    bool nightTime() const { return nightTime_; }
    quint32 countReqs() const { return countReqs_; }

protected:
    friend class GeoRequest;
    GeoWeather(const GeoContext& ctx, IGeoServices* listener, double lat, double lon);
    void begin() override;
    void stop() override;

private:
    void getLocalWeather();
    void handleGeoCodeWeatherRequest(const QByteArray& body);
    void getLocalTime(const std::optional<QDateTime>& time, const std::optional<QDateTime>& sunrise,
                      const std::optional<QDateTime>& sunset);
    void completeWeatherRequest();

    IGeoServices* listener_;
    double lat_, lon_;
    QString urlReq_;
    std::shared_ptr<GeoTimeZone> timeZone_;
    QString tempF_, tempC_, weatherIconURL_;
    bool nightTime_ = false;
    quint32 countReqs_ = 0;
};

}  // namespace peermap
