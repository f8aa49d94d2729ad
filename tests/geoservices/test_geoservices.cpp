// The location services on the manual clock, with a hand-answered web, a
// fed position sensor and a played hosting page.
#include "GeoServices.h"
#include "GeoTimeZone.h"
#include "GeoWeather.h"
#include "GetLocationGPS.h"
#include "GetLocationHTML.h"
#include "GetLocationIPLookup.h"
#include "GetLocationName.h"

#include "fakes/fake_page_bridge.h"
#include "fakes/fake_position_sensor.h"
#include "fakes/fake_web_client.h"

#include <QTest>

using namespace peermap;

namespace {

// The four bases differ only in port, so the start of an address tells which service was asked,
// and a prefix made from one base never matches another. Weather requests go to kSite with kFeed
// inside their query, so a test answers them with a kSite prefix, not a kFeed one.
const QString kSite = QStringLiteral("http://127.0.0.1:8001");
const QString kPlace = QStringLiteral("http://127.0.0.1:8002");
const QString kFeed = QStringLiteral("http://127.0.0.1:8003");
const QString kIcons = QStringLiteral("http://127.0.0.1:8004");

// Turns each callback into one line of text, so a single list comparison checks what was reported,
// in what order and how often; an empty list means no callback came at all.
struct Recorder : IGeoServices {
    QStringList heard;
    void locationHandler(double lat, double lon, const QString& source) override {
        heard << QStringLiteral("location %1 %2 %3").arg(coordinateText(lat), coordinateText(lon), source);
    }
    void locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) override {
        // A missing value is written as (absent), so it can't be taken for a value that is there
        // but empty. A country that is present and empty gives "name Nowhere / ", with nothing
        // after the slash.
        heard << QStringLiteral("name %1 / %2").arg(city ? *city : QStringLiteral("(absent)"),
                                                   country ? *country : QStringLiteral("(absent)"));
    }
    void weatherHandler(const QString& f, const QString& c, const QString& icon) override {
        heard << QStringLiteral("weather %1 %2 %3").arg(f, c, icon);
    }
};

// One test's whole world. The scheduler is declared first because the fakes take a reference to it
// as they are built, and members are destroyed in reverse order, so it outlives them. Tests
// declare their GeoServices or requests after the rig for the same reason: those hold pointers
// into it.
struct Rig {
    plat::Scheduler sched;
    testing::FakeWebClient web{sched};
    testing::FakePositionSensor sensor{sched};
    testing::FakePageBridge page{sched};
    plat::Scope scope = plat::Scope::open();
    Recorder rec;

    // Each call makes a new context, but all of them point at this rig's fakes and share its
    // scope, so the rig must stay where it is while requests live. With the default runtime and an
    // available sensor, getUserLocation picks the sensor.
    GeoContext ctx(plat::RuntimeKind runtime = plat::RuntimeKind::DesktopApp) {
        GeoContext c;
        c.scheduler = &sched;
        c.scope = scope;
        c.web = &web;
        c.sensor = &sensor;
        c.page = &page;
        c.runtime = runtime;
        // Filled by position, so the order counts. The last entry is the callback name under which
        // the hosting page hands back its position.
        c.settings = {kSite, kPlace, kFeed, kIcons, QStringLiteral("orvixSetGeo")};
        return c;
    }
    void settle() { sched.deliverPosted(); }
    // The result is taken before settling and says whether a waiting request took the answer;
    // tests wrap it in QVERIFY so that a request never sent fails right there. Settling afterwards
    // runs what the answer posted, so the recorder can be read at once.
    bool answer(const QString& prefix, const QByteArray& body) {
        bool ok = web.respond(prefix, 200, body);
        settle();
        return ok;
    }
};

// All three times are local texts read with the one offset. Sunrise and sunset default to the same
// day, so a test moves between day and night by changing only the time.
QByteArray timezoneXml(const QString& offset, const QString& time, const QString& rise = "2024-03-01 06:20",
                       const QString& set = "2024-03-01 18:30") {
    return QStringLiteral("<geonames><timezone><gmtOffset>%1</gmtOffset><time>%2</time><sunrise>%3</sunrise>"
                          "<sunset>%4</sunset></timezone></geonames>")
        .arg(offset, time, rise, set)
        .toUtf8();
}

// The current icon is written even when empty, while a forecast block appears only if its icon is
// not null: the default leaves the block out, but an empty string would write one with an empty
// icon. The fixed temperatures are the 88 and 31 in the expected reports.
QByteArray weatherXml(const QString& currentIcon, const QString& forecastIcon = {}) {
    QString x = "<xml_api_reply version=\"1\"><weather><current_conditions><temp_f data=\"88\"/><temp_c data=\"31\"/>"
                "<icon data=\"" + currentIcon + "\"/></current_conditions>";
    if (!forecastIcon.isNull()) x += "<forecast_conditions><icon data=\"" + forecastIcon + "\"/></forecast_conditions>";
    return (x + "</weather></xml_api_reply>").toUtf8();
}

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot named with _data. Every
// test that sends requests builds its own Rig, so clock, web and recorder start fresh for each row
// and no test depends on another.
class TestGeoServices : public QObject {
    Q_OBJECT

private slots:
    void addressTexts_data() {
        QTest::addColumn<double>("v");
        // The shortest decimal text that still reads back as the same double, against whole
        // millionths of a degree: 51.5 gives "51.5" and "51500000".
        QTest::addColumn<QString>("shortest");
        QTest::addColumn<QString>("micro");
        QTest::newRow("Bangkok lat") << 13.756331 << "13.756331" << "13756331";
        QTest::newRow("Bangkok lon") << 100.501762 << "100.501762" << "100501762";
        QTest::newRow("Sydney lat") << -33.8688 << "-33.8688" << "-33868800";
        QTest::newRow("London lat") << 51.5 << "51.5" << "51500000";
        QTest::newRow("-0.5") << -0.5 << "-0.5" << "-500000";
        QTest::newRow("whole") << 100.0 << "100" << "100000000";
        // The sign of a negative zero must not get into an address.
        QTest::newRow("negative zero") << -0.0 << "0" << "0";
        // A ten-millionth of a degree is 0.1 millionths, which leaves 0 in the second form, while
        // the first must spell out its zeros.
        QTest::newRow("tiny, no exponent") << 1e-7 << "0.0000001" << "0";
        // This sum is not the double nearest 0.3, so it takes 17 digits to tell the two apart.
        QTest::newRow("binary fraction") << 0.1 + 0.2 << "0.30000000000000004" << "300000";
    }
    void addressTexts() {
        QFETCH(double, v);
        QFETCH(QString, shortest);
        QFETCH(QString, micro);
        QCOMPARE(coordinateText(v), shortest);
        // QCOMPARE allows doubles a tiny relative difference, so the exact digits are held by the
        // text comparison above; this one checks that the text still means the number.
        QCOMPARE(coordinateText(v).toDouble(), v);
        QCOMPARE(microDegreeText(v), micro);
    }

    void requestAddresses() {
        Rig r;
        auto name = GeoRequest::start<GetLocationName>(r.ctx(), &r.rec, -0.5, 100.0);
        QCOMPARE(name->urlReq(), kPlace + "/findNearbyPlaceName?lat=-0.5&lng=100");
        auto weather = GeoRequest::start<GeoWeather>(r.ctx(), &r.rec, 13.756331, 100.501762);
        // The feed takes millionths, unlike the other services: 13.756331 goes out as 13756331.
        // Its address is passed along as the proxy's url parameter.
        QCOMPARE(weather->urlReq(), kSite + "/proxy.php?url=" + kFeed + "/ig/api?weather=,,,13756331,100501762");
        // The time zone is asked first, then the weather.
        QCOMPARE(r.web.pendingUrls(), QStringList({kPlace + "/findNearbyPlaceName?lat=-0.5&lng=100",
                                                   kPlace + "/timezone?lat=13.756331&lng=100.501762",
                                                   weather->urlReq()}));
        GeoServices geo(r.ctx(), &r.rec);
        geo.getUserLocation();  // a desktop app with a sensor
        QCOMPARE(r.sensor.watchCount(), 1);
        // Availability is looked at on every call, not once when GeoServices is built: the same
        // object first watches the sensor and then, with it gone, asks the position page.
        r.sensor.setAvailable(false);
        geo.getUserLocation();
        QCOMPARE(r.web.pendingUrls().last(), kSite + "/ZunoLocation.php");
        // These two were started directly and do not belong to geo, so the test ends them itself.
        name->release();
        weather->release();
    }

    void sourceChoice_data() {
        QTest::addColumn<bool>("sensor");
        QTest::addColumn<int>("runtime");
        QTest::addColumn<int>("source");
        using K = plat::RuntimeKind;
        using S = GeoServices::Source;
        // A page is asked only when there is a sensor too; without one, each runtime falls to the
        // address lookup. The enums travel as int, so a failed comparison prints plain numbers.
        QTest::newRow("sensor, in a page") << true << int(K::InPage) << int(S::HTML);
        QTest::newRow("sensor, app runtime") << true << int(K::DesktopApp) << int(S::GPS);
        QTest::newRow("sensor, other runtime") << true << int(K::Other) << int(S::IPLookup);
        QTest::newRow("no sensor, in a page") << false << int(K::InPage) << int(S::IPLookup);
        QTest::newRow("no sensor, app runtime") << false << int(K::DesktopApp) << int(S::IPLookup);
        QTest::newRow("no sensor, other") << false << int(K::Other) << int(S::IPLookup);
    }
    void sourceChoice() {
        QFETCH(bool, sensor);
        QFETCH(int, runtime);
        QFETCH(int, source);
        QCOMPARE(int(GeoServices::chooseSource(sensor, plat::RuntimeKind(runtime))), source);
        // And what getUserLocation then starts.
        Rig r;
        // Must come before getUserLocation, which makes its choice as it is called.
        r.sensor.setAvailable(sensor);
        GeoServices geo(r.ctx(plat::RuntimeKind(runtime)), &r.rec);
        geo.getUserLocation();
        // All three sources are checked in each row: the chosen one started, and the other two
        // were left alone.
        QCOMPARE(r.sensor.watchCount(), source == int(GeoServices::Source::GPS) ? 1 : 0);
        QCOMPARE(r.page.calls.size(), source == int(GeoServices::Source::HTML) ? 1u : 0u);
        QCOMPARE(r.web.pendingUrls(),
                 source == int(GeoServices::Source::IPLookup) ? QStringList{kSite + "/ZunoLocation.php"} : QStringList{});
    }

    void sensorThatNeverReportsFallsBackAfter5000ms() {
        Rig r;
        GeoServices geo(r.ctx(), &r.rec);
        geo.getUserLocation();
        // One millisecond short of the limit nothing has been asked; the next one makes 5000 and
        // starts the lookup.
        r.sched.advance(4999);
        QVERIFY(r.web.pending().empty());
        r.sched.advance(1);
        QCOMPARE(r.web.pendingUrls(), QStringList{kSite + "/ZunoLocation.php"});
        QCOMPARE(r.sensor.watchCount(), 0);  // the sensor was let go
        QVERIFY(r.answer(kSite, "<location><lat>13.7563</lat><lon>100.5018</lon></location>"));
        QCOMPARE(r.rec.heard, QStringList{"location 13.7563 100.5018 IP"});  // nothing of the failure
    }

    void sensorUpdateReportsOnce() {
        Rig r;
        GeoServices geo(r.ctx(), &r.rec);
        geo.getUserLocation();
        // Well inside the 5000 ms limit, so the sensor's report comes before the fallback is due.
        r.sched.advance(1200);
        r.sensor.feed(18.79, 98.98);
        r.settle();
        r.sensor.feed(1, 2);  // no longer watched
        // Goes past the limit to show that the first report also ended the timeout: otherwise a
        // position page request would turn up in the history checked below.
        r.sched.advance(10000);
        QCOMPARE(r.rec.heard, QStringList{"location 18.79 98.98 A-GPS"});
        QVERIFY(r.web.history().empty());
    }

    void failedSourcesAreReplacedByThePositionPage_data() {
        QTest::addColumn<QString>("how");
        // From the sensor, latitude -1 counts as a failure, although it is a real latitude. The
        // position page's own -1 is treated differently, see positionPageAnswers.
        QTest::newRow("sensor reports latitude -1") << "gps -1";
        QTest::newRow("page calls back without longitude") << "page one value";
        QTest::newRow("page calls back with a non-number") << "page text";
        QTest::newRow("page refuses the script") << "page refuses";
        QTest::newRow("no hosting page") << "no page";
    }
    void failedSourcesAreReplacedByThePositionPage() {
        QFETCH(QString, how);
        Rig r;
        // "no page" still runs as InPage, so the hosting page is chosen as the source and only
        // then found missing.
        const bool inPage = how.startsWith("page") || how == "no page";
        r.page.present = how != "no page";
        r.page.refusing = how == "page refuses";
        GeoServices geo(r.ctx(inPage ? plat::RuntimeKind::InPage : plat::RuntimeKind::DesktopApp), &r.rec);
        geo.getUserLocation();
        if (how == "gps -1") r.sensor.feed(-1, 55);
        if (how == "page one value") QVERIFY(r.page.pageCalls("orvixSetGeo", {13.5}));
        if (how == "page text") QVERIFY(r.page.pageCalls("orvixSetGeo", {"north", "east"}));
        // Checked before settling: these two failures show at once, so the replacement is asked
        // for within the same call. In the other rows the failure arrives later, and the settle
        // below lets it through before the page is answered.
        if (how == "no page" || how == "page refuses")
            QCOMPARE(r.web.pendingUrls(), QStringList{kSite + "/ZunoLocation.php"});  // inside getUserLocation
        r.settle();
        QVERIFY(r.answer(kSite + "/ZunoLocation.php", "<location><lat>7.5</lat><lon>99</lon></location>"));
        QCOMPARE(r.rec.heard, QStringList{"location 7.5 99 IP"});
        // The callback is taken back after a failure too, so a late call from the page finds
        // nothing.
        QVERIFY(!r.page.hasCallback("orvixSetGeo"));
    }

    void hostingPageGivesThePosition() {
        Rig r;
        GeoServices geo(r.ctx(plat::RuntimeKind::InPage), &r.rec);
        geo.getUserLocation();
        QCOMPARE(r.page.calls.size(), 1u);
        // The position is not the result of this call: getGEO is called without arguments, and the
        // page answers later through the registered callback.
        QCOMPARE(r.page.calls[0].function, QString("getGEO"));
        QVERIFY(r.page.calls[0].args.isEmpty());
        QVERIFY(r.page.hasCallback("orvixSetGeo"));
        QVERIFY(r.page.pageCalls("orvixSetGeo", {"13.75", 100.5}));  // a numeric text counts as its number
        r.settle();
        QCOMPARE(r.rec.heard, QStringList{"location 13.75 100.5 A-GPS"});
        QVERIFY(!r.page.hasCallback("orvixSetGeo"));
        QVERIFY(r.web.history().empty());
    }

    void positionPageAnswers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("heard");
        // A missing latitude counts as 0 and is still reported; only an answer that can't be read
        // as XML gives no report.
        QTest::newRow("no lat element") << QByteArray("<r><lon>100.5</lon></r>") << QStringList{"location 0 100.5 IP"};
        QTest::newRow("both") << QByteArray("<r><lat>-33.8688</lat><lon>151.2093</lon></r>")
                              << QStringList{"location -33.8688 151.2093 IP"};
        // Its own -1 is a real latitude: passed on, not asked again.
        QTest::newRow("latitude -1") << QByteArray("<r><lat>-1</lat><lon>-80.7</lon></r>") << QStringList{"location -1 -80.7 IP"};
        QTest::newRow("not xml") << QByteArray("<html><body>oops") << QStringList{};
        // The entity would expand to a good latitude of 1, but a document with a DTD is refused as
        // a whole.
        QTest::newRow("with a DTD") << QByteArray("<!DOCTYPE r [<!ENTITY x \"1\">]><r><lat>&x;</lat></r>") << QStringList{};
    }
    void positionPageAnswers() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, heard);
        Rig r;
        r.sensor.setAvailable(false);
        GeoServices geo(r.ctx(), &r.rec);
        geo.getUserLocation();
        QVERIFY(r.answer(kSite, body));
        QCOMPARE(r.rec.heard, heard);
        // The position page is the last resort: when its answer is unusable, no other source is
        // tried.
        QVERIFY(r.web.pending().empty());
    }

    void placeNamesInArrivalOrder() {
        Rig r;
        GeoServices geo(r.ctx(), &r.rec);
        // Four requests are out together. A later one does not replace an earlier one, and each is
        // answered by the latitude in its address, so the second can be answered first.
        geo.getLocationName(13.75, 100.5);
        geo.getLocationName(51.5, -0.12);
        geo.getLocationName(0, -160);
        geo.getLocationName(1, 1);
        QVERIFY(r.answer(kPlace + "/findNearbyPlaceName?lat=51.5",
                         "<geonames><geoname><name>London</name><countryName>United Kingdom</countryName></geoname></geonames>"));
        QVERIFY(r.answer(kPlace + "/findNearbyPlaceName?lat=13.75",
                         "<geonames><geoname><name>Bangkok</name><countryName>Thailand</countryName></geoname></geonames>"));
        QVERIFY(r.answer(kPlace + "/findNearbyPlaceName?lat=0", "<geonames/>"));
        // The bare base is enough here, as only the fourth request is left. A place without a
        // country gives an empty country, while an answer with no place at all gives two absent
        // values.
        QVERIFY(r.answer(kPlace, "<geonames><geoname><name>Nowhere</name></geoname></geonames>"));
        QCOMPARE(r.rec.heard, QStringList({"name London / United Kingdom", "name Bangkok / Thailand",
                                           "name (absent) / (absent)", "name Nowhere / "}));
    }

    void parseUTCDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("offset");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("utc");  // empty: invalid
        // UTC is the local time less the offset: 12:00 at 7 gives 05:00, and 12:00 at -3.5 gives
        // 15:30.
        QTest::newRow("east") << "2024-03-01 12:00" << "7" << false << "2024-03-01T05:00:00Z";
        QTest::newRow("half hour") << "2024-03-01 12:00" << "5.5" << false << "2024-03-01T06:30:00Z";
        QTest::newRow("west, half hour") << "2024-03-01 12:00" << "-3.5" << false << "2024-03-01T15:30:00Z";
        // The flag takes off one day: 1 March becomes 29 February, as 2024 is a leap year.
        QTest::newRow("one day back") << "2024-03-01 18:30" << "0" << true << "2024-02-29T18:30:00Z";
        // The text must have exactly the form date, hours and minutes. Anything more or less gives
        // an invalid date, not a partly read one.
        QTest::newRow("seconds") << "2024-03-01 12:00:05" << "0" << false << "";
        QTest::newRow("no time") << "2024-03-01" << "0" << false << "";
        QTest::newRow("impossible date") << "2024-02-30 12:00" << "0" << false << "";
        QTest::newRow("bad offset") << "2024-03-01 12:00" << "GMT+7" << false << "";
        QTest::newRow("empty") << "" << "7" << false << "";
    }
    void parseUTCDate() {
        QFETCH(QString, text);
        QFETCH(QString, offset);
        QFETCH(bool, back);
        QFETCH(QString, utc);
        QDateTime d = GeoTimeZone::parseUTCDate(text, offset, back);
        if (utc.isEmpty())
            QVERIFY(!d.isValid());
        else
            QCOMPARE(d.toUTC().toString(Qt::ISODate), utc);
    }

    // Sunrise 06:20 and sunset 18:30 of the same day, east and west of GMT.
    void dayAndNight_data() {
        QTest::addColumn<QString>("offset");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("night");
        // The offset shifts time, sunrise and sunset alike, so the outcome must be the same for
        // each. It does move them across midnight: at 7, sunrise 06:20 is 23:20 UTC of the day
        // before, and at -5, 21:00 is 02:00 UTC of the next day.
        for (const char* off : {"7", "-5", "5.5", "-3.5"}) {
            QTest::addRow("%s 05:00", off) << off << "2024-03-01 05:00" << true;
            // Day lies strictly between the two: the minutes of sunrise and sunset themselves
            // count as night, and 06:21 is the first minute of day.
            QTest::addRow("%s 06:20 sunrise", off) << off << "2024-03-01 06:20" << true;
            QTest::addRow("%s 06:21", off) << off << "2024-03-01 06:21" << false;
            QTest::addRow("%s 12:00", off) << off << "2024-03-01 12:00" << false;
            QTest::addRow("%s 18:30 sunset", off) << off << "2024-03-01 18:30" << true;
            QTest::addRow("%s 21:00", off) << off << "2024-03-01 21:00" << true;
        }
        // When the time can't be read, the report still comes, with the day icon.
        QTest::newRow("unreadable time") << "7" << "21h00" << false;
    }
    void dayAndNight() {
        QFETCH(QString, offset);
        QFETCH(QString, time);
        QFETCH(bool, night);
        Rig r;
        GeoServices geo(r.ctx(), &r.rec);
        geo.getLocalWeather(13.75, 100.5);
        QVERIFY(r.answer(kPlace + "/timezone", timezoneXml(offset, time)));
        QVERIFY(r.answer(kSite + "/proxy.php", weatherXml("/ig/images/weather/sunny.gif")));
        QCOMPARE(r.rec.heard, QStringList{QStringLiteral("weather 88 31 ") + kIcons +
                                          (night ? "/wxassets/sunny_n.png" : "/wxassets/sunny.png")});
    }

    void iconRenaming_data() {
        QTest::addColumn<QByteArray>("weather");
        QTest::addColumn<bool>("night");
        QTest::addColumn<QString>("icon");
        // The icon keeps only its file name: chance_of_rain.gif becomes chance_of_rain.png under
        // the icon base, with _n before the ending at night.
        const QString day = kIcons + "/wxassets/chance_of_rain.png", night = kIcons + "/wxassets/chance_of_rain_n.png";
        QTest::newRow("current, day") << weatherXml("/ig/images/weather/chance_of_rain.gif") << false << day;
        QTest::newRow("current, night") << weatherXml("/ig/images/weather/chance_of_rain.gif") << true << night;
        // The current icon is there but empty, and that is enough for the forecast's to be used.
        QTest::newRow("forecast, day") << weatherXml("", "/ig/images/weather/chance_of_rain.gif") << false << day;
        QTest::newRow("forecast, night") << weatherXml("", "/ig/images/weather/chance_of_rain.gif") << true << night;
        QTest::newRow("current wins") << weatherXml("/ig/images/weather/chance_of_rain.gif", "/ig/images/weather/fog.gif")
                                      << false << day;
        QTest::newRow("no icons") << weatherXml("") << false << "";
        // Even with no conditions at all one report is made, and at night an empty icon stays
        // empty instead of becoming a lone _n.png.
        QTest::newRow("no conditions") << QByteArray("<xml_api_reply><weather/></xml_api_reply>") << true << "";
    }
    void iconRenaming() {
        QFETCH(QByteArray, weather);
        QFETCH(bool, night);
        QFETCH(QString, icon);
        Rig r;
        GeoServices geo(r.ctx(), &r.rec);
        geo.getLocalWeather(1, 2);
        // With the default sunrise 06:20 and sunset 18:30, 23:00 is night and 09:00 is day.
        QVERIFY(r.answer(kPlace + "/timezone", timezoneXml("7", night ? "2024-03-01 23:00" : "2024-03-01 09:00")));
        QVERIFY(r.answer(kSite, weather));
        QCOMPARE(r.rec.heard.size(), 1);
        // Only the end is compared, as the temperatures are not the point here. The space before
        // the icon matters for the empty one: it makes sure nothing follows the last separator.
        QVERIFY2(r.rec.heard[0].endsWith(" " + icon), qPrintable(r.rec.heard[0]));
    }

    void weatherReportsAfterBothAnswersInEitherOrder() {
        for (bool timeZoneFirst : {true, false}) {
            Rig r;
            auto w = GeoRequest::start<GeoWeather>(r.ctx(), &r.rec, 1, 2);
            const QString first = timeZoneFirst ? kPlace : kSite, second = timeZoneFirst ? kSite : kPlace;
            auto body = [&](const QString& which) {
                return which == kPlace ? timezoneXml("0", "2024-03-01 22:00") : weatherXml("/ig/images/weather/rain.gif");
            };
            QVERIFY(r.answer(first, body(first)));
            // One of the two requests is still out, and the report waits until this count has run
            // down.
            QCOMPARE(w->countReqs(), 1u);
            QVERIFY(r.rec.heard.isEmpty());
            QVERIFY(r.answer(second, body(second)));
            // The _n shows that the time zone's answer was used in both orders, also when the
            // weather came first and its icon had to wait for it.
            QCOMPARE(r.rec.heard, QStringList{"weather 88 31 " + kIcons + "/wxassets/rain_n.png"});
            // The request releases itself once it has reported; nobody else has to.
            QVERIFY(w->released());
        }
    }

    void answersThatAreNotXmlEndSilently_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("weather") << kSite;
        QTest::newRow("time zone") << kPlace;
    }
    void answersThatAreNotXmlEndSilently() {
        QFETCH(QString, which);
        Rig r;
        GeoServices geo(r.ctx(), &r.rec);
        geo.getLocalWeather(1, 2);
        geo.getLocationName(1, 2);
        QVERIFY(r.answer(which == kSite ? kSite : kPlace + "/timezone", "not <xml"));
        const QString other = which == kSite ? kPlace + "/timezone" : kSite;
        // The result is not checked, because the failed first answer may already have ended this
        // request. A good second answer must not bring a half-filled report.
        r.answer(other, which == kSite ? timezoneXml("0", "2024-03-01 12:00") : weatherXml("/ig/images/weather/fog.gif"));
        QVERIFY(r.answer(kPlace + "/findNearbyPlaceName", "{\"json\": true}"));
        QCOMPARE(r.rec.heard, QStringList{});
    }

    void releasedRequestsReportNothing() {
        Rig r;
        auto name = GeoRequest::start<GetLocationName>(r.ctx(), &r.rec, 1, 2);
        auto weather = GeoRequest::start<GeoWeather>(r.ctx(), &r.rec, 1, 2);
        auto gps = GeoRequest::start<GetLocationGPS>(r.ctx(), &r.rec);
        auto ip = GeoRequest::start<GetLocationIPLookup>(r.ctx(), &r.rec);
        auto page = GeoRequest::start<GetLocationHTML>(r.ctx(plat::RuntimeKind::InPage), &r.rec);
        // Weather accounts for two of these, the place name and the address lookup for one each;
        // the sensor and the hosting page send no web request.
        QCOMPARE(r.web.pending().size(), 4u);
        // The handles have different types, so the list names the base class their pointers
        // convert to.
        for (GeoRequest* q : std::initializer_list<GeoRequest*>{name.get(), weather.get(), gps.get(), ip.get(), page.get()})
            q->release();
        QCOMPARE(r.web.pending().size(), 0u);  // all cancelled
        QCOMPARE(r.web.cancelledCount(), 4);
        QCOMPARE(r.sensor.watchCount(), 0);
        QVERIFY(!r.page.hasCallback("orvixSetGeo"));
        r.sensor.feed(5, 6);
        // Past the sensor's 5000 ms: a timeout that outlived the release would start a lookup now.
        r.sched.advance(6000);
        QCOMPARE(r.rec.heard, QStringList{});
        name->release();  // twice is harmless
    }

    void leavingGeoServicesReleasesItsRequests() {
        Rig r;
        {
            GeoServices geo(r.ctx(), &r.rec);
            geo.getUserLocation();
            geo.getLocalWeather(1, 2);
            geo.getLocationName(1, 2);
            // The report is on its way when geo goes out of scope, so it is delivered to a request
            // whose owner is gone and must be dropped there.
            r.sensor.feed(10, 20);  // posted, not yet delivered
        }
        r.settle();
        // Also runs past the sensor's time limit, so the pending count below would show a fallback
        // that had survived.
        r.sched.advance(6000);
        QCOMPARE(r.rec.heard, QStringList{});
        QCOMPARE(r.web.pending().size(), 0u);
        QCOMPARE(r.sensor.watchCount(), 0);
    }
};

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TestGeoServices)
#include "test_geoservices.moc"
