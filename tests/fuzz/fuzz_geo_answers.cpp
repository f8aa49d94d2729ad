// The location services' XML answers: the position page, the place name,
// the time zone and the weather feed, each through the service that reads
// it. The first byte picks the answer; the rest is its body.
#include "fuzz_common.h"

#include "GeoServices.h"
#include "GeoWeather.h"
#include "fakes/fake_page_bridge.h"
#include "fakes/fake_position_sensor.h"
#include "fakes/fake_web_client.h"
#include "loading.h"

#include <cmath>

// Builds a fresh scheduler, scope and set of fakes for each input, starts one GeoServices request,
// and feeds the fuzzed bytes back through the fake web client as a 200 answer. Posted work and
// timers are then run by hand, so nothing waits on a real network or clock. A finding is a crash
// or a failed check in Heard, the listener the service reports to.
FUZZ_INIT

using namespace peermap;

namespace {
const QString kSite = QStringLiteral("http://127.0.0.1:8001");
const QString kPlace = QStringLiteral("http://127.0.0.1:8002");

struct Heard : IGeoServices {
    void locationHandler(double lat, double lon, const QString&) override {
        // Text such as "nan" or "inf" can parse as a double, so a position read from the answer
        // must be finite by the time it arrives here.
        FUZZ_CHECK(std::isfinite(lat) && std::isfinite(lon));
    }
    void locationNameHandler(const std::optional<QString>&, const std::optional<QString>&) override {}
    void weatherHandler(const QString&, const QString&, const QString&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The modulo makes every first byte a valid choice: 7 gives 3, the weather case. A one-byte
    // input still runs, with an empty body.
    const int which = data[0] % 4;
    const QByteArray body = fuzzBytes(data + 1, size - 1);
    (void)plat::parseXml(body);

    plat::Scheduler sched;
    testing::FakeWebClient web{sched};
    testing::FakePositionSensor sensor{sched};
    testing::FakePageBridge page{sched};
    plat::Scope scope = plat::Scope::open();
    Heard heard;
    // With no sensor to ask, case 0 depends on the web answer given at kSite.
    sensor.setAvailable(false);
    GeoContext c;
    c.scheduler = &sched;
    c.scope = scope;
    c.web = &web;
    c.sensor = &sensor;
    c.page = &page;
    c.runtime = plat::RuntimeKind::DesktopApp;
    c.settings = {kSite, kPlace, QStringLiteral("http://127.0.0.1:8003"), QStringLiteral("http://127.0.0.1:8004"),
                  QStringLiteral("orvixSetGeo")};
    {
        GeoServices geo(c, &heard);
        switch (which) {
        case 0:
            geo.getUserLocation();
            // Runs work posted by the call above before the answer is supplied.
            sched.deliverPosted();
            web.respond(kSite, 200, body);
            break;
        case 1:
            geo.getLocationName(13.75, 100.5);
            web.respond(kPlace, 200, body);
            break;
        case 2:  // the time zone with a good weather answer
        case 3: {  // the weather with a good time zone
            geo.getLocalWeather(13.75, 100.5);
            const QByteArray zone = "<geonames><timezone><gmtOffset>7</gmtOffset><time>2024-03-01 22:00</time>"
                                    "<sunrise>2024-03-01 06:20</sunrise><sunset>2024-03-01 18:30</sunset></timezone></geonames>";
            const QByteArray wx = "<xml_api_reply version=\"1\"><weather><current_conditions><temp_f data=\"88\"/>"
                                  "<temp_c data=\"31\"/><icon data=\"/ig/images/weather/rain.gif\"/></current_conditions>"
                                  "</weather></xml_api_reply>";
            // Only one of the two answers is fuzzed, so a bad partner can't hide the reader being
            // tested.
            web.respond(kPlace, 200, which == 2 ? body : zone);
            web.respond(kSite, 200, which == 2 ? wx : body);
            break;
        }
        }
        sched.deliverPosted();
        // Moves past timers due within 60000, while geo is still alive; the next delivery runs
        // what they posted.
        sched.advance(60000);
        sched.deliverPosted();
    }
    scope.close();
    return 0;
}
