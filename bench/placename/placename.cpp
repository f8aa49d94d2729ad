// Place-name lookups of the local web services: the nearest-place search
// alone and the whole answer, over random positions (seeded), and the
// server's resident memory after answering over loopback.
#include "../proc_stats.h"
#include "webservices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>

// Times one set of positions at three depths. The place table is loaded once and searched
// directly. The same object then answers query strings without a network, and last a separate
// server process answers HTTP requests, its port being read from a file it is told to write. The
// vector of positions is shared by all three steps, so its order decides which positions the
// shorter steps see. An empty lookup or a server that doesn't come up ends the run with exit code
// 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    websvc::Config cfg;
    cfg.dataDir = QStringLiteral(SERVER_DATA_DIR);
    websvc::WebServices svc(cfg);
    QElapsedTimer load;
    load.start();
    svc.loadData();
    std::printf("data loaded in %.1f ms (%zu places)\n", load.nsecsElapsed() / 1e6, svc.cities().size());

    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> lat(-60, 75), lon(-180, 180), anyLat(-90, 90);
    const int n = 100000;
    std::vector<std::pair<double, double>> where(n);
    for (auto& p : where) p = {lat(rng), lon(rng)};
    // Overwrites the first 5000 of the 100000 entries. Later loops also start at index 0, so half
    // of the 10000 whole answers and all 500 HTTP requests use these wider latitudes.
    for (int i = 0; i < n / 20; ++i) where[std::size_t(i)] = {anyLat(rng), lon(rng)};  // polar and ocean ones too
    std::vector<double> us;
    us.reserve(n);
    for (const auto& [la, lo] : where) {
        QElapsedTimer t;
        t.start();
        auto p = svc.cities().nearest(la, lo);
        us.push_back(t.nsecsElapsed() / 1e3);
        if (!p) return 1;
    }
    // Sorting lets the percentiles be read by index: us[50000] is the median and us[99000] the
    // p99.
    std::sort(us.begin(), us.end());
    double sum = 0;
    for (double v : us) sum += v;
    std::printf("nearest place: mean %.1f us, median %.1f us, p99 %.1f us, max %.1f us over %d positions\n", sum / n,
                us[n / 2], us[n * 99 / 100], us.back(), n);

    QElapsedTimer whole;
    whole.start();
    for (int i = 0; i < 10000; ++i) {
        const auto& [la, lo] = where[std::size_t(i)];
        svc.placeName(QStringLiteral("lat=%1&lng=%2").arg(la).arg(lo));
    }
    std::printf("whole findNearbyPlaceName answer: mean %.1f us\n", whole.nsecsElapsed() / 1e3 / 10000);

    // The server process itself, on loopback.
    QTemporaryDir dir;
    QProcess server;
    server.start(QStringLiteral(SERVER_BIN), {"--port", "0", "--port-file", dir.filePath("port")});
    if (!server.waitForStarted(5000)) return 1;
    int port = 0;
    // Polls for at most 100 x 50 ms, about 5 s. A missing or empty file leaves port at 0, so the
    // loop tries again.
    for (int i = 0; i < 100 && port == 0; ++i) {
        QThread::msleep(50);
        QFile f(dir.filePath("port"));
        if (f.open(QIODevice::ReadOnly)) port = f.readAll().trimmed().toInt();
    }
    if (!port) return 1;
    const long idle = bench::residentKb(server.processId());
    QNetworkAccessManager net;
    for (int i = 0; i < 500; ++i) {
        const auto& [la, lo] = where[std::size_t(i)];
        QUrl u(QStringLiteral("http://127.0.0.1:%1/%2?lat=%3&lng=%4")
                   .arg(port)
                   .arg(i % 2 ? "timezone" : "findNearbyPlaceName")
                   .arg(la)
                   .arg(lo));
        QNetworkReply* r = net.get(QNetworkRequest(u));
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The check comes first because a reply that had already finished would not signal again,
        // and the loop would never quit.
        if (!r->isFinished()) loop.exec();
        r->deleteLater();
    }
    // The second reading must come before terminate(), since residentKb gives -1 once the process
    // is gone.
    std::printf("server resident memory: %ld KiB at start, %ld KiB after 500 answers\n", idle, bench::residentKb(server.processId()));
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
