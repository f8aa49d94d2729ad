// The web services behind the peer map's and profile card's settings, for
// running both apps on one machine: the position page, the weather proxy, the
// sign-in callback page, the weather icons, the place-name and time-zone
// service and the weather feed. Everything is answered from offline data;
// the only outside requests are the proxy's (to the configured feed alone)
// and the feed's (to the configured upstream weather service, when there is
// one).
#pragma once

#include "places.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QHttpServer;
class QNetworkAccessManager;

namespace websvc {

struct Config {
    QString dataDir;       // cities.bin and wxassets/
    QUrl weatherFeed;      // the only address the proxy forwards to
    QUrl weatherUpstream;  // Open-Meteo-style forecast service; empty: no weather
    QString geoipDb;       // a MaxMind-format city database; empty: none
    double defaultLat = 13.7563, defaultLon = 100.5018;
    qint64 proxyMaxBytes = 256 * 1024;
    int proxyTimeoutMs = 10000;
    int maxQueryLength = 2048;
};

struct Reply {
    int status = 200;
    QByteArray contentType = "application/xml; charset=utf-8";
    QByteArray body;
};

class WebServices : public QObject {
    Q_OBJECT
public:
    explicit WebServices(Config config, QObject* parent = nullptr);
    ~WebServices() override;

    // Loads the city table, the zones, the icons and the position database.
    // Missing data is logged; the services then answer with what they have.
    void loadData();
    void install(QHttpServer& server);

    const Config& config() const { return config_; }
    void setWeatherFeed(const QUrl& feed) { config_.weatherFeed = feed; }
    const CityTable& cities() const { return cities_; }

    // Each endpoint; `query` is the raw (still percent-encoded) query text.
    Reply location(const QHostAddress& caller) const;
    Reply placeName(const QString& query) const;
    Reply timeZone(const QString& query, const QDateTime& nowUtc) const;
    Reply signInPage(const QString& query) const;
    Reply icon(const QString& name) const;
    void proxy(const QString& query, std::function<void(Reply)> done);
    void weatherFeed(const QString& query, std::function<void(Reply)> done);

    // Condition name of a WMO weather code, as the feed's icon names use it.
    static QString conditionName(int wmoCode);
    static QStringList conditionNames();

private:
    Reply bad(const QString& where, const QString& why) const;
    void fetch(const QUrl& url, std::function<void(int status, QByteArray body, QByteArray type)> done);

    Config config_;
    CityTable cities_;
    ZoneTable zones_;
    QHash<QString, QByteArray> icons_;
    QNetworkAccessManager* net_ = nullptr;
    struct GeoIp;
    std::unique_ptr<GeoIp> geoip_;
};

// Strict reading of a coordinate text: a plain decimal (no exponent, no
// spaces, at most 32 characters) within [-limit, limit].
std::optional<double> readCoordinate(const QString& text, double limit);

}  // namespace websvc
