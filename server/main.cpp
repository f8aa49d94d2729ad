// The local web services: build/bin/server [--port N] [options]. Prints the
// address it listens on; tools/server-start starts it for the apps and tests.
#include "appsettings.h"
#include "facebook_standin.h"
#include "signin_provider.h"
#include "webservices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHttpServer>
#include <QSaveFile>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("server"));
    QCommandLineParser p;
    p.addHelpOption();
    QCommandLineOption port({"p", "port"}, "Port on the loopback address (0: any free port).", "N", "8642");
    QCommandLineOption bind("bind", "Address to listen on.", "ADDR", "127.0.0.1");
    // The default lies beside the executable, not in the working directory; applicationDirPath()
    // needs the application object made above.
    QCommandLineOption data("data", "Folder with cities.bin and wxassets/.", "DIR",
                            QCoreApplication::applicationDirPath() + "/server-data");
    QCommandLineOption feed("feed", "The weather feed the proxy forwards to (default: this server).", "URL");
    QCommandLineOption upstream("weather-upstream", "Forecast service the feed reads (none: no weather).", "URL");
    QCommandLineOption geoip("geoip", "City database in the MaxMind format for the position page.", "FILE");
    QCommandLineOption position("default-position", "Position for callers the database does not know.", "LAT,LON",
                                "13.7563,100.5018");
    QCommandLineOption portFile("port-file", "Write the port here once listening.", "FILE");
    QCommandLineOption signIn("signin-keys",
                              "Serve the local Twitter sign-in for the consumer key and secret in FILE (two lines).",
                              "FILE");
    QCommandLineOption facebookApp("facebook-app-id", "Application id the local Facebook log-in takes.", "ID",
                                   QString::fromLatin1(appcfg::kLocalFacebookAppId));
    p.addOptions({port, bind, data, feed, upstream, geoip, position, portFile, signIn, facebookApp});
    // Ends the program itself on an unknown option or --help, so the code below sees only options
    // that parsed.
    p.process(app);

    websvc::Config cfg;
    cfg.dataDir = p.value(data);
    cfg.geoipDb = p.value(geoip);
    const QStringList pos = p.value(position).split(',');
    // Anything but two parts leaves both empty, so "13.7" or "1,2,3" takes the same way out as a
    // number that cannot be read.
    auto lat = pos.size() == 2 ? websvc::readCoordinate(pos[0].trimmed(), 90) : std::nullopt;
    auto lon = pos.size() == 2 ? websvc::readCoordinate(pos[1].trimmed(), 180) : std::nullopt;
    if (!lat || !lon) {
        std::fprintf(stderr, "server: --default-position needs LAT,LON\n");
        return 2;
    }
    cfg.defaultLat = *lat;
    cfg.defaultLon = *lon;
    if (p.isSet(upstream)) {
        cfg.weatherUpstream = QUrl(p.value(upstream), QUrl::StrictMode);
        if (!cfg.weatherUpstream.isValid() || (cfg.weatherUpstream.scheme() != "http" && cfg.weatherUpstream.scheme() != "https")) {
            std::fprintf(stderr, "server: --weather-upstream needs an http(s) address\n");
            return 2;
        }
    }
    bool portOk = false;
    const uint portNumber = p.value(port).toUInt(&portOk);
    QHostAddress address(p.value(bind));
    // The range is tested while the number is still wide: cut to 16 bits, 65536 would become 0 and
    // quietly mean any free port. A host name is refused too, since QHostAddress parses only
    // numeric addresses.
    if (!portOk || portNumber > 65535 || address.isNull()) {
        std::fprintf(stderr, "server: bad --port or --bind\n");
        return 2;
    }

    websvc::WebServices services(cfg);
    services.loadData();
    QHttpServer server;
    services.install(server);
    // Gives the real port, which differs from the wanted one when that is 0; a result of 0 means
    // failure. The routes added further down still come in time, as requests are handled only once
    // app.exec() runs the event loop.
    const quint16 actual = server.listen(address, quint16(portNumber));
    if (!actual) {
        std::fprintf(stderr, "server: cannot listen on %s:%u\n", qPrintable(address.toString()), portNumber);
        return 1;
    }
    // Brackets keep the colons of an IPv6 address apart from the one before the port: ::1 becomes
    // [::1].
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString() + "]" : address.toString();
    const QString self = QStringLiteral("http://%1:%2").arg(host).arg(actual);
    if (p.isSet(feed)) {
        QUrl f(p.value(feed), QUrl::StrictMode);
        // A relative address such as "feed/now" counts as valid for QUrl, hence the extra test for
        // a host.
        if (!f.isValid() || f.host().isEmpty()) {
            std::fprintf(stderr, "server: --feed needs an address\n");
            return 2;
        }
        services.setWeatherFeed(f);
    } else {
        // This has to wait until the server listens, because the system may have picked the port.
        services.setWeatherFeed(QUrl(self));
    }
    // The local sign-in: only for the consumer whose key and secret the
    // file holds (tools/run-peer-map makes one per machine).
    std::unique_ptr<websvc::SignInProvider> signInProvider;
    if (p.isSet(signIn)) {
        QFile keys(p.value(signIn));
        // A file that cannot be opened gives an empty list and ends in the same message as one
        // with too few lines. Trimming below removes a carriage return that the split leaves.
        const QStringList lines =
            keys.open(QIODevice::ReadOnly) ? QString::fromUtf8(keys.read(4096)).split('\n', Qt::SkipEmptyParts) : QStringList();
        if (lines.size() < 2 || lines[0].trimmed().isEmpty() || lines[1].trimmed().isEmpty()) {
            std::fprintf(stderr, "server: --signin-keys needs a file with the consumer key and secret\n");
            return 2;
        }
        signInProvider = std::make_unique<websvc::SignInProvider>(
            websvc::SignInProvider::Config{lines[0].trimmed(), lines[1].trimmed(), self, 300});
        signInProvider->install(server);
    }
    // The local Facebook log-in and the Graph resources the profile card reads.
    websvc::FacebookStandIn facebook({p.value(facebookApp), self});
    facebook.install(server);
    if (p.isSet(portFile)) {
        // QSaveFile writes a temporary file and renames it on commit, so a script waiting for the
        // port never reads half a number.
        QSaveFile f(p.value(portFile));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray::number(actual) + "\n");
            f.commit();
        }
    }
    std::printf("listening on %s\n", qPrintable(self));
    // Into a pipe or file stdout is buffered, and the line would otherwise sit there while the
    // event loop runs.
    std::fflush(stdout);
    return app.exec();
}
