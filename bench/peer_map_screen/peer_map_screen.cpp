// The peer map's map screen as a user sees it, with three other members on
// the in-process network and the local web services behind the place names,
// the weather and the members' pictures: the frame time while the map flies
// to a card and at rest, and, with a folder as the first argument, pictures
// of the screen at 1024 x 768 and 1280 x 800 (zoom 4 after the cards came,
// and zoom 12 while calling one of them).
//
// With --cards N it measures instead the resident memory of the map screen
// once N members show as cards (1024 x 768; the members' own sessions run
// in the same process and are counted too), and ends.
#include "OrvixApp.h"
#include "callmanager.h"
#include "device/services.h"
#include "host.h"
#include "inprocess.h"
#include "map/terrain_views.h"
#include "p2psession.h"
#include "stage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "../proc_stats.h"

#include <algorithm>
#include <cstdio>

namespace {

const QString kRendezvous = QStringLiteral("rendezvous.local");
const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");

// Settings shared by the app's host and the host of each simulated member. With manualClock set,
// this program moves their schedulers itself through World::run, so a run takes the same simulated
// steps however fast the machine is.
plat::HostSettings manual() {
    plat::HostSettings s;
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    s.manualClock = true;
    return s;
}

// One simulated member. The session is built on a reference to the host, so the host sits behind a
// unique_ptr: its address stays the same when the Peer is moved into the vector. Members are
// destroyed in reverse order, so the session goes before the host it refers to.
struct Peer {
    std::unique_ptr<plat::Host> host;
    UserPtr user;
    std::unique_ptr<P2PSession> session;
};

// Every clock moves together, with the Qt events (web answers, decoded
// pictures, the map's base) taken in between.
struct World {
    // Declared ahead of net, which is built on this clock and so must be destroyed before it.
    plat::Scheduler netClock;
    std::unique_ptr<plat::peer::InProcessNetwork> net = std::make_unique<plat::peer::InProcessNetwork>(netClock);
    // Plain pointers, not owned. A host's scheduler has to be added here or its time stands still,
    // and run must not be called again once a listed host is gone.
    std::vector<plat::Scheduler*> clocks{&netClock};
    // Moves simulated time on by ms in whole steps, rounding up: run(200) makes five steps of 40,
    // while run(100) would make three and end at 120.
    void run(plat::Ms ms, plat::Ms step = 40) {
        for (plat::Ms done = 0; done < ms; done += step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Posted work is delivered on every clock before any of them moves, so what one host
            // handed to another in the last step is taken in before time goes on.
            for (auto* c : clocks) c->deliverPosted();
            for (auto* c : clocks) c->advance(step);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform when it is constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QString out = argc > 1 && QByteArray(argv[1]) != "--cards" ? QString::fromLocal8Bit(argv[1]) : QString();
    // Zero means the ordinary run with frame times. A count that is missing or not a number also
    // gives zero, and no pictures are then written because out stays empty.
    const int cardsOnly = argc > 2 && QByteArray(argv[1]) == "--cards" ? QByteArray(argv[2]).toInt() : 0;

    QTemporaryDir dir;
    QFile keys(dir.path() + "/keys");
    keys.open(QIODevice::WriteOnly);
    keys.write("benchconsumerkey000000\nbenchconsumersecret000000000000000000000000\n");
    keys.close();
    // The server is started on port 0, so the system picks a free port and runs side by side
    // cannot clash. The number comes back through the port file.
    QProcess server;
    server.start(SERVER_BIN, {"--port", "0", "--port-file", dir.path() + "/port", "--data", SERVER_DATA_DIR, "--signin-keys",
                              keys.fileName()});
    QElapsedTimer wait;
    // A file that does not exist yet has size 0 too, so one test covers both the missing and the
    // still empty port file. The wait ends after 10 s of real time at the latest.
    wait.start();
    while (QFile(dir.path() + "/port").size() == 0 && wait.elapsed() < 10000) QThread::msleep(5);
    QFile pf(dir.path() + "/port");
    pf.open(QIODevice::ReadOnly);
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(pf.readAll().trimmed());

    for (QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        if (cardsOnly && size.width() != 1024) break;
        // Declared before the host so that it outlives it: the host's peer group is an endpoint of
        // this world's network.
        World world;
        plat::Host host(manual());
        host.trace().setEcho(false);
        host.stage().setCpuArchitecture("x86");
        host.stage().setInDesktopWindow(true);
        host.stage().setOutputSize(size);
        plat::installQtDeviceServices(host.services(), host.scheduler());
        // Set after installQtDeviceServices, so that the in-process endpoint is the one that
        // stands.
        host.services().peerGroup = world.net->endpoint(host.scheduler(), host.scope(), [](const QString&) {});
        world.clocks.push_back(&host.scheduler());
        plat::TerrainMapViews maps(host);

        peermap::OrvixContext ctx;
        ctx.host = &host;
        ctx.web = host.services().web.get();
        ctx.mapViews = &maps;
        ctx.report = [](const QString&) {};
        for (const char* k : {appcfg::key::SiteUrl, appcfg::key::PlaceServiceUrl, appcfg::key::WeatherFeedUrl,
                              appcfg::key::WeatherIconUrl, appcfg::key::TwitterBaseUrl})
            ctx.settings.set(k, base);
        ctx.settings.set(appcfg::key::RendezvousHost, kRendezvous);
        ctx.settings.set(appcfg::key::RendezvousKey, kKey);
        std::shared_ptr<peermap::OrvixApp> app;
        // The app arrives through a callback, which has to have run by the end of the 200 ms
        // below, because app is used straight after.
        peermap::startOrvixApp(ctx, [&](std::shared_ptr<peermap::OrvixApp> a) { app = a; });
        world.run(200);
        app->locationHandler(13.75, 100.5, "IP");
        app->ownUser()->username = "@ploy_travels";
        app->connect();
        // The limit is in real time, since web answers and decoding do not follow the simulated
        // clocks. Each turn still moves those by one 40 ms step.
        wait.restart();
        while (!(app->mapView() && app->mapView()->isReady()) && wait.elapsed() < 20000) world.run(40);

        struct Who {
            const char* name;
            const char* picture;
            const char* device;
            double lat, lng;
        };
        if (cardsOnly) {
            world.run(2000);
            // Taken with the app and its map already up, so the difference to the later figure is
            // what the members, their cards and their sessions add.
            const long before = bench::residentKb();
            std::vector<Peer> peers;
            for (int i = 0; i < cardsOnly; ++i) {
                Peer p;
                p.host = std::make_unique<plat::Host>(manual());
                p.host->trace().setEcho(false);
                // Brings the new host's clock level with the app's. From then on World::run moves
                // both by the same steps.
                p.host->scheduler().advance(host.scheduler().now());
                p.host->services().peerGroup = world.net->endpoint(p.host->scheduler(), p.host->scope(), [](const QString&) {});
                world.clocks.push_back(&p.host->scheduler());
                p.user = std::make_shared<UserObject>();
                p.user->username = QStringLiteral("@member_%1").arg(i);
                // A picture of its own for each (one address each, so nothing is shared).
                p.user->imageURL = base + QStringLiteral("/signin/avatar/%1.png?member=%2").arg(1001 + i % 3).arg(i);
                p.user->deviceType = i % 2 ? "ARM" : "x86";
                // Spreads the members without random numbers: latitudes run from -40 to 59 and
                // longitudes from -150 to 149. Member 3 gets 111 % 100 - 40 = -29 and 219 - 150 =
                // 69. No position repeats within the first 300 members.
                p.user->lat = -40 + (i * 37) % 100;
                p.user->lng = -150 + (i * 73) % 300;
                p.session = std::make_unique<P2PSession>(*p.host, "rtmfp://" + kRendezvous + "/", kKey);
                p.session->connect(p.user);
                peers.push_back(std::move(p));
                world.run(400);
            }
            wait.restart();
            while (app->mapView()->markers().size() < peers.size() && wait.elapsed() < 60000) world.run(40);
            world.run(12000);
            std::printf("map screen, 1024x768: %zu cards, %zu markers; resident memory %.1f MB with them (%.1f MB before the "
                        "members came; the members' own sessions are in the same process)\n",
                        app->cards().size(), app->mapView()->markers().size(), bench::residentKb() / 1024.0, before / 1024.0);
            // The stage is emptied before the app is released, and the members go last. Their
            // schedulers are still listed in world.clocks, so the world must not run after this.
            host.stage().top()->removeChildren();
            app.reset();
            peers.clear();
            break;
        }
        const Who who[] = {{"@tom_on_a_bike", "1002", "x86", 21.03, 105.85},
                           {"@mariko_maps", "1003", "ARM", 1.35, 103.82},
                           {"@ploy_home", "1001", "x86", 16.84, 96.17}};
        std::vector<Peer> peers;
        for (const Who& w : who) {
            Peer p;
            p.host = std::make_unique<plat::Host>(manual());
            p.host->trace().setEcho(false);
            p.host->scheduler().advance(host.scheduler().now());
            p.host->services().peerGroup = world.net->endpoint(p.host->scheduler(), p.host->scope(), [](const QString&) {});
            world.clocks.push_back(&p.host->scheduler());
            p.user = std::make_shared<UserObject>();
            p.user->username = w.name;
            p.user->imageURL = base + "/signin/avatar/" + w.picture + ".png";
            p.user->deviceType = w.device;
            p.user->lat = w.lat;
            p.user->lng = w.lng;
            p.session = std::make_unique<P2PSession>(*p.host, "rtmfp://" + kRendezvous + "/", kKey);
            p.session->connect(p.user);
            peers.push_back(std::move(p));
            world.run(4000);  // joined, picture in, the map on its way
        }
        wait.restart();
        while (app->mapView()->markers().size() < peers.size() && wait.elapsed() < 20000) world.run(40);
        world.run(12000);  // the last flight ends
        std::printf("%dx%d: %zu cards, %zu markers\n", size.width(), size.height(), app->cards().size(),
                    app->mapView()->markers().size());

        QImage target(size, QImage::Format_ARGB32_Premultiplied);
        // Draws the whole stage into one image that is used again for each frame, so allocating it
        // is not part of the measured time.
        auto frame = [&] {
            QPainter p(&target);
            host.stage().render(p, size);
        };
        // Does nothing without a folder. File names carry the size and the label, as in
        // map-screen-1024x768-z4.png.
        auto save = [&](const char* what) {
            if (out.isEmpty()) return;
            frame();
            const QString name = QStringLiteral("%1/map-screen-%2x%3-%4.png").arg(out).arg(size.width()).arg(size.height()).arg(what);
            target.save(name);
            std::printf("wrote %s\n", qPrintable(name));
        };
        save("z4");

        // Calling the first member: its card turns, and the map flies close.
        auto first = app->cards().begin()->second;
        first->phoneButton->dispatch(plat::PointerKind::Tap, plat::PointerEvent{});
        // Only the drawing is timed. The simulated step before it, with its event handling, stays
        // outside the timer.
        std::vector<double> ms;
        for (int i = 0; i < 125; ++i) {  // 5 s of flight at the frame beat
            world.run(40);
            QElapsedTimer t;
            t.start();
            frame();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        // The 95th percentile below is read by index, which needs sorted values: 125 * 95 / 100
        // gives 118 in whole numbers, leaving six slower frames above it.
        std::sort(ms.begin(), ms.end());
        double sum = 0;
        for (double v : ms) sum += v;
        std::printf("%dx%d flying to a card: mean %.2f ms, p95 %.2f ms a frame\n", size.width(), size.height(),
                    sum / ms.size(), ms[ms.size() * 95 / 100]);
        world.run(1000);
        save("z12-calling");
        // The same button again, with 200 ms for its effects to play out while the app and the
        // members still exist.
        first->phoneButton->dispatch(plat::PointerKind::Tap, plat::PointerEvent{});
        world.run(200);

        host.stage().top()->removeChildren();
        app.reset();
        peers.clear();
    }
    // Asks the server to end and gives it 5 s. If it is still running then, the QProcess
    // destructor kills it, before the temporary folder declared ahead of it is removed.
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
