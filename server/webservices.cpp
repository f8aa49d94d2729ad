/*
 * Answers a handful of HTTP GET routes, most of them from tables and icons held in memory.
 * loadData fills those tables and install binds each route to a method that takes the raw query
 * text and yields a Reply. The local endpoints return their Reply at once, while the proxy and the
 * weather feed go through fetch and hand theirs to a callback once the other server has answered.
 * Input is checked before it is used, and a refusal goes through bad, which logs the reason and
 * gives the client a fixed text. The XML answers are built by one helper, and the route layer
 * turns each Reply into a future for QHttpServer.
 */
#include "webservices.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include <cmath>
#include <cstdio>

#ifdef WITH_MAXMINDDB
#include <maxminddb.h>
#endif

namespace websvc {

namespace {

void logLine(const QString& line) { std::fprintf(stderr, "server: %s\n", line.toLocal8Bit().constData()); }

// Fixed notation with trailing zeros cut: 12.500000 becomes "12.5" and 7.000 becomes "7". The test
// for a point matters when decimals is 0, because "100" would otherwise lose its zeros. A tiny
// negative value such as -0.0000001 at six decimals prints as "-0.000000", shrinks to "-0" and is
// then returned as "0".
QString number(double v, int decimals) {
    QString s = QString::number(v, 'f', decimals);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// A code that Qt does not know comes back unchanged, so the caller still has something to print.
QString countryName(const QString& code) {
    QLocale::Territory t = QLocale::codeToTerritory(code);
    if (t == QLocale::AnyTerritory) return code;
    return QLocale::territoryToString(t);
}

// The body runs before this returns, so callers may capture their locals by reference. The writer
// appends straight to the byte array and escapes text and attribute values itself.
QByteArray xml(const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    body(w);
    w.writeEndDocument();
    return out;
}

// The value of one query item; several items of that name count as bad.
std::optional<QString> item(const QUrlQuery& q, const QString& name) {
    // A missing name gives an empty list and a repeated one gives two or more values; both fail
    // the size test, so the caller never has to choose between duplicates.
    QStringList all = q.allQueryItemValues(name, QUrl::FullyDecoded);
    if (all.size() != 1) return std::nullopt;
    return all.front();
}

// Keeps log lines short: a query of 100 characters is logged as its first 80 and "...".
QString shortQuery(const QString& q) { return q.size() > 80 ? q.left(80) + QStringLiteral("...") : q; }

}  // namespace

std::optional<double> readCoordinate(const QString& text, double limit) {
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    if (text.isEmpty() || text.size() > 32 || !re.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    double v = text.toDouble(&ok);
    // The limit itself is allowed, so 90 passes as a latitude and 90.01 does not.
    if (!ok || !std::isfinite(v) || std::abs(v) > limit) return std::nullopt;
    return v;
}

// Keeps the database handle out of the header, so users of the header need not know of
// libmaxminddb. Without that library the struct is empty, but it still exists so that geoip_ has a
// complete type to point to.
struct WebServices::GeoIp {
#ifdef WITH_MAXMINDDB
    MMDB_s db{};
    bool open = false;
    ~GeoIp() {
        // Closes only what was opened: the flag stays false when MMDB_open was never called or
        // failed.
        if (open) MMDB_close(&db);
    }
#endif
};

// Reads no data; until loadData has run, the icon table is empty and the position page gives the
// configured default. The network manager is a child of this object and is deleted with it.
WebServices::WebServices(Config config, QObject* parent)
    : QObject(parent), config_(std::move(config)), net_(new QNetworkAccessManager(this)), geoip_(std::make_unique<GeoIp>()) {
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Defined here and not in the header because unique_ptr needs the complete GeoIp to delete it.
WebServices::~WebServices() = default;

// No step stops the ones after it: each failure is logged and loading goes on, so one missing file
// costs only the answers that depend on it.
void WebServices::loadData() {
    const QString cityFile = config_.dataDir + QStringLiteral("/cities.bin");
    if (!cities_.load(cityFile)) logLine(QStringLiteral("no city table at %1: place names are not answered").arg(cityFile));
    if (!zones_.load()) logLine(QStringLiteral("no tzdata zone table: time zones fall back to the offset of longitude 0"));
    QDir icons(config_.dataDir + QStringLiteral("/wxassets"));
    for (const QString& f : icons.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        QFile file(icons.filePath(f));
        // Icons are kept whole in memory under their bare file name, such as "rain_n.png", which
        // is the key that icon looks up. A file of 1 MiB or more is left out without a log line.
        if (file.open(QIODevice::ReadOnly) && file.size() < 1024 * 1024) icons_.insert(f, file.readAll());
    }
    if (icons_.isEmpty()) logLine(QStringLiteral("no weather icons in %1").arg(icons.path()));
#ifdef WITH_MAXMINDDB
    if (!config_.geoipDb.isEmpty()) {
        int rc = MMDB_open(QFile::encodeName(config_.geoipDb).constData(), MMDB_MODE_MMAP, &geoip_->db);
        // The flag records whether the handle is usable; both location and the destructor go by
        // it.
        geoip_->open = rc == MMDB_SUCCESS;
        if (!geoip_->open) logLine(QStringLiteral("cannot open the position database: %1").arg(MMDB_strerror(rc)));
    }
#else
    if (!config_.geoipDb.isEmpty()) logLine(QStringLiteral("built without libmaxminddb: the position database is not read"));
#endif
}

// The reason, which may quote part of the query, goes to the log only. The client gets the same
// short body whatever was wrong.
Reply WebServices::bad(const QString& where, const QString& why) const {
    logLine(QStringLiteral("400 %1: %2").arg(where, why));
    Reply r;
    r.status = 400;
    r.contentType = "text/plain; charset=utf-8";
    r.body = "Bad Request\n";
    return r;
}

// ---- position page ------------------------------------------------------------

Reply WebServices::location(const QHostAddress& caller) const {
    // The configured position stands unless the lookup below succeeds in full, so this page has an
    // answer for every caller.
    double lat = config_.defaultLat, lon = config_.defaultLon;
#ifdef WITH_MAXMINDDB
    // A loopback address has no place in the world, so a caller on the same machine gets the
    // default position without a lookup.
    if (geoip_->open && !caller.isLoopback()) {
        int gaiError = 0, mmdbError = 0;
        QByteArray ip = caller.toString().toLatin1();
        MMDB_lookup_result_s res = MMDB_lookup_string(&geoip_->db, ip.constData(), &gaiError, &mmdbError);
        if (gaiError == 0 && mmdbError == MMDB_SUCCESS && res.found_entry) {
            MMDB_entry_data_s la{}, lo{};
            // Both values must be present and be doubles before either is assigned. Otherwise a
            // record with only a latitude would be paired with the default longitude and give a
            // place that belongs to neither.
            if (MMDB_get_value(&res.entry, &la, "location", "latitude", nullptr) == MMDB_SUCCESS && la.has_data &&
                la.type == MMDB_DATA_TYPE_DOUBLE &&
                MMDB_get_value(&res.entry, &lo, "location", "longitude", nullptr) == MMDB_SUCCESS && lo.has_data &&
                lo.type == MMDB_DATA_TYPE_DOUBLE) {
                lat = la.double_value;
                lon = lo.double_value;
            }
        }
    }
#else
    (void)caller;
#endif
    Reply r;
    r.body = xml([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("location"));
        w.writeTextElement(QStringLiteral("lat"), number(lat, 6));
        w.writeTextElement(QStringLiteral("lon"), number(lon, 6));
        w.writeEndElement();
    });
    return r;
}

// ---- place names and time zones --------------------------------------------------

namespace {
struct Position {
    double lat, lon;
};
// Sets why only when it returns nothing, so callers read it only in that case. Each name must
// occur exactly once, and the ranges are 90 degrees for lat and 180 for lng, limits included.
std::optional<Position> readPosition(const QString& query, QString& why) {
    QUrlQuery q(query);
    auto lat = item(q, QStringLiteral("lat"));
    auto lng = item(q, QStringLiteral("lng"));
    if (!lat || !lng) {
        why = QStringLiteral("needs one lat and one lng");
        return std::nullopt;
    }
    auto la = readCoordinate(*lat, 90), lo = readCoordinate(*lng, 180);
    if (!la || !lo) {
        why = QStringLiteral("lat or lng is not a coordinate");
        return std::nullopt;
    }
    return Position{*la, *lo};
}
}  // namespace

Reply WebServices::placeName(const QString& query) const {
    // The length is tested before any parsing, so the cost of an overlong query stays small.
    if (query.size() > config_.maxQueryLength) return bad(QStringLiteral("/findNearbyPlaceName"), QStringLiteral("query too long"));
    QString why;
    auto pos = readPosition(query, why);
    if (!pos) return bad(QStringLiteral("/findNearbyPlaceName"), why + QStringLiteral(" (") + shortQuery(query) + ")");
    auto place = cities_.nearest(pos->lat, pos->lon);
    Reply r;
    r.body = xml([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("geonames"));
        // When the table has no place to offer, the answer is still status 200 with an empty
        // geonames element; clients must look for the geoname child and not at the status.
        if (place) {
            w.writeStartElement(QStringLiteral("geoname"));
            w.writeTextElement(QStringLiteral("name"), place->name);
            w.writeTextElement(QStringLiteral("lat"), number(place->lat, 5));
            w.writeTextElement(QStringLiteral("lng"), number(place->lon, 5));
            w.writeTextElement(QStringLiteral("countryCode"), place->countryCode);
            w.writeTextElement(QStringLiteral("countryName"), countryName(place->countryCode));
            w.writeTextElement(QStringLiteral("population"), QString::number(place->population));
            w.writeTextElement(QStringLiteral("distance"), number(distanceKm(pos->lat, pos->lon, place->lat, place->lon), 3));
            w.writeEndElement();
        }
        w.writeEndElement();
    });
    return r;
}

Reply WebServices::timeZone(const QString& query, const QDateTime& nowUtc) const {
    if (query.size() > config_.maxQueryLength) return bad(QStringLiteral("/timezone"), QStringLiteral("query too long"));
    QString why;
    auto pos = readPosition(query, why);
    if (!pos) return bad(QStringLiteral("/timezone"), why + QStringLiteral(" (") + shortQuery(query) + ")");
    auto place = cities_.nearest(pos->lat, pos->lon);
    // Stays empty when no place is found. The zone lookup then has to work from the position
    // alone, and both country elements are written empty.
    const QString cc = place ? place->countryCode : QString();
    auto zone = zones_.zoneFor(pos->lat, pos->lon, cc);
    QTimeZone tz = zone ? QTimeZone(zone->id.toLatin1()) : QTimeZone();
    // Covers two cases: no zone was found, or the zone's id is unknown to Qt's own time-zone data.
    // The rest of the method can then rely on tz being valid.
    if (!tz.isValid()) tz = QTimeZone(QTimeZone::utc());
    const int offsetSec = tz.offsetFromUtc(nowUtc);
    const int standardSec = tz.standardTimeOffset(nowUtc);
    const QDateTime local = nowUtc.toTimeZone(tz);
    // The sun times are wanted for the date at the position, not the UTC date. At 20:00 UTC on 1
    // January a place at UTC+7 already has 03:00 on 2 January, so the 2nd is used.
    const QDate day = local.date();
    SunTimes sun = sunTimes(day.year(), day.month(), day.day(), pos->lat, pos->lon);
    // Turns minutes after 00:00 UTC of that date into local text. The value may lie outside 0 to
    // 1440, since addSecs moves the date along: -60 is 23:00 UTC the day before, which at UTC+7
    // reads 06:00 on the day itself. No value, as on a day without that sunrise or sunset, gives
    // an empty element.
    auto localText = [&](std::optional<double> utcMin) -> QString {
        if (!utcMin) return {};
        QDateTime t(day, QTime(0, 0), Qt::UTC);
        t = t.addSecs(qint64(std::llround(*utcMin * 60.0)));
        // the offset of that instant, which may differ from now's around a change
        return t.toTimeZone(tz).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    Reply r;
    r.body = xml([&](QXmlStreamWriter& w) {
        w.writeStartElement(QStringLiteral("geonames"));
        w.writeStartElement(QStringLiteral("timezone"));
        w.writeTextElement(QStringLiteral("countryCode"), cc);
        w.writeTextElement(QStringLiteral("countryName"), cc.isEmpty() ? QString() : countryName(cc));
        w.writeTextElement(QStringLiteral("lat"), number(pos->lat, 6));
        w.writeTextElement(QStringLiteral("lng"), number(pos->lon, 6));
        w.writeTextElement(QStringLiteral("timezoneId"), QString::fromLatin1(tz.id()));
        w.writeTextElement(QStringLiteral("dstOffset"), number(offsetSec / 3600.0, 2));
        w.writeTextElement(QStringLiteral("gmtOffset"), number(offsetSec / 3600.0, 2));
        // The offset without daylight saving. Hours are written as decimals, so 19800 seconds come
        // out as "5.5".
        w.writeTextElement(QStringLiteral("rawOffset"), number(standardSec / 3600.0, 2));
        w.writeTextElement(QStringLiteral("time"), local.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        w.writeTextElement(QStringLiteral("sunrise"), localText(sun.riseUtcMin));
        w.writeTextElement(QStringLiteral("sunset"), localText(sun.setUtcMin));
        w.writeEndElement();
        w.writeEndElement();
    });
    return r;
}

// ---- sign-in callback page and icons ------------------------------------------------

Reply WebServices::signInPage(const QString& query) const {
    QUrlQuery q(query);
    // Only the presence of the item counts, not its value. Nothing from the query is copied into
    // the page, so no HTML escaping is needed here.
    const bool denied = q.hasQueryItem(QStringLiteral("denied"));
    Reply r;
    r.contentType = "text/html; charset=utf-8";
    const char* message = denied ? "The sign-in was denied." : "You are signed in.";
    r.body = QByteArray("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign-in</title>"
                        "<style>body{font-family:sans-serif;background:#e8f6f8;color:#2a5d66;text-align:center;"
                        "padding-top:20%}</style></head><body><h1>") +
             message + "</h1><p>This window will close.</p></body></html>\n";
    return r;
}

Reply WebServices::icon(const QString& name) const {
    Reply r;
    // The name is only a key into the table filled at load time and never becomes a file path, so
    // a request cannot reach other files.
    auto it = icons_.constFind(name);
    if (it == icons_.constEnd()) {
        r.status = 404;
        r.contentType = "text/plain; charset=utf-8";
        r.body = "Not Found\n";
        return r;
    }
    r.contentType = "image/png";
    r.body = *it;
    return r;
}

// ---- outside requests ------------------------------------------------------------------

void WebServices::fetch(const QUrl& url, std::function<void(int, QByteArray, QByteArray)> done) {
    QNetworkRequest req(url);
    // A redirect is not followed. It arrives as an ordinary finished reply whose status is not 200
    // and so becomes a 502, which keeps the request on the address the caller chose.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setTransferTimeout(config_.proxyTimeoutMs);
    QNetworkReply* reply = net_->get(req);
    const qint64 cap = config_.proxyMaxBytes;
    // Shared by both handlers below, since each holds its own copy of finish. It must be on the
    // heap because the handlers outlive this call.
    auto finished = std::make_shared<bool>(false);
    auto finish = [reply, done, finished](int status, QByteArray body, QByteArray type) {
        if (*finished) return;
        *finished = true;
        // Deletion is put off to the event loop, so the handler that called finish may still use
        // reply afterwards, as the abort below does.
        reply->deleteLater();
        done(status, std::move(body), std::move(type));
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap, finish](qint64 received, qint64 total) {
        // Tests the announced size as well as the bytes so far, so a reply that declares too much
        // is dropped early. With no declared length total is -1 and only received counts. A body
        // of exactly cap bytes passes.
        if (received > cap || total > cap) {
            logLine(QStringLiteral("502 answer of %1 is over %2 bytes").arg(reply->url().host()).arg(cap));
            // Must come before abort, which emits finished right away: the flag is then already
            // set, and the second call to finish does nothing.
            finish(502, {}, {});
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, finish]() {
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A timeout or a failed connection has no HTTP status; the missing attribute reads as 0
        // and ends here too.
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            logLine(QStringLiteral("502 %1 answered %2 (%3)").arg(reply->url().host()).arg(status).arg(reply->errorString()));
            finish(502, {}, {});
            return;
        }
        finish(200, reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    });
}

void WebServices::proxy(const QString& query, std::function<void(Reply)> done) {
    if (query.size() > config_.maxQueryLength) return done(bad(QStringLiteral("/proxy.php"), QStringLiteral("query too long")));
    // The feed's address stands in the query unescaped, so everything after
    // "url=" is the address (a "&" in it belongs to the feed's own query).
    if (!query.startsWith(QLatin1String("url=")))
        return done(bad(QStringLiteral("/proxy.php"), QStringLiteral("needs url=")));
    // Undoes one level of percent-encoding over the whole address, so it works whether the client
    // escaped it or not. Strict mode makes a malformed result invalid, which the test below turns
    // down, where the tolerant mode would try to repair it.
    QUrl target(QUrl::fromPercentEncoding(query.mid(4).toUtf8()), QUrl::StrictMode);
    const QUrl& feed = config_.weatherFeed;
    const QString path = target.path(QUrl::FullyDecoded);
    const bool allowed = target.isValid() && feed.isValid() && !target.host().isEmpty() &&
                         target.scheme() == feed.scheme() && target.host() == feed.host() &&
                         target.port(target.scheme() == "https" ? 443 : 80) == feed.port(feed.scheme() == "https" ? 443 : 80) &&
                         target.userInfo().isEmpty() && !target.hasFragment() &&
                         (path == QLatin1String("/ig/api") || path.startsWith(QLatin1String("/ig/api/"))) &&
                         !path.contains(QLatin1String("/..")) && !path.contains(QLatin1String("/./")) && !path.contains(QLatin1String("//"));
    if (!allowed) return done(bad(QStringLiteral("/proxy.php"), QStringLiteral("not the weather feed: ") + shortQuery(query)));
    // The request is built anew: scheme, host and port come from the configuration, and only the
    // checked path and the query come from the caller. The path is handed over decoded and the
    // query encoded, as each setter expects here.
    QUrl forward;
    forward.setScheme(feed.scheme());
    forward.setHost(feed.host());
    forward.setPort(feed.port());
    forward.setPath(path);
    forward.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    fetch(forward, [done](int status, QByteArray body, QByteArray type) {
        Reply r;
        r.status = status;
        if (status == 200) {
            r.body = std::move(body);
            r.contentType = type.isEmpty() ? QByteArray("application/xml") : type;
        } else {
            r.contentType = "text/plain; charset=utf-8";
            r.body = "Bad Gateway\n";
        }
        done(std::move(r));
    });
}

// Must hold every name that conditionName can return, because the icon build draws one day and one
// night picture for each entry. A name added there but not here would have no icon.
QStringList WebServices::conditionNames() {
    return {QStringLiteral("sunny"), QStringLiteral("mostly_sunny"), QStringLiteral("partly_cloudy"),
            QStringLiteral("cloudy"), QStringLiteral("fog"), QStringLiteral("chance_of_rain"),
            QStringLiteral("rain"), QStringLiteral("sleet"), QStringLiteral("snow"),
            QStringLiteral("flurries"), QStringLiteral("thunderstorm")};
}

// The ranges do not overlap, so the order of the tests does not matter. A code outside them, such
// as 4 or the -1 used for a missing value, gives an empty string, which callers treat as no
// condition.
QString WebServices::conditionName(int c) {
    if (c == 0) return QStringLiteral("sunny");
    if (c == 1) return QStringLiteral("mostly_sunny");
    if (c == 2) return QStringLiteral("partly_cloudy");
    if (c == 3) return QStringLiteral("cloudy");
    if (c == 45 || c == 48) return QStringLiteral("fog");
    if (c >= 51 && c <= 57) return QStringLiteral("chance_of_rain");
    if (c == 66 || c == 67) return QStringLiteral("sleet");
    if ((c >= 61 && c <= 65) || (c >= 80 && c <= 82)) return QStringLiteral("rain");
    if (c >= 71 && c <= 77) return QStringLiteral("snow");
    if (c == 85 || c == 86) return QStringLiteral("flurries");
    if (c >= 95 && c <= 99) return QStringLiteral("thunderstorm");
    return {};
}

namespace {
// "partly_cloudy" becomes "Partly cloudy"; an empty name stays empty, and the test keeps t[0] from
// being reached then.
QString titleOf(const QString& condition) {
    QString t = condition;
    t.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!t.isEmpty()) t[0] = t[0].toUpper();
    return t;
}
// Takes the unrounded Celsius value so that rounding happens once: 21.5 is 70.7 and gives "71",
// while starting from the rounded 22 would give 71.6 and "72".
QString fahrenheit(double c) { return QString::number(std::lround(c * 9.0 / 5.0 + 32.0)); }
}  // namespace

void WebServices::weatherFeed(const QString& query, std::function<void(Reply)> done) {
    if (query.size() > config_.maxQueryLength) return done(bad(QStringLiteral("/ig/api"), QStringLiteral("query too long")));
    auto value = item(QUrlQuery(query), QStringLiteral("weather"));
    static const QRegularExpression micro(QStringLiteral(R"(^-?\d{1,9}$)"));
    QStringList parts = value ? value->split(QLatin1Char(',')) : QStringList();
    // Exactly five comma-separated fields are needed, and the first three are ignored. The size is
    // tested first, because parts is empty when the item is missing or repeated and the indexing
    // would then be out of range.
    if (parts.size() != 5 || !micro.match(parts[3]).hasMatch() || !micro.match(parts[4]).hasMatch())
        return done(bad(QStringLiteral("/ig/api"), QStringLiteral("needs weather=,,,LAT,LON in millionths: ") + shortQuery(query)));
    // ",,,13756300,100501800" gives 13.7563 and 100.5018. Nine digits can stand for up to
    // 999.999999 degrees, so the range still has to be tested.
    const double lat = parts[3].toLongLong() / 1e6, lon = parts[4].toLongLong() / 1e6;
    if (std::abs(lat) > 90 || std::abs(lon) > 180) return done(bad(QStringLiteral("/ig/api"), QStringLiteral("position out of range")));

    // Wraps the optional conditions in the feed's envelope. It captures nothing, so the fetch
    // callback below can keep a copy after this method has returned.
    auto answer = [](const std::function<void(QXmlStreamWriter&)>& conditions) {
        Reply r;
        r.body = xml([&](QXmlStreamWriter& w) {
            w.writeStartElement(QStringLiteral("xml_api_reply"));
            w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
            w.writeStartElement(QStringLiteral("weather"));
            if (conditions) conditions(w);
            w.writeEndElement();
            w.writeEndElement();
        });
        return r;
    };
    if (config_.weatherUpstream.isEmpty()) return done(answer(nullptr));  // no upstream: no weather

    QUrl url = config_.weatherUpstream;
    // Appended to the configured path, not put in its place, so an upstream under "/base" is asked
    // at "/base/v1/forecast".
    url.setPath(url.path() + QStringLiteral("/v1/forecast"));
    QUrlQuery uq;
    uq.addQueryItem(QStringLiteral("latitude"), number(lat, 6));
    uq.addQueryItem(QStringLiteral("longitude"), number(lon, 6));
    uq.addQueryItem(QStringLiteral("current_weather"), QStringLiteral("true"));
    uq.addQueryItem(QStringLiteral("daily"), QStringLiteral("weathercode,temperature_2m_max,temperature_2m_min"));
    uq.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("1"));
    uq.addQueryItem(QStringLiteral("timezone"), QStringLiteral("auto"));
    url.setQuery(uq);
    // Takes done and answer by value, since weatherFeed has returned by the time this runs.
    fetch(url, [done, answer](int status, QByteArray body, QByteArray) {
        QJsonParseError err{};
        QJsonObject root = QJsonDocument::fromJson(body, &err).object();
        QJsonObject cur = root.value(QStringLiteral("current_weather")).toObject();
        if (status != 200 || err.error != QJsonParseError::NoError || !cur.value(QStringLiteral("temperature")).isDouble()) {
            // Logs only the unreadable body; for any other failure fetch has already written a
            // line.
            if (status == 200) logLine(QStringLiteral("502 the upstream weather answer is unreadable"));
            Reply r;
            r.status = 502;
            r.contentType = "text/plain; charset=utf-8";
            r.body = "Bad Gateway\n";
            return done(std::move(r));
        }
        const double tc = cur.value(QStringLiteral("temperature")).toDouble();
        const QString cond = conditionName(cur.value(QStringLiteral("weathercode")).toInt(-1));
        QJsonObject daily = root.value(QStringLiteral("daily")).toObject();
        // The daily values are arrays with one entry per day, and a single day was asked for. A
        // missing or empty array gives an undefined value, which the callers below turn into a
        // default or test with isDouble.
        auto first = [&](const char* k) { return daily.value(QLatin1String(k)).toArray().at(0); };
        const QString dayCond = conditionName(first("weathercode").toInt(-1));
        auto iconPath = [](const QString& c) { return c.isEmpty() ? QString() : QStringLiteral("/ig/images/weather/") + c + QStringLiteral(".gif"); };
        // The references captured here stay valid because answer runs the lambda before it
        // returns.
        done(answer([&](QXmlStreamWriter& w) {
            auto data = [&](const char* name, const QString& v) {
                w.writeEmptyElement(QLatin1String(name));
                w.writeAttribute(QStringLiteral("data"), v);
            };
            w.writeStartElement(QStringLiteral("current_conditions"));
            data("condition", titleOf(cond));
            data("temp_f", fahrenheit(tc));
            data("temp_c", QString::number(std::lround(tc)));
            data("icon", iconPath(cond));
            w.writeEndElement();
            // Without a daily maximum the whole forecast element is left out, and the current
            // conditions are still sent.
            if (first("temperature_2m_max").isDouble()) {
                w.writeStartElement(QStringLiteral("forecast_conditions"));
                data("low", fahrenheit(first("temperature_2m_min").toDouble()));
                data("high", fahrenheit(first("temperature_2m_max").toDouble()));
                data("icon", iconPath(dayCond));
                data("condition", titleOf(dayCond));
                w.writeEndElement();
            }
        }));
    });
}

// ---- routes -------------------------------------------------------------------------

namespace {
QHttpServerResponse toResponse(const Reply& r) {
    QHttpServerResponse resp(r.contentType, r.body, QHttpServerResponse::StatusCode(r.status));
    return resp;
}
// Gives an answer that is already known the future type that the waiting routes also return. The
// promise is finished and destroyed before the server sees the future, so no continuation is
// attached to it yet.
QFuture<QHttpServerResponse> ready(const Reply& r) {
    QPromise<QHttpServerResponse> p;
    p.start();
    p.addResult(toResponse(r));
    p.finish();
    return p.future();
}
// Keeps the percent-encoding, because each endpoint does its own decoding. Decoding here as well
// would turn an escaped "&" into a separator.
QString rawQuery(const QHttpServerRequest& req) { return req.url().query(QUrl::FullyEncoded); }
}  // namespace

// The handlers capture this, so the object must outlive the server's use of its routes.
void WebServices::install(QHttpServer& server) {
    using Method = QHttpServerRequest::Method;
    server.route(QStringLiteral("/ZunoLocation.php"), Method::Get, [this](const QHttpServerRequest& req) {
        return ready(location(req.remoteAddress()));
    });
    server.route(QStringLiteral("/findNearbyPlaceName"), Method::Get, [this](const QHttpServerRequest& req) {
        return ready(placeName(rawQuery(req)));
    });
    server.route(QStringLiteral("/timezone"), Method::Get, [this](const QHttpServerRequest& req) {
        return ready(timeZone(rawQuery(req), QDateTime::currentDateTimeUtc()));
    });
    server.route(QStringLiteral("/orvix.html"), Method::Get, [this](const QHttpServerRequest& req) {
        return ready(signInPage(rawQuery(req)));
    });
    server.route(QStringLiteral("/wxassets/<arg>"), Method::Get, [this](const QString& name, const QHttpServerRequest&) {
        return ready(icon(name));
    });
    // The two that wait for another server answer later; the handler itself
    // returns at once, so a request to ourselves is served in the meantime.
    // (A QPromise would do, but Qt 6.4's runs the server's continuation a
    // second time when it is destroyed after finishing, which crashes.)
    auto later = [](auto start) {
        // The callback holds the shared pointer, which keeps the result alive after the handler
        // has returned. A refused query calls back inside start, and the future returned is then
        // already finished. The result may be reported only once, so proxy and weatherFeed must
        // call done once on every path.
        auto result = std::make_shared<QFutureInterface<QHttpServerResponse>>();
        result->reportStarted();
        QFuture<QHttpServerResponse> f = result->future();
        start([result](Reply r) {
            result->reportAndMoveResult(toResponse(r));
            result->reportFinished();
        });
        return f;
    };
    server.route(QStringLiteral("/proxy.php"), Method::Get, [this, later](const QHttpServerRequest& req) {
        const QString q = rawQuery(req);
        return later([this, q](std::function<void(Reply)> done) { proxy(q, std::move(done)); });
    });
    server.route(QStringLiteral("/ig/api"), Method::Get, [this, later](const QHttpServerRequest& req) {
        const QString q = rawQuery(req);
        return later([this, q](std::function<void(Reply)> done) { weatherFeed(q, std::move(done)); });
    });
}

}  // namespace websvc
