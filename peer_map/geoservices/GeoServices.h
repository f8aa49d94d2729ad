// The front of the location services that the app and the peer cards use:
// each operation starts a new request, whose answer comes back here and goes
// on to `listener`.
#pragma once

#include "GeoRequest.h"
#include "IGeoServices.h"

#include <memory>
#include <vector>

namespace peermap {

class GeoServices final : public IGeoServices {
public:
    enum class Source { GPS, HTML, IPLookup };

    // The requests run under a scope of their own inside `ctx.scope`, which
    // closes (and every request started here is released) when this goes.
    GeoServices(const GeoContext& ctx, IGeoServices* listener);
    ~GeoServices() override;
    GeoServices(const GeoServices&) = delete;
    GeoServices& operator=(const GeoServices&) = delete;

    // Which position source getUserLocation starts.
    static Source chooseSource(bool hasSensor, plat::RuntimeKind runtime);

    void getUserLocation();
    void getLocalWeather(double lat, double lon);
    void getLocationName(double lat, double lon);

    void locationHandler(double lat, double lon, const QString& source) override;
    void locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) override;
    void weatherHandler(const QString& tempF, const QString& tempC, const QString& iconPath) override;

    IGeoServices* listener = nullptr;

private:
    template <class T, class... A>
    void launch(A&&... args);

    GeoContext ctx_;
    std::vector<std::weak_ptr<GeoRequest>> started_;  // only to release them when this goes
};

}  // namespace peermap
