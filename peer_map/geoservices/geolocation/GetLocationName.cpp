/*
 * Asks the place-name service for the place nearest a position and passes its name and country to
 * the listener. The address is fixed at construction, and an answer that is not XML releases the
 * request without calling the listener.
 */
#include "GetLocationName.h"

#include "loading.h"

namespace peermap {

GetLocationName::GetLocationName(const GeoContext& ctx, IGeoServices* listener, double lat, double lon)
    : GeoRequest(ctx), listener_(listener) {
    urlReq_ = ctx.settings.placeServiceUrl + QStringLiteral("/findNearbyPlaceName?lat=") + coordinateText(lat) +
              QStringLiteral("&lng=") + coordinateText(lon);
}

void GetLocationName::getNearestLocationName() {
    get(urlReq_, [this](const QByteArray& b) { handleRevGeoRequest(b); });
}

void GetLocationName::handleRevGeoRequest(const QByteArray& body) {
    auto keep = hold();
    auto doc = plat::parseXml(body);
    if (!doc) {
        release();
        return;
    }
    // Both stay unset when there is no geoname or it has no name. A named place without a
    // countryName gives an empty country instead.
    std::optional<QString> city, country;
    auto geonames = doc->childrenNamed(QStringLiteral("geoname"));
    if (!geonames.empty()) {
        const plat::XmlElement* g = geonames.front();
        auto names = g->childrenNamed(QStringLiteral("name"));
        if (!names.empty()) {
            city = names.front()->text;
            auto countries = g->childrenNamed(QStringLiteral("countryName"));
            country = countries.empty() ? QString() : countries.front()->text;
        }
    }
    if (listener_) listener_->locationNameHandler(city, country);
    release();
}

}  // namespace peermap
