// The location services over real web requests against the local web
// services on 127.0.0.1, with an upstream forecast service played by the
// test: position, place name and weather, icon included. Bounded waits.
#include "GeoServices.h"

#include "device/network_web_client.h"
#include "device/position_sensor.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "owned_process.h"

using namespace peermap;

namespace {

struct Recorder : IGeoServices {
    QStringList heard;
    void locationHandler(double lat, double lon, const QString& source) override {
        heard << QStringLiteral("location %1 %2 %3").arg(coordinateText(lat), coordinateText(lon), source);
    }
    void locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) override {
        heard << QStringLiteral("name %1 / %2").arg(city.value_or("(absent)"), country.value_or("(absent)"));
    }
    void weatherHandler(const QString& f, const QString& c, const QString& icon) override {
        heard << QStringLiteral("weather %1 %2 %3").arg(f, c, icon);
    }
};

// With no sensor available, the position has to come from the web service; the first answer shows
// this by its source, IP.
class NoSensor : public plat::PositionSensor {
public:
    bool available() const override { return false; }
    plat::PositionWatchId watch(const plat::Scope&, Listener, plat::Ms) override { return 1; }
    void unwatch(plat::PositionWatchId) override {}
};

}  // namespace

class TestGeoServicesLive : public QObject {
    Q_OBJECT

private slots:
    void locatedNamedAndWeatheredOverLoopback() {
        QHttpServer upstream;
        upstream.route("/v1/forecast", [](const QHttpServerRequest&) {
            return QHttpServerResponse("application/json",
                                       R"({"current_weather":{"temperature":29.6,"weathercode":63},
                                           "daily":{"weathercode":[3],"temperature_2m_max":[32],"temperature_2m_min":[24]}})");
        });
        // Port 0 lets the system pick a free port. The listening has to come before the server
        // process starts, since the port goes into its arguments.
        const quint16 up = upstream.listen(QHostAddress::LocalHost, 0);
        QVERIFY(up);

        QTemporaryDir dir;
        QProcess server;
        testsupport::endsWithUs(server);
        server.start(QStringLiteral(SERVER_BIN), {"--port", "0", "--port-file", dir.filePath("port"), "--weather-upstream",
                                                 QStringLiteral("http://127.0.0.1:%1").arg(up)});
        QVERIFY(server.waitForStarted(5000));
        int port = 0;
        // At most 100 rounds of 50 ms, so 5 seconds. A file that isn't there yet, or is still
        // empty, leaves port at 0 and the loop goes on.
        for (int i = 0; i < 100 && !port; ++i) {
            QTest::qWait(50);
            QFile f(dir.filePath("port"));
            if (f.open(QIODevice::ReadOnly)) port = f.readAll().trimmed().toInt();
        }
        QVERIFY(port);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

        plat::Scheduler sched;
        plat::NetworkWebClient web(sched);
        NoSensor sensor;
        plat::NoPageBridge page;
        Recorder rec;
        GeoContext ctx;
        ctx.scheduler = &sched;
        ctx.scope = plat::Scope::open();
        ctx.web = &web;
        ctx.sensor = &sensor;
        ctx.page = &page;
        ctx.settings = {base, base, base, base, QStringLiteral("orvixSetGeo")};
        // Waits for n lines in total, not n more, for up to 200 rounds of 25 ms. qWait keeps the
        // event loop turning, which the upstream server in this same thread needs to answer; a
        // blocking wait would stall the forecast.
        auto waitFor = [&](int n) {
            for (int i = 0; i < 200 && rec.heard.size() < n; ++i) {
                QTest::qWait(25);
                sched.deliverPosted();
            }
            return rec.heard.size() >= n;
        };
        {
            GeoServices geo(ctx, &rec);
            geo.getUserLocation();
            QVERIFY(waitFor(1));
            QCOMPARE(rec.heard[0], QString("location 13.7563 100.5018 IP"));
            geo.getLocationName(13.7563, 100.5018);
            QVERIFY(waitFor(2));
            QCOMPARE(rec.heard[1], QString("name Bangkok / Thailand"));
            geo.getLocalWeather(13.7563, 100.5018);
            QVERIFY(waitFor(3));
        }
        const QStringList w = rec.heard[2].split(' ');
        // 29.6 * 9 / 5 + 32 is 85.28, so 85; working from the rounded 30 would give 86.
        QCOMPARE(w.mid(0, 3), QStringList({"weather", "85", "30"}));
        // Day or night by the clock in Bangkok now; either icon is served.
        QVERIFY2(w[3] == base + "/wxassets/rain.png" || w[3] == base + "/wxassets/rain_n.png", qPrintable(w[3]));
        QNetworkAccessManager net;
        QNetworkReply* icon = net.get(QNetworkRequest(QUrl(w[3])));
        // The spy can still catch the signal here, because the reply finishes only once the event
        // loop runs.
        QSignalSpy done(icon, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(icon->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The first four bytes of the PNG signature show that the body is a picture and not just a
        // page sent with status 200.
        QVERIFY(icon->readAll().startsWith("\x89PNG"));
        delete icon;

        server.terminate();
        QVERIFY(server.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestGeoServicesLive)
#include "test_geoservices_live.moc"
