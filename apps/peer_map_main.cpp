// The peer map app: a window showing its root object on a stage that follows
// the window, with the device services on Qt.
//   peer_map [--settings FILE] [--trace] [--size WIDTHxHEIGHT]
#include "OrvixApp.h"
#include "appsettings.h"
#include "device/services.h"
#include "dhtpeer.h"
#include "file_local_store.h"
#include "host.h"
#include "keychain_store.h"
#include "qt_position_sensor.h"
#include "stage_widget.h"
#include "webengine_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSysInfo>

#include <cstdio>

namespace {

// Until the map view is built, the map screen shows an empty area that
// sends its two start notices, in their order, right after it is made.
class PlainMapView final : public peermap::StartMapView {
public:
    explicit PlainMapView(plat::Scheduler& s) : sched_(s) {}
    void setSize(double w, double h) override { size_ = QSizeF(w, h); }
    void onPreinitialize(const plat::Scope& scope, std::function<void()> fn) override { sched_.post(scope, std::move(fn)); }
    void onReady(const plat::Scope& scope, std::function<void()> fn) override { sched_.post(scope, std::move(fn)); }
    QRectF localBounds() const override { return QRectF(QPointF(0, 0), size_); }

private:
    plat::Scheduler& sched_;
    QSizeF size_;
};

}  // namespace

int main(int argc, char** argv) {
    plat::prepareWebEngine();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("peer_map"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Other users on a map, by video call."));
    cli.addHelpOption();
    QCommandLineOption settingsOpt(QStringLiteral("settings"), QStringLiteral("Settings file to read (default: %1).")
                                                                   .arg(appcfg::settingsPath(appcfg::App::PeerMap)),
                                   QStringLiteral("file"));
    QCommandLineOption traceOpt(QStringLiteral("trace"), QStringLiteral("Write the debug trace to stderr."));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."), QStringLiteral("size"),
                               QStringLiteral("1024x768"));
    cli.addOptions({settingsOpt, traceOpt, sizeOpt});
    cli.process(qapp);

    plat::HostSettings hs;
    hs.scaleMode = plat::ScaleMode::NoScale;
    hs.align = plat::StageAlign::TopLeft;
    plat::Host host(hs);
    host.trace().setEcho(cli.isSet(traceOpt));
    const QString arch = QSysInfo::currentCpuArchitecture();
    host.stage().setCpuArchitecture(arch.startsWith(QLatin1String("arm")) ? QStringLiteral("ARM") : QStringLiteral("x86"));

    const QStringList wh = cli.value(sizeOpt).split(u'x');
    QSize size(1024, 768);
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());

    auto& services = host.services();
    plat::installQtDeviceServices(services, host.scheduler());
    services.peerGroup = plat::peer::dhtnet::DhtPeerService::forHost(host);
    services.position = std::make_shared<plat::QtPositionSensor>(host.scheduler());
    plat::WidgetRun run(host, size, QStringLiteral("Peer Map"));
    auto webViews = std::make_shared<plat::WebEngineViews>(host.scheduler(), host.stage(), &run.widget());
    services.webViews = webViews;
    auto localStore = std::make_shared<plat::FileLocalStore>(plat::FileLocalStore::defaultFolder(QStringLiteral("touchapps")));
    services.localStore = localStore;
    auto keyring = std::make_shared<plat::KeychainStore>(host.scheduler(), QStringLiteral("touchapps"));
    services.encryptedStore = keyring;

    peermap::OrvixContext ctx;
    ctx.host = &host;
    ctx.web = services.web.get();
    ctx.webViews = webViews.get();
    ctx.localStore = localStore.get();
    ctx.encryptedStore = keyring.get();
    ctx.lifecycle = services.lifecycle.get();
    ctx.sensor = services.position.get();
    ctx.page = services.pageBridge.get();
    ctx.settings = appcfg::AppSettings::load(appcfg::App::PeerMap, cli.value(settingsOpt));
    ctx.makeMapView = [&host](const QString&, const QString&) { return std::make_shared<PlainMapView>(host.scheduler()); };

    std::shared_ptr<peermap::OrvixApp> app;
    peermap::startOrvixApp(ctx, [&app](std::shared_ptr<peermap::OrvixApp> a) { app = std::move(a); });
    const int code = qapp.exec();
    // The root goes before the services it runs on.
    host.stage().top()->removeChildren();
    app.reset();
    return code;
}
