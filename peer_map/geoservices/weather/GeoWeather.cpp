/*
 * Runs two lookups for one position, the weather feed and a GeoTimeZone, and joins them into a
 * single weatherHandler call. Both answers end in completeWeatherRequest, which counts them and
 * acts on the second, so their order does not matter. The weather answer fills the temperatures
 * and the icon address, the time answer sets nightTime_, and the join uses both to settle the
 * icon's file name. A weather answer that is not XML releases the request uncounted.
 */
#include "GeoWeather.h"

#include "loading.h"

namespace peermap {

GeoWeather::GeoWeather(const GeoContext& ctx, IGeoServices* listener, double lat, double lon)
    : GeoRequest(ctx), listener_(listener), lat_(lat), lon_(lon) {
    // The feed's address goes into the proxy's query as it is, unescaped.
    // Coordinates are whole millionths of a degree, which the feed reads.
    urlReq_ = ctx.settings.siteUrl + QStringLiteral("/proxy.php?url=") + ctx.settings.weatherFeedUrl +
              QStringLiteral("/ig/api?weather=,,,") + microDegreeText(lat) + QStringLiteral(",") + microDegreeText(lon);
}

void GeoWeather::begin() {
    // The callback keeps only a weak pointer, so a time answer that comes after this object is
    // gone or released is dropped; a successful lock also keeps the object alive during the call.
    std::weak_ptr<GeoRequest> weak = hold();
    timeZone_ = GeoRequest::start<GeoTimeZone>(
        ctx_, [this, weak](const std::optional<QDateTime>& t, const std::optional<QDateTime>& r, const std::optional<QDateTime>& s) {
            if (auto me = weak.lock(); me && !released()) getLocalTime(t, r, s);
        },
        lat_, lon_);
    if (!released()) getLocalWeather();
}

void GeoWeather::getLocalWeather() {
    get(urlReq_, [this](const QByteArray& b) { handleGeoCodeWeatherRequest(b); });
}

void GeoWeather::handleGeoCodeWeatherRequest(const QByteArray& body) {
    auto keep = hold();
    auto doc = plat::parseXml(body);
    if (!doc) {
        release();  // the weather is never reported
        return;
    }
    QString icon;
    auto weather = doc->childrenNamed(QStringLiteral("weather"));
    if (!weather.empty()) {
        const plat::XmlElement* w = weather.front();
        auto dataOf = [](const plat::XmlElement* parent, const char* name) {
            auto found = parent->childrenNamed(QLatin1String(name));
            return found.empty() ? QString() : found.front()->attribute(QStringLiteral("data"));
        };
        auto current = w->childrenNamed(QStringLiteral("current_conditions"));
        if (!current.empty()) {
            icon = dataOf(current.front(), "icon");
            tempF_ = dataOf(current.front(), "temp_f");
            tempC_ = dataOf(current.front(), "temp_c");
        }
        // Only the icon falls back to the first forecast; the temperatures come from the current
        // conditions or stay empty.
        if (icon.isEmpty()) {
            auto forecast = w->childrenNamed(QStringLiteral("forecast_conditions"));
            if (!forecast.empty()) icon = dataOf(forecast.front(), "icon");
        }
    }
    const QString from = QStringLiteral("/ig/images/weather/");
    const int at = icon.indexOf(from);
    // For example, "/ig/images/weather/sunny.gif" becomes weatherIconUrl + "/wxassets/sunny.gif".
    // An icon without that path is kept as it is.
    if (at >= 0) icon.replace(at, from.size(), ctx_.settings.weatherIconUrl + QStringLiteral("/wxassets/"));
    weatherIconURL_ = icon;
    completeWeatherRequest();
}

// A missing or invalid time still counts as an answer: nightTime_ stays false and the weather is
// reported with the day icon.
void GeoWeather::getLocalTime(const std::optional<QDateTime>& time, const std::optional<QDateTime>& sunrise,
                              const std::optional<QDateTime>& sunset) {
    auto keep = hold();
    // Night from that day's sunset on, and up to its sunrise, both included.
    if (time && sunrise && sunset && time->isValid() && sunrise->isValid() && sunset->isValid())
        nightTime_ = *time <= *sunrise || *time >= *sunset;
    if (timeZone_) timeZone_->release();
    timeZone_.reset();
    completeWeatherRequest();
}

void GeoWeather::completeWeatherRequest() {
    if (++countReqs_ < 2) return;
    auto keep = hold();
    // By night "sunny.gif" becomes "sunny_n.png", by day "sunny.png".
    if (nightTime_) {
        const int at = weatherIconURL_.indexOf(QLatin1String(".gif"));
        if (at >= 0) weatherIconURL_.replace(at, 4, QStringLiteral("_n.png"));
    } else {
        const int at = weatherIconURL_.indexOf(QLatin1String("gif"));
        if (at >= 0) weatherIconURL_.replace(at, 3, QStringLiteral("png"));
    }
    if (listener_) listener_->weatherHandler(tempF_, tempC_, weatherIconURL_);
    release();
}

void GeoWeather::stop() {
    if (timeZone_) timeZone_->release();
    timeZone_.reset();
    // With the listener cleared, completeWeatherRequest has no one to report to.
    listener_ = nullptr;
}

}  // namespace peermap
