// The web services' answers, called directly (exact dates, no network), on
// the data the build made from the packages.
#include "webservices.h"

#include "loading.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>

#include <random>
#include <QXmlStreamReader>

using namespace websvc;

namespace {

// The text of the first element of that name, anywhere in the answer.
QString field(const QByteArray& xml, const QString& name) {
    auto doc = plat::parseXml(xml);
    // A marker that no expected value equals, so a broken document cannot be mistaken for a
    // missing or empty element.
    if (!doc) return QStringLiteral("<not xml>");
    // Depth first, parent before children, which gives the first match in document order. It is a
    // `std::function` because the lambda has to call itself by name. The pointer it returns points
    // into `doc`, so the text is copied before `doc` goes.
    std::function<const plat::XmlElement*(const plat::XmlElement&)> find = [&](const plat::XmlElement& e) -> const plat::XmlElement* {
        if (e.name == name) return &e;
        for (const auto& c : e.children)
            if (auto f = find(c)) return f;
        return nullptr;
    };
    auto f = find(*doc);
    // A missing element and an empty one both compare equal to `QString()`; the polar night test
    // accepts either.
    return f ? f->text : QString();
}


// A one-network city database in the MaxMind format (version 2, IPv4,
// 24-bit records): 81.0.0.0/8 lies at `lat`, `lon`.
QByteArray tinyCityDatabase(double lat, double lon) {
    // A control byte holds the type in its top three bits and the size in the low five: 0x40 is a
    // string, so "location" starts with 0x48. This short form ends at 28 bytes, and the longest
    // key used here has 27.
    auto str = [](const QByteArray& v) { return char(0x40 | v.size()) + v; };
    // 0x68 means a double of 8 bytes. Shifting from the top byte down writes it big-endian
    // whatever the byte order of the host.
    auto dbl = [](double v) {
        QByteArray out(1, char(0x68));
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 7; i >= 0; --i) out += char((bits >> (8 * i)) & 0xff);
        return out;
    };
    // 0xE1 opens a map with one pair and 0xE2 the inner map with two, so the counts must change if
    // a key is added or removed.
    const QByteArray data = QByteArray(1, char(0xE1)) + str("location") + char(0xE2) + str("latitude") + dbl(lat) +
                            str("longitude") + dbl(lon);
    // One tree node for each bit of the /8 prefix: 81 is 01010001 in binary, so a lookup takes
    // eight steps.
    const int nodes = 8, bitsOf81 = 81;
    QByteArray tree;
    // Appends one 24-bit record, high byte first. A node is two of these, 6 bytes, which makes the
    // whole tree 48 bytes.
    auto rec = [&](quint32 v) {
        tree += char((v >> 16) & 0xff);
        tree += char((v >> 8) & 0xff);
        tree += char(v & 0xff);
    };
    for (int i = 0; i < nodes; ++i) {
        // Bits are taken from the top, as a lookup does: node 0 tests the highest bit of the
        // address.
        const bool one = (bitsOf81 >> (7 - i)) & 1;
        // A record below the node count names the next node, one equal to it means "not found",
        // and one above it points to data at value − nodes − 16. The last node's 8 + 16 = 24
        // therefore gives offset 0, the start of `data`.
        const quint32 next = i + 1 < nodes ? quint32(i + 1) : quint32(nodes + 16);  // the last leads to the data
        // The left record is for a 0 bit and the right one for a 1 bit. The side that leaves the
        // prefix of 81 gets the node count, so other networks end as not found.
        rec(one ? quint32(nodes) : next);
        rec(one ? next : quint32(nodes));
    }
    // Readers find the metadata by this 14-byte marker. 0xE9 announces nine pairs and must match
    // the number of keys appended below.
    QByteArray meta = QByteArray("\xAB\xCD\xEFMaxMind.com", 14) + char(0xE9);
    meta += str("binary_format_major_version") + char(0xA1) + char(2);
    meta += str("binary_format_minor_version") + char(0xA0);
    // Types above 7 do not fit in the control byte: its type bits are 0 and the next byte holds
    // the type minus 7. Here 2 stands for type 9, a 64-bit number, one byte long, with value 1.
    // The empty `languages` array is written the same way, with 4 for type 11.
    meta += str("build_epoch") + char(0x01) + char(0x02) + char(1);
    meta += str("database_type") + str("Test-City");
    meta += str("description") + char(0xE0);
    meta += str("ip_version") + char(0xA1) + char(4);
    meta += str("languages") + char(0x00) + char(0x04);
    meta += str("node_count") + char(0xC1) + char(nodes);
    meta += str("record_size") + char(0xA1) + char(24);
    // The format wants 16 zero bytes between tree and data; they are the 16 in the last node's
    // record.
    return tree + QByteArray(16, '\0') + data + meta;
}

// Expects a full stamp with the date in front, not a bare time: the hour is at position 11 and the
// minute at 14, so a stamp for 04:43 gives 4 × 60 + 43 = 283.
int minutesOf(const QString& hhmm) { return hhmm.mid(11, 2).toInt() * 60 + hhmm.mid(14, 2).toInt(); }

}  // namespace

// The tests share one service, built and loaded once in `initTestCase()`, which Qt Test runs
// before the others. A test that needs another configuration makes its own.
class TestWebServices : public QObject {
    Q_OBJECT
    std::unique_ptr<WebServices> svc_;

private slots:
    void initTestCase() {
        Config c;
        c.dataDir = QStringLiteral(SERVER_DATA_DIR);
        // The proxy rows below are variations on this address. Nothing has to listen there,
        // because all of them must be refused.
        c.weatherFeed = QUrl(QStringLiteral("http://127.0.0.1:8642"));
        svc_ = std::make_unique<WebServices>(c);
        svc_->loadData();
        // If this fails, Qt Test skips the remaining tests, so a missing city list shows up as one
        // clear message and not as many wrong places.
        QVERIFY2(svc_->cities().size() > 20000, "the city table was not built (tools/setup fetches the list)");
    }

    void knownPlaces_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("offset");  // on 2025-01-15
        QTest::newRow("Bangkok") << "lat=13.7563&lng=100.5018" << "Bangkok" << "Thailand" << "Asia/Bangkok" << "7";
        QTest::newRow("Buenos Aires, west") << "lat=-34.6037&lng=-58.3816" << "Buenos Aires" << "Argentina"
                                            << "America/Argentina/Buenos_Aires" << "-3";
        QTest::newRow("New York, west") << "lat=40.7128&lng=-74.006" << "New York City" << "United States"
                                        << "America/New_York" << "-5";
        QTest::newRow("Mumbai, half hour") << "lat=19.076&lng=72.8777" << "Mumbai" << "India" << "Asia/Kolkata" << "5.5";
        // The query lies just east of the 180th meridian and the town just west of it. Comparing
        // plain longitudes would put them almost 360 degrees apart.
        QTest::newRow("across the antimeridian") << "lat=-17.7&lng=-179.9" << "Levuka" << "Fiji" << "Pacific/Fiji" << "12";
    }
    void knownPlaces() {
        QFETCH(QString, query);
        QFETCH(QString, name);
        QFETCH(QString, country);
        QFETCH(QString, zone);
        QFETCH(QString, offset);
        Reply p = svc_->placeName(query);
        QCOMPARE(p.status, 200);
        QCOMPARE(field(p.body, "name"), name);
        QCOMPARE(field(p.body, "countryName"), country);
        // The instant is fixed to keep offsets and dates exact. In January New York is at -5,
        // without summer time, and 06:00 GMT falls on the 15th in every row: 01:00 in New York,
        // 18:00 in Fiji.
        Reply t = svc_->timeZone(query, QDateTime(QDate(2025, 1, 15), QTime(6, 0), Qt::UTC));
        QCOMPARE(t.status, 200);
        QCOMPARE(field(t.body, "timezoneId"), zone);
        QCOMPARE(field(t.body, "gmtOffset"), offset);
        QCOMPARE(field(t.body, "time").left(10), QString("2025-01-15"));
    }

    // Published sunrise and sunset (local clock times) of three places.
    void sunriseAndSunset_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("sunrise");
        QTest::addColumn<QString>("sunset");
        QTest::newRow("London, midsummer") << "lat=51.5074&lng=-0.1278" << QDate(2024, 6, 21) << "04:43" << "21:21";
        QTest::newRow("Sydney, new year") << "lat=-33.8688&lng=151.2093" << QDate(2024, 1, 1) << "05:47" << "20:09";
        QTest::newRow("New York, midwinter") << "lat=40.7128&lng=-74.006" << QDate(2024, 12, 21) << "07:17" << "16:32";
    }
    void sunriseAndSunset() {
        QFETCH(QString, query);
        QFETCH(QDate, date);
        QFETCH(QString, sunrise);
        QFETCH(QString, sunset);
        // Local noon-ish, so the local date is `date` on either side of GMT.
        Reply t = svc_->timeZone(query, QDateTime(date, QTime(12, 0), Qt::UTC));
        const QString rise = field(t.body, "sunrise"), set = field(t.body, "sunset");
        // Sydney is the row closest to a change of date: 12:00 GMT is 23:00 there in January,
        // still the same day.
        QCOMPARE(rise.left(10), date.toString(Qt::ISODate));
        QCOMPARE(set.left(10), date.toString(Qt::ISODate));
        // The expected times are bare "hh:mm" strings, so they are split here and not by
        // `minutesOf()`: "04:43" becomes 283.
        const int want = sunrise.left(2).toInt() * 60 + sunrise.mid(3).toInt();
        const int wantSet = sunset.left(2).toInt() * 60 + sunset.mid(3).toInt();
        // Two minutes either way are accepted, so 04:41 to 04:45 passes for London.
        QVERIFY2(std::abs(minutesOf(rise) - want) <= 2, qPrintable(rise));
        QVERIFY2(std::abs(minutesOf(set) - wantSet) <= 2, qPrintable(set));
    }

    // The index finds what looking at every place finds, also near the
    // poles, mid-ocean and across the antimeridian.
    void nearestPlaceAgreesWithAFullScan() {
        const CityTable& t = svc_->cities();
        std::vector<Place> all;
        for (std::size_t i = 0; i < t.size(); ++i) all.push_back(t.placeAt(i));
        // A fixed seed repeats the same points on each run, so a failing position can be tried
        // again.
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> la(-90, 90), lo(-180, 180);
        // The hard spots are listed by hand: both poles, the antimeridian under both signs and
        // open ocean. With the 300 random ones that makes 306 positions.
        std::vector<std::pair<double, double>> where{{90, 0}, {-90, 0}, {0, 180}, {0, -180}, {-17.7, -179.99}, {-48.9, -123.4}};
        for (int i = 0; i < 300; ++i) where.push_back({la(rng), lo(rng)});
        for (const auto& [lat, lon] : where) {
            double best = 1e18;
            for (const Place& p : all) best = std::min(best, distanceKm(lat, lon, p.lat, p.lon));
            auto got = t.nearest(lat, lon);
            QVERIFY(got);
            // Distances are compared, not places, because two towns may be equally near and either
            // is then right. The 0.01 km leaves room for rounding.
            QVERIFY2(distanceKm(lat, lon, got->lat, got->lon) <= best + 0.01, qPrintable(QString("%1,%2").arg(lat).arg(lon)));
        }
    }

    void polarNightHasNoSunrise() {
        // At 78 degrees north the sun stays down all day in late December. The answer must still
        // be a normal one with the local time, just without a sunrise.
        Reply t = svc_->timeZone("lat=78.22&lng=15.65", QDateTime(QDate(2024, 12, 21), QTime(12, 0), Qt::UTC));
        QCOMPARE(t.status, 200);
        QCOMPARE(field(t.body, "sunrise"), QString());
        QVERIFY(!field(t.body, "time").isEmpty());
    }

    // Both position services must answer 400 to each row. Several hold a number that would be in
    // range if it were read, so the notation itself is what gets refused: 1e1 would be 10 and 0x10
    // would be 16.
    void badPositionQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("empty") << "";
        QTest::newRow("no lng") << "lat=1";
        QTest::newRow("letters") << "lat=abc&lng=1";
        QTest::newRow("exponent") << "lat=1e1&lng=1";
        QTest::newRow("nan") << "lat=nan&lng=0";
        QTest::newRow("inf") << "lat=inf&lng=0";
        QTest::newRow("hex") << "lat=0x10&lng=0";
        QTest::newRow("lat beyond the pole") << "lat=90.0001&lng=0";
        QTest::newRow("lng beyond") << "lat=0&lng=-180.5";
        // A repeated key is refused; neither the first nor the last value wins.
        QTest::newRow("two lats") << "lat=1&lat=2&lng=0";
        QTest::newRow("space") << "lat=%201&lng=0";
        // "%00" decodes to a zero character after the 1, which must not be taken as the end of the
        // number.
        QTest::newRow("nul") << "lat=1%00&lng=0";
        QTest::newRow("very long number") << "lat=1." + QString(200, '1') + "&lng=0";
        // Both coordinates are fine here; the 100000 letters in an unrelated key are the reason to
        // refuse.
        QTest::newRow("huge query") << "lat=1&lng=2&x=" + QString(100000, 'a');
    }
    void badPositionQueries() {
        QFETCH(QString, query);
        QCOMPARE(svc_->placeName(query).status, 400);
        QCOMPARE(svc_->timeZone(query, QDateTime::currentDateTimeUtc()).status, 400);
    }

    // Coordinates are whole millionths of a degree, so 13756331 is 13.756331 and a decimal point
    // is an error. The out-of-range row, 91000000, is latitude 91, beyond the pole.
    void weatherFeedQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("good") << "weather=,,,13756331,100501762" << 200;
        QTest::newRow("negative") << "weather=,,,-33868800,151209300" << 200;
        QTest::newRow("one coordinate") << "weather=,,,1" << 400;
        QTest::newRow("letters") << "weather=,,,a,b" << 400;
        QTest::newRow("decimals") << "weather=,,,13.75,100.5" << 400;
        QTest::newRow("out of range") << "weather=,,,91000000,0" << 400;
        QTest::newRow("too many") << "weather=,,,1,2,3" << 400;
        QTest::newRow("missing") << "" << 400;
        QTest::newRow("huge") << "weather=,,,1," + QString(5000, '1') << 400;
    }
    void weatherFeedQueries() {
        QFETCH(QString, query);
        QFETCH(int, status);
        Reply got;
        bool called = false;
        // The callback writes to locals of this slot, so it has to run before the slot returns;
        // `called` proves that it did.
        svc_->weatherFeed(query, [&](Reply r) {
            got = r;
            called = true;
        });
        QVERIFY(called);  // no upstream: answered at once
        QCOMPARE(got.status, status);
        if (status == 200) {
            // No upstream weather service: a feed answer with no conditions.
            QVERIFY(got.body.contains("<weather/>"));
            QVERIFY(!got.body.contains("current_conditions"));
        }
    }

    // Most rows change one part of the feed's address and keep the rest, so each shows that this
    // part is really compared.
    void proxyRefusesAllButTheFeed_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("another host") << "url=http://example.org/ig/api?weather=,,,1,2";
        QTest::newRow("another port") << "url=http://127.0.0.1:8643/ig/api?weather=,,,1,2";
        QTest::newRow("another scheme") << "url=https://127.0.0.1:8642/ig/api?weather=,,,1,2";
        QTest::newRow("another path") << "url=http://127.0.0.1:8642/ZunoLocation.php";
        // The path begins with the feed's own but leads to another page once ".." is resolved; the
        // next row hides the same climb behind percent-encoding.
        QTest::newRow("path climbing out") << "url=http://127.0.0.1:8642/ig/api/../ZunoLocation.php";
        QTest::newRow("encoded climb") << "url=http://127.0.0.1:8642/ig/api/%2e%2e/ZunoLocation.php";
        // Begins with the complete feed address as text, so a plain prefix comparison would let it
        // through. The lookalike host below does the same with host and port.
        QTest::newRow("prefix only") << "url=http://127.0.0.1:8642/ig/apix";
        QTest::newRow("user info") << "url=http://x@127.0.0.1:8642/ig/api";
        QTest::newRow("host lookalike") << "url=http://127.0.0.1:8642.example.org/ig/api";
        QTest::newRow("file") << "url=file:///etc/passwd";
        QTest::newRow("no url") << "weather=1";
        QTest::newRow("huge") << "url=http://127.0.0.1:8642/ig/api?" + QString(5000, 'a');
    }
    void proxyRefusesAllButTheFeed() {
        QFETCH(QString, query);
        Reply got;
        bool called = false;
        svc_->proxy(query, [&](Reply r) {
            got = r;
            called = true;
        });
        // No event loop runs between the call and this check, so the refusal has to be given
        // directly and cannot depend on a network answer.
        QVERIFY(called);
        QCOMPARE(got.status, 400);
    }

    // Each condition name needs a day icon and an "_n" night icon; a name added to the list
    // without both pictures fails here.
    void iconsForEveryCondition() {
        for (const QString& name : WebServices::conditionNames()) {
            for (const QString& file : {name + ".png", name + "_n.png"}) {
                Reply r = svc_->icon(file);
                QCOMPARE(r.status, 200);
                QVERIFY(r.body.startsWith("\x89PNG"));
            }
        }
        QCOMPARE(svc_->icon("../cities.bin").status, 404);
        QCOMPARE(svc_->icon("sunny.gif").status, 404);
    }

    // On a card the icons are 30 px: there a "mostly sunny" sky must still
    // show most of its sun, not a sliver beside a cloud that reads as the
    // moon.
    void mostlySunnyShowsItsSunAtCardSize() {
        // Scales the icon to card size first and counts afterwards, since smooth scaling blends
        // thin shapes into their surroundings and takes them out of the count.
        const auto sunAtCardSize = [&](const QString& file) {
            const QImage icon = QImage::fromData(svc_->icon(file).body, "PNG")
                                    .scaled(30, 30, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_ARGB32);
            int sun = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb c = icon.pixel(x, y);
                    // Adds 1 for a nearly opaque warm yellow pixel: strong red, little blue and
                    // green within 39 of 0xC1 (193), that is 154 to 232.
                    sun += qAlpha(c) > 200 && qRed(c) > 215 && std::abs(qGreen(c) - 0xC1) < 40 && qBlue(c) < 110;
                }
            return sun;
        };
        const int sunny = sunAtCardSize("sunny.png");
        // Needed for the comparison below: if the count found no sun even in the clear icon, half
        // of zero would be reached by any picture. The threshold is 80 of the 900 pixels.
        QVERIFY(sunny > 80);
        const int mostly = sunAtCardSize("mostly_sunny.png");
        // At least half of the clear icon's sun must remain: with 100 sun pixels there, 50 pass
        // and 49 fail.
        QVERIFY2(mostly * 2 >= sunny, qPrintable(QStringLiteral("%1 sun pixels of %2").arg(mostly).arg(sunny)));
        QCOMPARE(sunAtCardSize("mostly_sunny_n.png"), 0);
    }

    void positionPageFromACityDatabase() {
        QTemporaryDir dir;
        QFile db(dir.filePath("city.mmdb"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write(tinyCityDatabase(51.5142, -0.0931));
        // Closing writes out what QFile still buffers, so the service finds the complete database
        // when it loads.
        db.close();
        Config c;
        c.dataDir = QStringLiteral(SERVER_DATA_DIR);
        c.geoipDb = db.fileName();
        // A separate service, because the database path is part of the configuration; the shared
        // one goes on without a database.
        WebServices svc(c);
        svc.loadData();
        auto at = [&](const char* ip) {
            Reply r = svc.location(QHostAddress(QString::fromLatin1(ip)));
            return field(r.body, "lat") + "," + field(r.body, "lon");
        };
        QCOMPARE(at("81.2.69.142"), QString("51.5142,-0.0931"));
        // 82 is 01010010 and shares its first six bits with 81, so the lookup leaves the prefix at
        // the seventh node, whose right record says not found.
        QCOMPARE(at("82.2.69.142"), QString("13.7563,100.5018"));  // not in the database: the default
        QCOMPARE(at("127.0.0.1"), QString("13.7563,100.5018"));    // loopback: the default
    }

    void positionPageAndSignInPage() {
        Reply r = svc_->location(QHostAddress::LocalHost);
        QCOMPARE(field(r.body, "lat"), QString("13.7563"));
        QCOMPARE(field(r.body, "lon"), QString("100.5018"));
        QVERIFY(svc_->signInPage("oauth_token=a&oauth_verifier=b").body.contains("signed in"));
        QVERIFY(svc_->signInPage("denied=abc").body.contains("denied"));
        // The bare key must give the same page as the key with a value above.
        QVERIFY(svc_->signInPage("denied").body.contains("denied"));
    }
};

QTEST_GUILESS_MAIN(TestWebServices)
#include "test_webservices.moc"
