// The map screen with other members on the in-process network: the map
// view's options and controls, members turning into cards and markers and
// leaving again, the call states on the cards, which departures end a call,
// the gestures one at a time, markers asked for before the map is ready, and
// the clean-up.
#include "../peer_map/swarm.h"
#include "OrvixApp.h"
#include "callmanager.h"
#include "fakes/fake_map_view.h"
#include "fakes/fake_services.h"
#include "stage.h"
#include "videosession.h"

#include <QTest>

#include <cmath>

using namespace peermap;

namespace {

// The tests run the whole app on a fake map view and fake services, with a clock that moves only
// when a test advances it. MapRig owns the swarm, the host, the fakes and the app. Its start()
// launches the app and takes the map through its start notices, after which peer(), picture(),
// leave() and tapCall() play the other members and the user. Actions that cross the network or are
// posted take effect once swarm.advance() or deliverPosted() has run, so the helpers call these
// before a test looks at the result. What the app did is then read from its cards, its call
// manager and the fake map's markers and flights.
plat::HostSettings manual() {
    plat::HostSettings s;
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    s.manualClock = true;
    return s;
}

// The defaults change nothing: scale 1, no rotation, no offset. Begin and End events can therefore
// be made from kind and phase alone, and both axes get the same scale.
plat::GestureEvent gesture(plat::GestureKind k, plat::GesturePhase ph, double scale = 1, double rot = 0, QPointF off = {}) {
    plat::GestureEvent e;
    e.kind = k;
    e.phase = ph;
    e.scaleX = e.scaleY = scale;
    e.rotation = rot;
    e.offsetX = off.x();
    e.offsetY = off.y();
    return e;
}

}  // namespace

// Declaration order matters: the fakes and map views are built from `host`, so it comes before
// them, and members are destroyed in the reverse order.
struct MapRig {
    Swarm swarm;
    plat::Host host{manual()};
    testing::FakeServices fakes{host};
    testing::FakeMapViews maps{host};
    std::shared_ptr<OrvixApp> app;
    std::shared_ptr<testing::FakeMapView> map;

    // The network endpoint has to be in the host's services before start() launches the app. Stage
    // size and processor are also set here, ahead of anything that reads them.
    explicit MapRig(const QString& cpu = "x86") {
        // The trace is still recorded with echo off, and tests search it with contains().
        host.trace().setEcho(false);
        host.stage().setCpuArchitecture(cpu);
        host.stage().setInDesktopWindow(true);
        host.stage().setOutputSize({1024, 768});
        host.services().peerGroup =
            swarm.net->endpoint(host.scheduler(), host.scope(), [this](const QString& l) { host.trace().write(l); });
        swarm.follow(host.scheduler());
    }
    // Taking the app off the stage makes it unload its map, as removalCleansUpOnce() checks. Doing
    // this in the body means the host, the fakes and the map view still exist while it cleans up.
    ~MapRig() {
        host.stage().top()->removeChildren();
        app.reset();
    }
    // The app on the map screen; `ready` also lets the map view become ready.
    void start(bool withPosition = true, bool ready = true) {
        OrvixContext ctx;
        ctx.host = &host;
        ctx.web = fakes.web.get();
        ctx.webViews = fakes.webViews.get();
        ctx.localStore = fakes.localStore.get();
        ctx.encryptedStore = fakes.encryptedStore.get();
        ctx.lifecycle = fakes.lifecycle.get();
        ctx.mapViews = &maps;
        ctx.settings.set(appcfg::key::RendezvousHost, "rendezvous.local");
        ctx.settings.set(appcfg::key::RendezvousKey, kKey);
        // The app arrives through this callback, and the lines after deliverPosted() use it
        // without a null check.
        startOrvixApp(ctx, [this](std::shared_ptr<OrvixApp> a) { app = a; });
        host.scheduler().deliverPosted();
        // The app asks for its map view while starting, so the latest one made is its own.
        map = maps.last();
        if (withPosition) app->locationHandler(13.7, 100.4, "IP");
        app->ownUser()->username = "@me";
        app->connect();
        map->preinitialize();
        if (ready) map->ready();
        swarm.advance(2000);
    }
    // Tests keep the returned reference while adding more members, so the swarm must not move the
    // members it holds. The advance gives the newcomer time to join and be noticed by the app.
    Member& peer(const QString& name) {
        Member& m = swarm.add(name);
        swarm.advance(3000);
        return m;
    }
    // Null has two meanings: the id has no entry, or the entry is there but its card is gone. Use
    // cards().count() to tell them apart.
    P2PUserPtr card(const Member& m) const {
        auto it = app->cards().find(m.id());
        return it == app->cards().end() ? nullptr : it->second;
    }
    // Answers a picture request the app has already made, so the member's card must exist. QVERIFY
    // in a helper returns from the helper only: the test is marked as failed but runs on.
    void picture(const Member& m, bool ok = true) {
        const QString url = m.user->imageURL;
        if (ok) QVERIFY(fakes.webPictures->deliver(url, QImage(50, 50, QImage::Format_ARGB32)));
        else QVERIFY(fakes.webPictures->fail(url));
        host.scheduler().deliverPosted();
    }
    // The member object stays in the swarm after its session ends, so its id can still be looked
    // up.
    void leave(Member& m) {
        m.session->disconnect();
        swarm.advance(3000);
    }
    // One button both starts and ends a call, so a second tap on the same card hangs up.
    void tapCall(const P2PUserPtr& c) { c->phoneButton->dispatch(plat::PointerKind::Tap, plat::PointerEvent{}); }
    QString debug() const { return app->debug_txt->text(); }
};

// Each test, and each data row, builds its own MapRig, so cards, zoom and call state do not carry
// over.
class MapScreenTest : public QObject {
    Q_OBJECT

private slots:
    void optionsAndControls_data() {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<bool>("position");
        QTest::newRow("x86, position known") << "x86" << true;
        QTest::newRow("ARM, no position yet") << "ARM" << false;
    }
    // Processor and position change together between the two rows, and the expectations are
    // written in terms of these two values.
    void optionsAndControls() {
        QFETCH(QString, cpu);
        QFETCH(bool, position);
        MapRig r(cpu);
        r.start(position);
        QVERIFY(r.map->options);
        const plat::MapOptions& o = *r.map->options;
        QCOMPARE(o.zoom, 4.0);
        QCOMPARE(o.doubleTap, plat::DoubleTapAction::None);
        QCOMPARE(o.mode, plat::MapViewMode::Orthogonal);
        QCOMPARE(o.type, plat::MapType::Terrain);
        QCOMPARE(o.attitude.yaw, -30.0);
        QCOMPARE(o.attitude.pitch, 35.0);
        QCOMPARE(o.attitude.roll, 0.0);
        // A centre that is no number keeps the view's own.
        QCOMPARE(o.centre.has_value(), position);
        if (position) QCOMPARE(o.centre->lat, 13.7);
        // Dragging stays on except on ARM. The controls in the next loop are off in both rows.
        QCOMPARE(r.map->control(plat::MapControl::Dragging), cpu != "ARM");
        for (auto c : {plat::MapControl::WheelZoom, plat::MapControl::ContinuousZoom, plat::MapControl::Keyboard,
                       plat::MapControl::Crosshairs, plat::MapControl::DoubleClick})
            QVERIFY(!r.map->control(c));
        QVERIFY(!r.app->worldImage_mc->visible());
        // The debug panel goes on top when the map is ready; only the call
        // screen, made once the session is in the group, lies above it.
        auto callScreen = std::dynamic_pointer_cast<plat::DisplayObject>(r.app->callScreen());
        const int top = r.app->numChildren() - 1;
        if (callScreen) QCOMPARE(r.app->childAt(top), callScreen);
        QCOMPARE(r.app->childAt(callScreen ? top - 1 : top), std::static_pointer_cast<plat::DisplayObject>(r.app->debug()));
        QVERIFY(r.app->projection());
        // The projection centre does not follow the output size: the middle of 1024 by 768 would
        // be (512, 384).
        QCOMPARE(r.app->projection()->fieldOfView, 74.2652);
        QCOMPARE(r.app->projection()->centre, QPointF(400, 240));
        // Start notices are heard once: a second ready changes nothing.
        r.map->setControl(plat::MapControl::Keyboard, true);
        r.map->ready();
        QVERIFY(r.map->control(plat::MapControl::Keyboard));
        // Position known: the session connects and the call manager is made.
        QCOMPARE(r.app->sessionConnected(), position);
        QCOMPARE(r.app->calls() != nullptr, position);
    }

    // Follows two members from joining to leaving. Bob's picture arrives and Carol's fails, which
    // separates having a card from having a marker.
    void membersComeAndGoAsCards() {
        MapRig r;
        r.start();
        Member& bob = r.peer("bob");
        Member& carol = r.peer("carol");
        QCOMPARE(r.app->cards().size(), size_t(2));  // the own member makes none
        QVERIFY(r.host.trace().contains("User List Event: userAdded - " + bob.id()));
        auto b = r.card(bob);
        QVERIFY(b);
        QCOMPARE(b->data.username, QString("bob"));
        QCOMPARE(b->data.lat, bob.user->lat);
        QCOMPARE(b->data.imageURL, bob.user->imageURL);
        // The marker waits for the picture, so a card alone puts nothing on the map.
        QVERIFY(r.map->markers().empty());

        r.picture(bob);
        QCOMPARE(r.map->markers().size(), size_t(1));
        auto m = std::dynamic_pointer_cast<CustomMarker>(r.map->markers()[0]);
        QVERIFY(m);
        // Card and marker refer to each other: the marker shows the card as its icon, and the card
        // keeps its marker so that it can be taken off the map later.
        QCOMPARE(m->user, b);
        QCOMPARE(m->icon(), std::static_pointer_cast<plat::DisplayObject>(b));
        QCOMPARE(b->marker, r.map->markers()[0]);
        QVERIFY(!m->options().shadow && !m->options().scaleByDistance && m->options().clickable);
        QVERIFY(m->cached());
        QCOMPARE(m->position().lat, bob.user->lat);
        QVERIFY(r.host.trace().contains("createMarker: " + bob.id()));
        QCOMPARE(r.map->flights.size(), size_t(1));
        const auto f = r.map->flights[0];
        // The flight to a new marker keeps the zoom at 4 but turns the view from yaw -30 and pitch
        // 35 to 15 and 45.
        QCOMPARE(f.zoom, 4.0);
        QCOMPARE(f.attitude.yaw, 15.0);
        QCOMPARE(f.attitude.pitch, 45.0);
        QCOMPARE(f.seconds, 10.0);

        // Carol's picture fails: a card without a marker, no flight.
        r.picture(carol, false);
        QVERIFY(r.card(carol));
        QCOMPARE(r.map->markers().size(), size_t(1));
        QCOMPARE(r.map->flights.size(), size_t(1));

        r.leave(carol);
        // The entry stays in the map with a null card after the member leaves, so code that walks
        // cards() has to expect null.
        QCOMPARE(r.app->cards().count(carol.id()), size_t(1));
        QVERIFY(!r.card(carol));
        QCOMPARE(r.map->markers().size(), size_t(1));
        r.leave(bob);
        QVERIFY(!r.card(bob));
        QVERIFY(r.map->markers().empty());
        // The test's own pointer keeps the card alive after the app has dropped it, which is how
        // its cleared marker can still be seen.
        QVERIFY(!b->marker);
    }

    // No pictures are delivered, so there are no markers, and the flights seen here come from the
    // calls.
    void callStatesReachOnlyTheirCard() {
        MapRig r;
        r.start();
        Member& bob = r.peer("bob");
        Member& carol = r.peer("carol");
        auto b = r.card(bob), c = r.card(carol);
        r.tapCall(b);
        // The state is already DIALING when the tap returns, with no time advanced.
        QCOMPARE(r.app->calls()->currentState, CallManager::DIALING);
        QCOMPARE(b->callState_txt->text(), QString("END"));
        // The mask drops the alpha byte so that only the red, green and blue parts are compared.
        QCOMPARE(b->item_stroke->tint()->rgb() & 0xFFFFFF, QRgb(0xFF0000));
        QCOMPARE(c->callState_txt->text(), QString("CALL"));
        // Starting a call flies in to the closest zoom, 12, and ending it flies back out to 4.
        QCOMPARE(r.map->flights.back().zoom, 12.0);
        // Bob sees the call coming in (his screen is the call manager's only).
        r.tapCall(b);
        QCOMPARE(r.app->calls()->currentState, CallManager::NORMAL);
        QCOMPARE(b->callState_txt->text(), QString("CALL"));
        QCOMPARE(r.map->flights.back().zoom, 4.0);
    }

    // The call screen comes with the session: on top, its panel centred on
    // the stage and again after a resize, reading the members' cards, and
    // its end button going back to the call manager.
    void theCallScreenComesWithTheSession() {
        MapRig r;
        r.start();
        auto screen = std::dynamic_pointer_cast<VideoSession>(r.app->callScreen());
        QVERIFY(screen);
        QCOMPARE(r.app->childAt(r.app->numChildren() - 1), std::static_pointer_cast<plat::DisplayObject>(screen));
        // The panel's position is rounded to whole pixels, so the expected value is too. Width and
        // height are read from the panel at each call, so the check also holds when it is scaled
        // down.
        const auto centred = [&](QSizeF stage) {
            QCOMPARE(screen->videoGroup->x(), std::round((stage.width() - screen->videoGroup->width()) / 2));
            QCOMPARE(screen->videoGroup->y(), std::round((stage.height() - screen->videoGroup->height()) / 2));
            QCOMPARE(screen->backFillVideo->width(), stage.width());
            QCOMPARE(screen->backFillVideo->height(), stage.height());
        };
        centred({1024, 768});
        r.host.stage().setOutputSize({1280, 800});
        // The new size reaches the layout as a posted event, so checking before this line would
        // see the old positions.
        r.host.scheduler().deliverPosted();
        centred({1280, 800});
        QCOMPARE(screen->videoGroup->scaleX(), 1.0);

        // A window too narrow or too low for the panel shows all of it,
        // scaled down; a large one again at its own size.
        for (const QSizeF small : {QSizeF(640, 480), QSizeF(720, 300), QSizeF(320, 240)}) {
            r.host.stage().setOutputSize(small.toSize());
            r.host.scheduler().deliverPosted();
            centred(small);
            QVERIFY(screen->videoGroup->scaleX() < 1);
            // Equal scales keep the panel's proportions, so the tighter direction decides for
            // both.
            QCOMPARE(screen->videoGroup->scaleY(), screen->videoGroup->scaleX());
            const QRectF shown = screen->videoGroup->bounds(nullptr);
            QVERIFY2(QRectF(QPointF(0, 0), small).contains(shown),
                     qPrintable(QStringLiteral("%1 x %2: the panel lies at %3, %4 to %5, %6")
                                    .arg(small.width()).arg(small.height()).arg(shown.left()).arg(shown.top())
                                    .arg(shown.right()).arg(shown.bottom())));
        }
        r.host.stage().setOutputSize({1024, 768});
        r.host.scheduler().deliverPosted();
        centred({1024, 768});
        QCOMPARE(screen->videoGroup->scaleX(), 1.0);

        Member& bob = r.peer("bob");
        const auto card = screen->p2pUserCall(bob.id());
        QVERIFY(card);
        QCOMPARE(card->data.username, r.card(bob)->data.username);
        // An unknown id gives null, so callers have to test the result.
        QVERIFY(!screen->p2pUserCall(QStringLiteral("nobody")));
        r.tapCall(r.card(bob));
        QCOMPARE(r.app->calls()->currentState, CallManager::DIALING);
        // Ending through the screen has the same result as a second tap on the card: the manager
        // is back at NORMAL.
        screen->endCallListener(bob.id());
        QCOMPARE(r.app->calls()->currentState, CallManager::NORMAL);
    }

    // Three members are needed: Bob is in the call, Carol leaves during it, and Dave leaves after
    // it.
    void onlyTheCallsPeerLeavingEndsTheCall() {
        MapRig r;
        r.start();
        Member& bob = r.peer("bob");
        Member& carol = r.peer("carol");
        Member& dave = r.peer("dave");
        r.tapCall(r.card(bob));
        QCOMPARE(r.app->calls()->currentState, CallManager::DIALING);
        r.leave(carol);
        QCOMPARE(r.app->calls()->currentState, CallManager::DIALING);
        // The call has to keep its peer as well as its state when somebody else leaves.
        QCOMPARE(r.app->calls()->remotePeerID, bob.id());
        auto b = r.card(bob);
        r.leave(bob);
        QCOMPARE(r.app->calls()->currentState, CallManager::NORMAL);

        // No call running: another departure reports and flies nothing.
        QStringList heard;
        // Listening starts after Bob's call has ended, so the list holds nothing from that call
        // and must still be empty once Dave has gone.
        r.app->calls()->listenFor<StatusInfoEvent>(StatusInfoEvent::CALL_STATUS_INFO, r.host.scope(),
                                                   [&](const StatusInfoEvent& e) { heard << e.status; });
        // Earlier calls have already added flights, so the count is taken now and compared after
        // Dave leaves.
        const size_t flights = r.map->flights.size();
        r.leave(dave);
        QVERIFY(heard.isEmpty());
        QCOMPARE(r.map->flights.size(), flights);
    }

    // One zoom level takes about half a unit of summed change. Ten events of 1.05 add 10 x 0.05 =
    // 0.5 and zoom in, while nine add 0.45 and do not. Going out, ten of 0.95 are not enough and
    // eleven are, so the two directions differ at the limit. The zoom stays between 4 and 12
    // however much is added.
    void zoomSums_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("events");
        QTest::addColumn<double>("to");
        QTest::newRow("ten of 1.05 zoom in") << 4.0 << 1.05 << 10 << 5.0;
        QTest::newRow("nine of 1.05 do not") << 4.0 << 1.05 << 9 << 4.0;
        QTest::newRow("eleven of 0.95 zoom out") << 6.0 << 0.95 << 11 << 5.0;
        QTest::newRow("ten of 0.95 do not") << 6.0 << 0.95 << 10 << 6.0;
        QTest::newRow("nothing beyond 12") << 12.0 << 1.5 << 30 << 12.0;
        QTest::newRow("nothing below 4") << 4.0 << 0.5 << 30 << 4.0;
        QTest::newRow("a factor of 1 adds nothing") << 4.0 << 1.0 << 30 << 4.0;
    }
    void zoomSums() {
        QFETCH(double, from);
        QFETCH(double, factor);
        QFETCH(int, events);
        QFETCH(double, to);
        MapRig r;
        r.start();
        // The row's starting zoom is set after start(), which leaves the map at 4.
        r.map->setZoom(from);
        using K = plat::GestureKind;
        using P = plat::GesturePhase;
        // Split over two gestures: the sums carry over.
        const int first = events / 2;
        r.map->sendGesture(gesture(K::Zoom, P::Begin));
        for (int i = 0; i < first; ++i) r.map->sendGesture(gesture(K::Zoom, P::Update, factor));
        r.map->sendGesture(gesture(K::Zoom, P::End));
        r.map->sendGesture(gesture(K::Zoom, P::Begin));
        for (int i = first; i < events; ++i) r.map->sendGesture(gesture(K::Zoom, P::Update, factor));
        r.map->sendGesture(gesture(K::Zoom, P::End));
        QCOMPARE(r.map->zoom(), to);
    }

    void rotateAndPan() {
        MapRig r;
        r.start();
        using K = plat::GestureKind;
        using P = plat::GesturePhase;
        const double yaw = r.map->attitude().yaw;
        r.map->sendGesture(gesture(K::Rotate, P::Begin));
        r.map->sendGesture(gesture(K::Rotate, P::Update, 1, 2.5));
        // Yaw goes from -30 to -33: 2.5 is rounded up to 3 and subtracted. The next event's -2.5
        // is rounded up to -2, which brings yaw to -31. Halves go upwards in both directions,
        // unlike std::round, which would give -3.
        QCOMPARE(r.map->attitude().yaw, yaw - 3);
        r.map->sendGesture(gesture(K::Rotate, P::Update, 1, -2.5));
        QCOMPARE(r.map->attitude().yaw, yaw - 1);
        QCOMPARE(r.map->attitude().pitch, 35.0);
        r.map->sendGesture(gesture(K::Rotate, P::End));

        const QPointF centre = r.map->toView(r.map->centre());
        // The centre is expected to move by three times the finger's offset, against its
        // direction: 10 to the right shows what lay 30 to the left. This is worked out before the
        // gesture because the conversion depends on the current centre.
        const plat::LatLng expect = *r.map->toPosition(centre - QPointF(30, 0));
        r.map->sendGesture(gesture(K::Pan, P::Begin));
        r.map->sendGesture(gesture(K::Pan, P::Update, 1, 0, {10, 0}));
        QVERIFY(std::abs(r.map->centre().lat - expect.lat) < 1e-9);
        QVERIFY(std::abs(r.map->centre().lng - expect.lng) < 1e-9);
        // Moving left on the map means a smaller longitude, which guards against a change of sign
        // in both calculations.
        QVERIFY(expect.lng < 100.4);
        r.map->sendGesture(gesture(K::Pan, P::End));
    }

    // Whichever gesture begins first holds the lock until its own End. Events of another kind in
    // between are noted but change nothing.
    void oneGestureAtATime() {
        MapRig r;
        r.start();
        using K = plat::GestureKind;
        using P = plat::GesturePhase;
        // Clears what the start wrote, so the log can be compared as a whole below.
        r.app->debug_txt->setText({});
        const double yaw = r.map->attitude().yaw;
        r.map->sendGesture(gesture(K::Zoom, P::Begin));
        r.map->sendGesture(gesture(K::Zoom, P::Update, 1.05));
        r.map->sendGesture(gesture(K::Rotate, P::Begin));
        r.map->sendGesture(gesture(K::Rotate, P::Update, 1, 20));
        r.map->sendGesture(gesture(K::Zoom, P::Update, 1.05));
        // The count is 2 for the two zoom updates, so the rotate update between them was not
        // counted.
        QCOMPARE(r.app->debug_update->text(), QString("update: 2"));
        // This End comes from a gesture without the lock, so it must not free the one zoom holds.
        r.map->sendGesture(gesture(K::Rotate, P::End));
        r.map->sendGesture(gesture(K::Zoom, P::End));
        QCOMPARE(r.map->attitude().yaw, yaw);
        // Rotate has a request but no lock line, and the single unlock belongs to zoom.
        QCOMPARE(r.debug(), QString("\nzoom req\nzoom locked\nrotate req\nzoom unlocked"));
        QVERIFY(r.app->gestureHolder().isEmpty());
        // Free again: the next rotate takes the lock and counts afresh.
        r.map->sendGesture(gesture(K::Rotate, P::Begin));
        r.map->sendGesture(gesture(K::Rotate, P::Update, 1, 20));
        QCOMPARE(r.app->debug_update->text(), QString("update: 1"));
        QCOMPARE(r.map->attitude().yaw, yaw - 20);
    }

    void markersAskedForBeforeReadyWait() {
        MapRig r;
        // The second argument holds back the map's ready notice, while the session and the cards
        // work as usual.
        r.start(true, false);
        Member& bob = r.peer("bob");
        r.picture(bob);
        // The card already has its marker here although the map shows none, so a card's marker
        // does not prove that it is on the map.
        QVERIFY(r.card(bob)->marker);
        QVERIFY(r.map->markers().empty());
        QVERIFY(r.map->flights.empty());
        // Ready adds the waiting marker and makes the flight that was held back, once each.
        r.map->ready();
        QCOMPARE(r.map->markers().size(), size_t(1));
        QCOMPARE(r.map->flights.size(), size_t(1));
        QCOMPARE(r.map->flights[0].to.lat, bob.user->lat);
    }

    // Removing the app from the stage takes the map down for good but leaves the session running.
    void removalCleansUpOnce() {
        MapRig r;
        r.start();
        Member& bob = r.peer("bob");
        r.picture(bob);
        // Keeps the app alive across the removals in its own right.
        auto root = r.app;
        r.host.stage().top()->removeChild(root);
        QCOMPARE(r.map->unloads, 1);
        QVERIFY(r.map->markers().empty());
        QVERIFY(!r.map->parent());
        QVERIFY(!r.app->mapView());
        // The cards go along with the map, even though Bob is still in the group.
        QVERIFY(r.app->cards().empty());
        QVERIFY(r.app->session()->isConnected());
        // Going back on the stage makes no new map, so the second removal has nothing to unload
        // and the count stays at 1.
        r.host.stage().top()->addChild(root);
        r.host.stage().top()->removeChild(root);
        QCOMPARE(r.map->unloads, 1);
        // Members still come and go without a map.
        Member& carol = r.peer("carol");
        // Carol's picture is still requested and has to be accepted with no map to put a marker
        // on. Her arrival and departure then have to run through without a map view.
        r.picture(carol);
        r.leave(carol);
    }
};

// This main sets up a GUI application when Qt's GUI modules are linked, unlike the guiless
// variant.
QTEST_MAIN(MapScreenTest)
#include "test_mapscreen.moc"
