// What the location services' requests share: where they run (scheduler,
// scope, web requests, sensor, page bridge, kind of runtime, settings), the
// way they keep themselves alive until they have reported, and the texts of
// their addresses.
#pragma once

#include "core.h"
#include "device/page_bridge.h"
#include "device/position_sensor.h"
#include "device/runtime.h"
#include "device/web_client.h"

#include <QString>

#include <memory>

namespace appcfg {
class AppSettings;
}

namespace peermap {

struct GeoSettings {
    QString siteUrl;          // SITE_URL
    QString placeServiceUrl;  // PLACE_SERVICE_URL
    QString weatherFeedUrl;   // WEATHER_FEED_URL
    QString weatherIconUrl;   // WEATHER_ICON_URL
    QString callbackName;     // the position callback's name on a hosting page
    static GeoSettings from(const appcfg::AppSettings& s);
};

struct GeoContext {
    plat::Scheduler* scheduler = nullptr;
    plat::Scope scope;  // everything the requests start runs under it
    plat::WebClient* web = nullptr;
    plat::PositionSensor* sensor = nullptr;  // none: no sensor
    plat::PageBridge* page = nullptr;        // none: no hosting page
    plat::RuntimeKind runtime = plat::RuntimeKind::DesktopApp;
    GeoSettings settings;
};

// A request keeps itself alive from its start until it releases itself
// (after reporting) or its owner releases it; nobody needs to hold it.
class GeoRequest {
public:
    virtual ~GeoRequest() = default;
    GeoRequest(const GeoRequest&) = delete;
    GeoRequest& operator=(const GeoRequest&) = delete;

    // Stops listening to what the request started, cancels it and forgets
    // the listener: a released request reports nothing. Idempotent.
    void release();
    bool released() const { return released_; }

    // Builds a request and starts it; the returned handle is only needed to
    // release it early.
    template <class T, class... Args>
    static std::shared_ptr<T> start(Args&&... args) {
        std::shared_ptr<T> r(new T(std::forward<Args>(args)...));
        r->self_ = r;
        r->begin();
        return r;
    }

protected:
    explicit GeoRequest(const GeoContext& ctx) : ctx_(ctx) {}
    virtual void begin() = 0;
    virtual void stop() = 0;  // the request's own part of release()
    // Sends a GET whose answer arrives in `onAnswer`; a failed request
    // ends this request silently, as no answer would.
    void get(const QString& url, std::function<void(const QByteArray&)> onAnswer);
    void cancelGet();
    // Keeps the request alive while a report runs (the listener may drop it).
    std::shared_ptr<GeoRequest> hold() const { return self_; }

    GeoContext ctx_;

private:
    std::shared_ptr<GeoRequest> self_;
    plat::WebRequestId webId_ = 0;
    bool webPending_ = false;
    bool released_ = false;
};

// The shortest decimal text that reads back as the same 64-bit real, in
// plain notation: "100", "-0.5", "13.756331".
QString coordinateText(double v);
// Whole millionths of a degree, uncut: 51.5 gives "51500000".
QString microDegreeText(double v);

}  // namespace peermap
