// A peer card as the user sees it: its colours and call button for each call
// state of its own member (and none for another's), its texts from the
// location services, its device icon, its picture and what a failed one
// leaves, and what its two taps ask of the map and the call manager.
#include "P2PUser.h"
#include "callmanager.h"
#include "fakes/fake_map_view.h"
#include "fakes/fake_services.h"
#include "host.h"

#include <QPainter>
#include <QTest>

using namespace peermap;

namespace {

// Default picture of every rig that names no other. It is a web address, so the card asks the
// picture service for it; the rows further down use addresses of other kinds that are not asked
// for.
const QString kPicture = "https://pictures.example/bob.png";

// With a manual clock, posted work waits until a test calls deliverPosted(), so each check sees a
// known moment and not a race.
plat::HostSettings manual() {
    plat::HostSettings s;
    s.manualClock = true;
    return s;
}

// Drops the alpha byte, so an opaque 0xFF00517C compares as 0x00517C. A tint that is not set gives
// 0xDEAD, which no check expects, so the comparison fails instead of reading an empty optional.
QRgb rgb(const std::optional<QColor>& c) { return c ? c->rgb() & 0xFFFFFF : 0xDEAD; }

}  // namespace

// The order of the members matters: the host comes first because the fakes, the map and the call
// manager are built from it, and the call manager outlives the card, which holds a plain pointer
// to it. Members go in reverse order, so references to the card kept in markerCalls are also gone
// before the manager is.
struct CardRig {
    plat::Host host{manual()};
    testing::FakeServices fakes{host};
    std::shared_ptr<testing::FakeMapView> map = std::make_shared<testing::FakeMapView>(host);
    CallManager calls{host};
    std::vector<P2PUserPtr> markerCalls;
    P2PUserPtr card;

    // Builds the card for member "b0b" at 13.75, 100.5 and starts it. Tests vary only the device
    // type and the picture, and can rely on this id and place in what they expect.
    explicit CardRig(const QString& deviceType = "x86", const QString& picture = kPicture) {
        // Turns off only the echo; the trace still records, and several tests search it.
        host.trace().setEcho(false);
        UserObject u;
        u.id = "b0b";
        u.username = "@bob";
        u.imageURL = picture;
        u.deviceType = deviceType;
        u.lat = 13.75;
        u.lng = 100.5;
        GeoContext geo;
        geo.scheduler = &host.scheduler();
        geo.scope = host.scope();
        geo.web = fakes.web.get();
        // Each service has its own port, so a requested address shows which setting it was built
        // from: place and time zone requests go to 8002, while the weather icon is expected from
        // 8004.
        geo.settings = {"http://127.0.0.1:8001", "http://127.0.0.1:8002", "http://127.0.0.1:8003", "http://127.0.0.1:8004",
                        "orvixSetGeo"};
        // The marker callback captures this rig and keeps each card it is handed, so a test can
        // check both how often a marker was asked for and for which card.
        card = std::make_shared<P2PUser>(host, geo, u, &calls, [this](const P2PUserPtr& c) { markerCalls.push_back(c); },
                                         map);
        card->start();
        // Runs what start() posted, so a test begins with the first requests already pending.
        host.scheduler().deliverPosted();
    }
    ~CardRig() { card.reset(); }
    // Hands the state straight to the card, past the call manager, whose own currentState
    // therefore doesn't follow it. The default id is the card's own member; another id plays
    // somebody else's call.
    void status(const QString& state, const QString& id = "b0b") {
        card->setBackgroundColor(StatusInfoEvent(StatusInfoEvent::CALL_STATUS_INFO, state, id));
    }
    void tap(const plat::ObjectPtr& o) { o->dispatch(plat::PointerKind::Tap, plat::PointerEvent{}); }
};

class P2PUserTest : public QObject {
    Q_OBJECT

private slots:
    void startsAtRestAndAsksForPlaceAndWeather() {
        CardRig r;
        QCOMPARE(rgb(r.card->item_fill->tint()), QRgb(0x00517C));
        QCOMPARE(rgb(r.card->item_stroke->tint()), QRgb(0xFFFFFF));
        QCOMPARE(r.card->phoneButton->currentFrame(), 1);
        // The name stays blank until the picture is in, though the user object has carried it from
        // the start.
        QCOMPARE(r.card->user_nameTxt->text(), QString());
        QVERIFY(!r.card->image && !r.card->marker);
        QCOMPARE(r.fakes.webPictures->pending(), QStringList{kPicture});
        const QStringList asked = r.fakes.web->pendingUrls();
        // The numbers must appear exactly as the rig's lat and lng. The list is searched and not
        // compared whole, so further requests may be pending too.
        QVERIFY(asked.contains("http://127.0.0.1:8002/findNearbyPlaceName?lat=13.75&lng=100.5"));
        QVERIFY(asked.contains("http://127.0.0.1:8002/timezone?lat=13.75&lng=100.5"));
    }

    void pictureInShowsNameAndAsksForTheMarker() {
        CardRig r;
        // Deliberately not square: halving 120 by 90 would give 60 by 45, so the 60 by 60 below
        // shows that width and height are each set to the frame's size.
        QImage face(120, 90, QImage::Format_ARGB32);
        face.fill(Qt::red);
        QVERIFY(r.fakes.webPictures->deliver(kPicture, face));
        r.host.scheduler().deliverPosted();
        QCOMPARE(r.card->user_nameTxt->text(), QString("@bob"));
        QVERIFY(r.card->image);
        QCOMPARE(r.card->image->width(), 60.0);
        QCOMPARE(r.card->image->height(), 60.0);
        QCOMPARE(r.card->image->parent(), r.card->avatar->childByName("holder").get());
        // One picture asks for one marker, and the callback gets the very card the rig holds, not
        // a copy.
        QCOMPARE(r.markerCalls.size(), size_t(1));
        QCOMPARE(r.markerCalls[0], r.card);
    }

    // In the last two rows the address is not one to fetch from the web, so nothing may be pending
    // at all. The outcome on the card is the same as for a failed download.
    void failedOrForeignPictureLeavesNoNameNoMarker_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("fails to load") << kPicture << true;
        QTest::newRow("a file of this machine") << "file:///etc/passwd" << false;
        QTest::newRow("a picture of the app's own tree") << "Orvix/world.png" << false;
    }
    void failedOrForeignPictureLeavesNoNameNoMarker() {
        QFETCH(QString, picture);
        QFETCH(bool, fetched);
        CardRig r("x86", picture);
        QCOMPARE(r.fakes.webPictures->pending().size(), fetched ? 1 : 0);
        if (fetched) r.fakes.webPictures->fail(picture);
        // Delivered in the unfetched rows as well, so that a picture loaded by some other route
        // would have its chance to show up before the checks.
        r.host.scheduler().deliverPosted();
        QCOMPARE(r.card->user_nameTxt->text(), QString());
        QVERIFY(!r.card->image);
        QVERIFY(r.markerCalls.empty());
        // It can still call.
        r.tap(r.card->phoneButton);
        QCOMPARE(r.calls.currentState, CallManager::DIALING);
    }

    void deviceIcon_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("frame");
        // An empty type falls back to the same frame as ARM; only x86 moves the icon to frame 2.
        QTest::newRow("none") << QString() << 1;
        QTest::newRow("ARM") << "ARM" << 1;
        QTest::newRow("x86") << "x86" << 2;
    }
    void deviceIcon() {
        QFETCH(QString, type);
        QFETCH(int, frame);
        CardRig r(type);
        QCOMPARE(r.card->deviceIcon->currentFrame(), frame);
    }

    void callStates_data() {
        QTest::addColumn<QString>("state");
        // The colours need the u suffix in the rows, because QTest checks that each value has
        // exactly its column's type.
        QTest::addColumn<uint>("fill");
        QTest::addColumn<uint>("stroke");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("zoom");
        QTest::newRow("normal") << "normal" << 0x00517Cu << 0xFFFFFFu << 1 << "CALL" << 4.0;
        QTest::newRow("dialing") << "dialing" << 0x00517Cu << 0xFF0000u << 3 << "END" << 12.0;
        QTest::newRow("incoming") << "incoming" << 0x00517Cu << 0x33CC00u << 2 << "ANSWER" << 12.0;
        QTest::newRow("active") << "active" << 0xFF0000u << 0xFF0000u << 3 << "END" << 12.0;
    }
    void callStates() {
        QFETCH(QString, state);
        QFETCH(uint, fill);
        QFETCH(uint, stroke);
        QFETCH(int, frame);
        QFETCH(QString, text);
        QFETCH(double, zoom);
        CardRig r;
        // From "incoming" (the other rows) or "active" (the "incoming" row)
        // so that every row changes something.
        r.status(state == "incoming" ? "active" : "incoming");
        // Forgets the flight started by the preparing state, so the count of one below belongs to
        // the tested state alone.
        r.map->flights.clear();
        r.status(state);
        QCOMPARE(rgb(r.card->item_fill->tint()), QRgb(fill));
        QCOMPARE(rgb(r.card->item_stroke->tint()), QRgb(stroke));
        QCOMPARE(r.card->phoneButton->currentFrame(), frame);
        QCOMPARE(r.card->callState_txt->text(), text);
        QCOMPARE(r.map->flights.size(), size_t(1));
        const auto& f = r.map->flights[0];
        QCOMPARE(f.to.lat, 13.75);
        QCOMPARE(f.to.lng, 100.5);
        // Going back to "normal" pulls the view out to zoom 4; the three call states go in to 12.
        // Place, attitude and the five seconds are the same for all four.
        QCOMPARE(f.zoom, zoom);
        QCOMPARE(f.attitude.yaw, 0.0);
        QCOMPARE(f.attitude.pitch, 45.0);
        QCOMPARE(f.attitude.roll, 0.0);
        QCOMPARE(f.seconds, 5.0);
        QVERIFY(r.host.trace().contains(state + " id: b0b"));
    }

    void otherMembersStatesAndUnknownStates() {
        CardRig r;
        // Leaves a red stroke and "END". If the other member's "normal" got through, they would
        // turn to white and "CALL", and either foreign state would add a flight.
        r.status("dialing");
        r.map->flights.clear();
        // Another member's state: nothing changes, nothing flies.
        r.status("active", "ca201");
        r.status("normal", "ca201");
        QCOMPARE(rgb(r.card->item_stroke->tint()), QRgb(0xFF0000));
        QCOMPARE(r.card->callState_txt->text(), QString("END"));
        QVERIFY(r.map->flights.empty());
        // A state outside the table keeps the look and flies close.
        r.status("ringing");
        // The look is still that of "dialing", with frame 3, but a flight to zoom 12 is made, so
        // an unknown state is treated as a call in progress as far as the map goes.
        QCOMPARE(rgb(r.card->item_stroke->tint()), QRgb(0xFF0000));
        QCOMPARE(r.card->phoneButton->currentFrame(), 3);
        QCOMPARE(r.map->flights.size(), size_t(1));
        QCOMPARE(r.map->flights[0].zoom, 12.0);
    }

    void callButtonStopsTheFlightFirstAndPictureCentres() {
        CardRig r;
        // A ten-second flight on a clock that nobody advances is still under way when the button
        // is tapped, so there is something to cancel.
        r.map->flyTo({10, 10}, 8, {}, 10);
        QVERIFY(r.map->flying());
        // Stays at -1 if the listener is not called, which tells "no event" apart from "event
        // before the cancel", which would read 0.
        int cancelsSeenByTheManager = -1;
        // Reads the map's cancel count at the moment the manager announces the new state. A count
        // taken after the tap could not show which of the two came first.
        r.calls.listenFor<StatusInfoEvent>(StatusInfoEvent::CALL_STATUS_INFO, r.host.scope(),
                                           [&](const StatusInfoEvent&) { cancelsSeenByTheManager = r.map->cancels; });
        r.tap(r.card->phoneButton);
        QCOMPARE(cancelsSeenByTheManager, 1);
        QCOMPARE(r.calls.currentState, CallManager::DIALING);
        QCOMPARE(r.calls.remotePeerID, QString("b0b"));

        // Taken after the call tap, so the comparison covers the avatar's tap alone: it moves the
        // centre to the member and keeps whatever zoom the user has.
        const double zoom = r.map->zoom();
        r.tap(r.card->avatar);
        QCOMPARE(r.map->centre().lat, 13.75);
        QCOMPARE(r.map->centre().lng, 100.5);
        QCOMPARE(r.map->zoom(), zoom);
    }

    void temperature_data() {
        QTest::addColumn<QString>("f");
        QTest::addColumn<QString>("c");
        QTest::addColumn<QString>("shown");
        // The sign is U+00BA, which looks like the degree sign U+00B0 but doesn't compare equal to
        // it. The number shown is the Celsius text as given.
        QTest::newRow("7") << "45" << "7" << QString::fromUtf8("7\u00BAC");
        QTest::newRow("0") << "32" << "0" << QString::fromUtf8("0\u00BAC");
        QTest::newRow("-3") << "27" << "-3" << QString::fromUtf8("-3\u00BAC");
        QTest::newRow("12") << "54" << "12" << QString::fromUtf8("12\u00BAC");
        // Both readings are needed: with either one blank the card shows nothing, even if the
        // Celsius value itself is there.
        QTest::newRow("no Fahrenheit") << "" << "12" << "";
        QTest::newRow("no Celsius") << "54" << "" << "";
    }
    void temperature() {
        QFETCH(QString, f);
        QFETCH(QString, c);
        QFETCH(QString, shown);
        CardRig r;
        r.card->weatherHandler(f, c, {});
        QCOMPARE(r.card->weather_txt->text(), shown);
        // Checks both ways: a shown temperature must be traced with the member's id, and a blank
        // one must leave no such line.
        QCOMPARE(r.host.trace().contains("weather: " + shown + " id: b0b"), !shown.isEmpty());
    }

    // However long the place's name, the temperature beside it is drawn as
    // if there were no place at all, and the place keeps its whole text.
    void aLongPlaceStaysClearOfTheTemperature_data() {
        QTest::addColumn<QString>("city");
        QTest::newRow("long") << "Phra Nakhon Si Ayutthaya";
        QTest::newRow("far too long") << "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch";
    }
    void aLongPlaceStaysClearOfTheTemperature() {
        QFETCH(QString, city);
        // Paints the card on black with its top left corner at 20, 10 and cuts out the part around
        // the temperature. Equal cuts mean that nothing of the place's name reaches it, without
        // measuring any text.
        const auto drawn = [](const P2PUser& card) {
            QImage img(260, 200, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            QPainter p(&img);
            p.translate(-card::kLeft + 20, -card::kTop + 10);
            plat::paintObject(p, card);
            p.end();
            // The temperature's box and a little room around it.
            return img.copy(QRect(int(-card::kLeft + 20 + P2PUser::kWeatherLeft) - 2, int(10 + 70) - 4, 62, 32));
        };
        // The two cards differ in the place's name alone, so any difference in the pixels comes
        // from it.
        CardRig bare, named;
        for (CardRig* r : {&bare, &named}) r->card->weatherHandler("10", "-12", {});
        named.card->locationNameHandler(city, QString("Somewhere"));
        // The text property keeps the full name; any shortening is a matter of drawing.
        QCOMPARE(named.card->location_txt->text(), city + ", Somewhere");
        QCOMPARE(drawn(*named.card), drawn(*bare.card));
    }

    void placeAndWeatherIcon() {
        CardRig r;
        // With neither city nor country the text is empty, not a lone ", ".
        r.card->locationNameHandler(std::nullopt, std::nullopt);
        QCOMPARE(r.card->location_txt->text(), QString());
        r.card->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        QCOMPARE(r.card->location_txt->text(), QString("Bangkok, Thailand"));

        const QString icon = "http://127.0.0.1:8004/ig/images/weather/sunny.png";
        r.card->weatherHandler("88", "31", icon);
        QVERIFY(r.fakes.webPictures->deliver(icon, QImage(40, 40, QImage::Format_ARGB32)));
        r.host.scheduler().deliverPosted();
        // The icon is looked up as the last child, so this also expects it to lie in front of the
        // rest of the card. The 40 by 40 picture is brought to 30 by 30.
        const auto top = r.card->childAt(r.card->numChildren() - 1);
        QCOMPARE(top->x(), 130.0);
        QCOMPARE(top->y(), -150.0);
        QCOMPARE(top->width(), 30.0);
        QCOMPARE(top->height(), 30.0);
    }
};

// Text and painting need a GUI application, which this macro creates. The test class is declared
// in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(P2PUserTest)
#include "test_p2puser.moc"
