/*
 * Starts one request per operation and passes itself as the listener, so answers come through here
 * before they reach `listener`. A failed position is not forwarded but starts the position-page
 * lookup instead. Requests keep themselves alive; the weak list lets the destructor release
 * unfinished ones, which were given a raw pointer to this object.
 */
#include "GeoServices.h"

#include "GeoTimeZone.h"
#include "GeoWeather.h"
#include "GetLocationGPS.h"
#include "GetLocationHTML.h"
#include "GetLocationIPLookup.h"
#include "GetLocationName.h"

namespace peermap {

GeoServices::GeoServices(const GeoContext& ctx, IGeoServices* l) : listener(l), ctx_(ctx) {
    // Replaces the copied scope with a child, so the destructor can close it without closing the
    // caller's.
    ctx_.scope = ctx.scope.child();
}

GeoServices::~GeoServices() {
    ctx_.scope.close();
    for (auto& w : started_)
        if (auto r = w.lock()) r->release();
}

GeoServices::Source GeoServices::chooseSource(bool hasSensor, plat::RuntimeKind runtime) {
    // Without a sensor the runtime is not considered, so even a hosted page uses the position
    // page.
    if (!hasSensor) return Source::IPLookup;
    switch (runtime) {
    case plat::RuntimeKind::InPage: return Source::HTML;
    case plat::RuntimeKind::DesktopApp: return Source::GPS;
    case plat::RuntimeKind::Other: break;
    }
    return Source::IPLookup;
}

template <class T, class... A>
void GeoServices::launch(A&&... args) {
    // Drops finished requests at each launch, which keeps the list from growing over a long
    // session.
    std::erase_if(started_, [](const std::weak_ptr<GeoRequest>& w) { return w.expired(); });
    // start() can report before it returns: GetLocationHTML without a page calls locationHandler,
    // which launches the lookup from inside this call. The inner launch has finished with the list
    // before the outer push_back touches it, because the argument is evaluated first.
    started_.push_back(GeoRequest::start<T>(ctx_, std::forward<A>(args)...));
}

void GeoServices::getUserLocation() {
    const bool hasSensor = ctx_.sensor && ctx_.sensor->available();
    switch (chooseSource(hasSensor, ctx_.runtime)) {
    case Source::HTML: launch<GetLocationHTML>(static_cast<IGeoServices*>(this)); break;
    case Source::GPS: launch<GetLocationGPS>(static_cast<IGeoServices*>(this)); break;
    case Source::IPLookup: launch<GetLocationIPLookup>(static_cast<IGeoServices*>(this)); break;
    }
}

void GeoServices::getLocalWeather(double lat, double lon) { launch<GeoWeather>(static_cast<IGeoServices*>(this), lat, lon); }

void GeoServices::getLocationName(double lat, double lon) {
    launch<GetLocationName>(static_cast<IGeoServices*>(this), lat, lon);
}

void GeoServices::locationHandler(double lat, double lon, const QString& source) {
    // A failed source reports latitude -1; the position page answers instead.
    // Its own answer goes on as it is, even at latitude -1 (a real place),
    // so it cannot start lookups without end.
    if (lat == -1 && source != QLatin1String("IP")) {
        launch<GetLocationIPLookup>(static_cast<IGeoServices*>(this));
        return;
    }
    if (listener) listener->locationHandler(lat, lon, source);
}

void GeoServices::locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) {
    if (listener) listener->locationNameHandler(city, country);
}

void GeoServices::weatherHandler(const QString& tempF, const QString& tempC, const QString& iconPath) {
    if (listener) listener->weatherHandler(tempF, tempC, iconPath);
}

}  // namespace peermap
