// The peer map app: a window showing its root object on a stage that follows
// the window, with the device services on Qt.
//   peer_map [--settings FILE] [--trace] [--size WIDTHxHEIGHT]
#include "OrvixApp.h"
#include "dhtpeer.h"
#ifdef PEER_MAP_MEDIA
#include "gst_media.h"
#endif
#include "qt_position_sensor.h"
#include "map/terrain_views.h"
#include "web_app_shell.h"

int main(int argc, char** argv) {
    apps::WebAppShell shell(argc, argv, QStringLiteral("peer_map"), QStringLiteral("Other users on a map, by video call."),
                            appcfg::App::PeerMap, QStringLiteral("Peer Map"));
    plat::Host& host = shell.host();
    auto& services = host.services();
    services.peerGroup = plat::peer::dhtnet::DhtPeerService::forHost(host);
    services.position = std::make_shared<plat::QtPositionSensor>(host.scheduler());
#ifdef PEER_MAP_MEDIA
    // Calls: the default camera and microphone of the device list, or, with
    // PEER_MAP_SYNTHETIC_DEVICES set and none there, a test pattern and tone.
    {
        using namespace plat::media;
        const DeviceChoice devices =
            qEnvironmentVariableIsSet("PEER_MAP_SYNTHETIC_DEVICES") ? DeviceChoice::DeviceOrSynthetic : DeviceChoice::Device;
        services.cameras = std::make_shared<GstCameras>(devices);
        services.microphones = std::make_shared<GstMicrophones>(devices);
        MediaOptions media;
        media.stunServers = shell.settings.value(appcfg::key::StunServers).split(QLatin1Char(','), Qt::SkipEmptyParts);
        media.turnServers = shell.settings.value(appcfg::key::TurnServers).split(QLatin1Char(','), Qt::SkipEmptyParts);
        services.media = std::make_shared<GstMediaStreams>(host, media);
    }
#endif

    peermap::OrvixContext ctx;
    ctx.host = &host;
    ctx.web = services.web.get();
    ctx.webViews = shell.webViews.get();
    ctx.localStore = shell.localStore.get();
    ctx.encryptedStore = shell.keyring.get();
    ctx.lifecycle = services.lifecycle.get();
    ctx.sensor = services.position.get();
    ctx.page = services.pageBridge.get();
    ctx.settings = shell.settings;
    plat::TerrainMapViews mapViews(host);
    ctx.mapViews = &mapViews;

    std::shared_ptr<peermap::OrvixApp> app;
    peermap::startOrvixApp(ctx, [&app](std::shared_ptr<peermap::OrvixApp> a) { app = std::move(a); });
    return shell.exec(app);
}
