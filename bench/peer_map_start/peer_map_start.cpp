// The peer map's start: from the process start to the complete start screen
// (the place name and the sign-in button shown, painted once), the resident
// memory then, before any web view. Runs the app as peer_map does, against a
// local server process on loopback that it starts and stops.
//   bench_peer_map_start [runs]
#include "OrvixApp.h"
#include "map/terrain_views.h"
#include "device/services.h"
#include "file_local_store.h"
#include "host.h"
#include "keychain_store.h"
#include "stage_widget.h"
#include "../../tests/support/owned_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

namespace {

double residentMb() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);

    // The local services, as tools/run-peer-map starts them (not counted).
    QTemporaryDir dir;
    QProcess server;
    testsupport::endsWithUs(server);
    server.start(SERVER_BIN, {"--port", "0", "--port-file", dir.path() + "/port", "--data", SERVER_DATA_DIR});
    QElapsedTimer wait;
    wait.start();
    while (QFile(dir.path() + "/port").size() == 0 && wait.elapsed() < 10000) QThread::msleep(5);
    QFile pf(dir.path() + "/port");
    pf.open(QIODevice::ReadOnly);
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(pf.readAll().trimmed());
    const qint64 serverMs = sinceStart.elapsed();

    plat::HostSettings hs;
    hs.scaleMode = plat::ScaleMode::NoScale;
    hs.align = plat::StageAlign::TopLeft;
    plat::Host host(hs);
    host.trace().setEcho(false);
    plat::installQtDeviceServices(host.services(), host.scheduler());
    plat::showWidgetWindow(host, {1024, 768}, "bench");
    plat::FileLocalStore plain(dir.path() + "/stores");
    plat::KeychainStore keyring(host.scheduler(), "touchapps-bench");
    peermap::OrvixContext ctx;
    ctx.host = &host;
    ctx.web = host.services().web.get();
    ctx.localStore = &plain;
    ctx.encryptedStore = &keyring;
    ctx.lifecycle = host.services().lifecycle.get();
    ctx.report = [](const QString&) {};
    for (const char* k : {appcfg::key::SiteUrl, appcfg::key::PlaceServiceUrl, appcfg::key::TwitterBaseUrl}) ctx.settings.set(k, base);
    // The real map view is made at start, as in the app; it loads its base
    // only when the map screen shows it.
    plat::TerrainMapViews mapViews(host);
    ctx.mapViews = &mapViews;
    std::shared_ptr<peermap::OrvixApp> app;
    peermap::startOrvixApp(ctx, [&](std::shared_ptr<peermap::OrvixApp> a) { app = a; });

    wait.restart();
    while (!(app && app->location_statusText && !app->location_statusText->text().isEmpty() && app->loginButton->visible()) &&
           wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int painted = host.stage().framesPainted();
    while (host.stage().framesPainted() == painted && wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 total = sinceStart.elapsed();
    std::printf("start to complete start screen: %lld ms (of which %lld ms waiting for the local server to listen, "
                "so the app's own share is %lld ms)\n",
                total, serverMs, total - serverMs);
    std::printf("resident memory then: %.1f MB\n", residentMb());
    host.stage().top()->removeChildren();
    app.reset();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
