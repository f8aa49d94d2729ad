// A seeded monkey for the peer map's group and calls: up to 50 members on
// the in-process network coming, leaving cleanly and vanishing, calls
// offered, answered, ended and crossed at random (also with members that
// vanish mid-call), messages lost and delayed, the network split and healed.
// One more member is the whole app on its map screen (the real map view,
// without a base map), driven through its stage as a user would: taps on
// cards, call buttons, the call screen's end button and the map, presses
// held across other events, and gestures of every kind, phase and overlap
// from touch (up to three fingers), a trackpad, the wheel and a right-button
// drag. After every step, for the app:
//  - every card, on the stage, in the card list or as a marker, belongs to a
//    member of its presence list, and nothing of a member that left 30 s
//    ago or earlier is left on the map;
//  - its call state is one of the four, its call screen and its streams
//    (at most one each way, with the member of the call) only while
//    "active", and the ring tone plays exactly while a call comes in;
//  - with no gesture under way, no gesture holds the map's lock.
// And for every other member still there:
//  - its call state is one of the four, its call screen runs only while it
//    is "active" (started once, with the member of its call), and the ring
//    tone plays exactly while a call comes in;
//  - every member it lists as present (the cards a map would show) is in
//    its presence list;
//  - nothing of a member that left 30 s ago or earlier is left (split or
//    lossy network or not).
//
// MONKEY_EVENTS sets the number of events (3000 by default), MONKEY_SEED the
// seed, MONKEY_TRACE=1 writes every step's name to stderr; a failure prints
// the seed and the event number, for a replay:
//   QTEST_FUNCTION_TIMEOUT=20000000 MONKEY_SEED=42 MONKEY_EVENTS=1000000 build/tests/peer_map_test_monkey
#include "OrvixApp.h"
#include "callmanager.h"
#include "fakes/fake_services.h"
#include "fakes/fake_sound_output.h"
#include "map/terrain_view.h"
#include "stage.h"
#include "swarm.h"
#include "videosession.h"

#include <QtTest>

#include <map>
#include <random>

namespace {

constexpr int kMaxMembers = 50;
constexpr plat::Ms kGoneWithin = 30000;

class Screen : public CallScreen {
public:
    void startLocalStream(const std::shared_ptr<plat::peer::Connection>&) override { ++local; }
    void startRemoteStream(const std::shared_ptr<plat::peer::Connection>&, const QString& id) override {
        ++remote;
        with = id;
    }
    void endSession() override {
        local = remote = 0;
        with.clear();
        ++ended;
    }
    int local = 0, remote = 0, ended = 0;
    QString with;
};

struct Phone {
    Member* m = nullptr;
    std::shared_ptr<testing::FakeSoundOutput> sound = std::make_shared<testing::FakeSoundOutput>();
    Screen screen;
    std::unique_ptr<CallManager> calls;
    QString lastState = CallManager::NORMAL;
};

// The app's real map view, without a base map or tiles: nothing to load.
class BareMapViews : public plat::MapViews {
public:
    explicit BareMapViews(plat::Host& host) : host_(host) {}
    plat::MapViewPtr create(const plat::MapViewConfig&) override {
        plat::TerrainViewSettings s;
        s.loadInBackground = false;
        return std::make_shared<plat::TerrainMapView>(host_, s);
    }

private:
    plat::Host& host_;
};

plat::HostSettings viewerSettings() {
    plat::HostSettings s;
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    s.manualClock = true;
    return s;
}

// The member that runs the app, and what its user's hands are doing.
struct Viewer {
    plat::Host host{viewerSettings()};
    testing::FakeServices fakes{host};
    BareMapViews maps{host};
    std::shared_ptr<peermap::OrvixApp> app;
    std::map<int, QPointF> fingers;  // on the screen now
    int nextFinger = 1;
    bool trackpad = false;  // a native gesture sequence under way
    bool rightDrag = false;
    bool mouseDown = false;
};

bool shown(const plat::DisplayObject* o) {
    for (; o; o = o->parent())
        if (!o->visible()) return false;
    return true;
}

void cardsOnStage(const plat::DisplayObject& o, std::vector<const peermap::P2PUser*>& out) {
    if (auto* card = dynamic_cast<const peermap::P2PUser*>(&o)) out.push_back(card);
    if (auto* c = dynamic_cast<const plat::Container*>(&o))
        for (const auto& child : c->children()) cardsOnStage(*child, out);
}

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

}  // namespace

class Monkey {
public:
    explicit Monkey(quint64 seed) : rng_(seed) { swarm_.net->setSeed(seed); }
    ~Monkey() {
        if (viewer_) viewer_->host.stage().top()->removeChildren();
        viewer_.reset();
        for (auto& [name, p] : phones_) p->calls.reset();
    }

    QString run(int events) {
        if (QString why = startViewer(); !why.isEmpty()) return why;
        for (int i = 0; i < 12; ++i) join();
        swarm_.advance(3000);
        for (int i = 0; i < events; ++i) {
            const QString did = pick(100) < 35 ? input() : step();
            if (trace_) std::fprintf(stderr, "%d %s\n", i, qPrintable(did));
            QString why = checkViewer();
            if (why.isEmpty()) why = check();
            if (!why.isEmpty()) return QStringLiteral("event %1 (%2): %3").arg(i).arg(did, why);
            ++counts_[did];
        }
        return {};
    }
    const std::map<QString, int>& counts() const { return counts_; }
    // Steps the app spent in each call state, and the most cards it showed.
    const std::map<QString, int>& appStates() const { return appStates_; }
    int mostCards() const { return mostCards_; }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    Phone* anyPhone() {
        if (phones_.empty()) return nullptr;
        auto it = phones_.begin();
        std::advance(it, pick(int(phones_.size())));
        return it->second.get();
    }

    void join() {
        const QString name = QStringLiteral("m%1").arg(next_++);
        auto p = std::make_unique<Phone>();
        Phone* raw = p.get();
        raw->m = &swarm_.add(name);
        raw->m->host->services().sound = raw->sound;
        raw->calls = std::make_unique<CallManager>(*raw->m->host);
        raw->calls->init(raw->m->session.get(), &raw->screen);
        phones_[name] = std::move(p);
    }

    // A member quits, or its process is killed (it vanishes without a word
    // and never comes back).
    void leave(Phone* p, bool vanish) {
        const QString name = p->m->name;
        Member* m = p->m;
        departed_[name] = swarm_.now();
        departedIds_[m->id()] = swarm_.now();
        if (vanish) swarm_.net->vanish(m->id());
        p->calls.reset();
        if (!vanish) m->session->disconnect();
        phones_.erase(name);
        // Its clock stops with it: a killed process runs no timers (and
        // doesn't try to reconnect); the others' clocks move on.
        auto it = std::find_if(swarm_.members.begin(), swarm_.members.end(),
                               [m](const std::unique_ptr<Member>& x) { return x.get() == m; });
        graveyard_.push_back(std::move(*it));
        swarm_.members.erase(it);
    }

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    QString startViewer() {
        viewer_ = std::make_unique<Viewer>();
        Viewer& v = *viewer_;
        v.host.trace().setEcho(false);
        v.host.stage().setCpuArchitecture(QStringLiteral("x86"));
        v.host.stage().setInDesktopWindow(true);
        v.host.stage().setOutputSize({1024, 768});
        v.host.services().peerGroup = swarm_.net->endpoint(v.host.scheduler(), v.host.scope(), [](const QString&) {});
        swarm_.follow(v.host.scheduler());
        peermap::OrvixContext ctx;
        ctx.host = &v.host;
        ctx.web = v.fakes.web.get();
        ctx.webViews = v.fakes.webViews.get();
        ctx.localStore = v.fakes.localStore.get();
        ctx.encryptedStore = v.fakes.encryptedStore.get();
        ctx.lifecycle = v.fakes.lifecycle.get();
        ctx.mapViews = &v.maps;
        ctx.settings.set(appcfg::key::RendezvousHost, QStringLiteral("rendezvous.local"));
        ctx.settings.set(appcfg::key::RendezvousKey, kKey);
        peermap::startOrvixApp(ctx, [&v](std::shared_ptr<peermap::OrvixApp> a) { v.app = std::move(a); });
        v.host.scheduler().deliverPosted();
        if (!v.app) return QStringLiteral("the app did not start");
        v.app->locationHandler(13.7, 100.4, QStringLiteral("IP"));
        v.app->ownUser()->username = QStringLiteral("viewer");
        v.app->connect();
        swarm_.advance(2000);
        if (!v.app->mapView() || !v.app->mapView()->isReady()) return QStringLiteral("the app's map is not ready");
        return {};
    }

    QPointF anywhere() { return {uniform(-20, 1044), uniform(-20, 788)}; }
    QPointF inside(const plat::DisplayObject& o) {
        const QRectF r = o.bounds(nullptr);
        if (r.isEmpty()) return anywhere();
        return {uniform(r.left(), r.right()), uniform(r.top(), r.bottom())};
    }
    // A card the user can see, or none.
    const peermap::P2PUser* someCard() {
        std::vector<const peermap::P2PUser*> cards;
        cardsOnStage(*viewer_->host.stage().top(), cards);
        std::erase_if(cards, [](const peermap::P2PUser* c) { return !shown(c); });
        return cards.empty() ? nullptr : cards[std::size_t(pick(int(cards.size())))];
    }
    void tap(QPointF at) {
        plat::Stage& stage = viewer_->host.stage();
        stage.press(at);
        if (pick(4) == 0) stage.move(at + QPointF(uniform(-3, 3), uniform(-3, 3)));
        stage.release(at);
        viewer_->mouseDown = false;
    }
    void touch(int id, QPointF at, plat::TouchPoint::State state) {
        viewer_->host.stage().touch({plat::TouchPoint{id, at, state}});
    }

    // One thing the app's user does on its stage.
    QString input() {
        Viewer& v = *viewer_;
        plat::Stage& stage = v.host.stage();
        plat::GestureRecognizer& pad = stage.gestureInput();
        const int kind = pick(100);
        if (kind < 12) {
            const peermap::P2PUser* card = someCard();
            if (!card) return QStringLiteral("idle");
            tap(inside(*card));
            return QStringLiteral("tap on a card");
        }
        if (kind < 24) {
            const peermap::P2PUser* card = someCard();
            if (!card) return QStringLiteral("idle");
            tap(inside(*card->phoneButton));
            return QStringLiteral("tap on a call button");
        }
        if (kind < 28) {
            auto screen = std::dynamic_pointer_cast<VideoSession>(v.app->callScreen());
            if (!screen || !shown(screen.get())) return QStringLiteral("idle");
            tap(inside(*screen->endCallButton));
            return QStringLiteral("tap on the end button");
        }
        if (kind < 34) {
            tap(anywhere());
            return QStringLiteral("tap anywhere");
        }
        if (kind < 38) {  // a press held while other things happen, or let go
            if (v.mouseDown) {
                if (pick(2)) stage.move(anywhere());
                stage.release(stage.pointer());
            } else {
                stage.press(anywhere());
            }
            v.mouseDown = !v.mouseDown;
            return QStringLiteral("press or release");
        }
        if (kind < 45 && v.fingers.size() < 3) {
            const peermap::P2PUser* card = pick(2) ? someCard() : nullptr;
            const QPointF at = card ? inside(*card) : anywhere();
            v.fingers[v.nextFinger] = at;
            touch(v.nextFinger++, at, plat::TouchPoint::Pressed);
            return QStringLiteral("finger down");
        }
        if (kind < 62 && !v.fingers.empty()) {
            // The fingers spread or pinch, turn and move about their centre,
            // in a few frames.
            QPointF centre;
            for (const auto& [id, at] : v.fingers) centre += at;
            centre /= double(v.fingers.size());
            const double scale = pick(3) ? uniform(0.8, 1.25) : 1.0;
            const double turn = pick(3) ? uniform(-20, 20) * M_PI / 180 : 0.0;
            const QPointF shift = pick(3) ? QPointF(uniform(-40, 40), uniform(-40, 40)) : QPointF();
            const int frames = 1 + pick(4);
            for (int f = 0; f < frames; ++f) {
                std::vector<plat::TouchPoint> frame;
                for (auto& [id, at] : v.fingers) {
                    const QPointF d = at - centre;
                    const double k = std::pow(scale, 1.0 / frames), a = turn / frames;
                    const QPointF r(k * (d.x() * std::cos(a) - d.y() * std::sin(a)),
                                    k * (d.x() * std::sin(a) + d.y() * std::cos(a)));
                    at = centre + r + shift / frames;
                    frame.push_back({id, at, plat::TouchPoint::Moved});
                }
                centre += shift / frames;
                stage.touch(frame);
            }
            return QStringLiteral("fingers move");
        }
        if (kind < 70 && !v.fingers.empty()) {
            auto it = v.fingers.begin();
            std::advance(it, pick(int(v.fingers.size())));
            touch(it->first, it->second, plat::TouchPoint::Released);
            v.fingers.erase(it);
            return QStringLiteral("finger up");
        }
        if (kind < 72 && !v.fingers.empty()) {
            stage.cancelTouch();
            v.fingers.clear();
            return QStringLiteral("touch taken away");
        }
        if (kind < 84) {  // a trackpad's pinch and turn
            const QPointF at = anywhere();
            const int what = pick(4);
            if (!v.trackpad || what == 0) {
                pad.nativeBegin(at);
                v.trackpad = true;
            } else if (what == 1) {
                pad.nativeZoom(uniform(-0.2, 0.2), at);
            } else if (what == 2) {
                pad.nativeRotate(uniform(-15, 15), at);
            } else {
                pad.nativeEnd(at);
                v.trackpad = false;
            }
            return QStringLiteral("trackpad");
        }
        if (kind < 92) {  // the right button drags to pan
            const QPointF at = anywhere();
            if (!v.rightDrag) {
                pad.panPress(at);
                v.rightDrag = true;
            } else if (pick(3)) {
                pad.panMove(at);
            } else {
                pad.panRelease(at);
                v.rightDrag = false;
            }
            return QStringLiteral("right-button drag");
        }
        if (kind < 96) {  // Ctrl or Shift and the wheel: a whole gesture a turn
            const bool ctrl = pick(2);
            pad.wheel(QPoint(0, 120 * (pick(7) - 3)), ctrl, !ctrl, anywhere());
            return QStringLiteral("wheel gesture");
        }
        // The cards' pictures arrive (or don't): only then are they markers.
        if (pick(5) == 0) {
            const QStringList pending = v.fakes.webPictures->pending();
            if (!pending.isEmpty()) v.fakes.webPictures->fail(pending[pick(int(pending.size()))]);
        } else {
            v.fakes.webPictures->deliverAll(QImage(50, 50, QImage::Format_ARGB32_Premultiplied));
        }
        // The cards' place and weather requests find no server.
        while (v.fakes.web->fail(QString())) {
        }
        v.host.scheduler().deliverPosted();
        return QStringLiteral("pictures");
    }

    QString checkViewer() {
        Viewer& v = *viewer_;
        const peermap::OrvixApp& app = *v.app;
        if (!v.fingers.size() && !v.trackpad && !v.rightDrag && !app.gestureHolder().isEmpty())
            return QStringLiteral("the app's map is locked to a %1 gesture that ended").arg(app.gestureHolder());
        const CallManager* c = app.calls();
        if (!c) return QStringLiteral("the app has no call manager");
        static const QStringList states{CallManager::NORMAL, CallManager::DIALING, CallManager::INCOMING,
                                        CallManager::ACTIVE};
        if (!states.contains(c->currentState)) return QStringLiteral("the app in call state ") + c->currentState;
        const bool active = c->currentState == CallManager::ACTIVE;
        ++appStates_[c->currentState];
        auto screen = std::dynamic_pointer_cast<plat::DisplayObject>(app.callScreen());
        if (screen && shown(screen.get()) && !active)
            return QStringLiteral("the app shows its call screen in ") + c->currentState;
        if (c->ringing() != (c->currentState == CallManager::INCOMING))
            return QStringLiteral("the app %1 in ").arg(c->ringing() ? "rings" : "is silent") + c->currentState;
        auto& media = *v.fakes.media;
        std::erase_if(media.outgoing, [](const auto& s) { return s->closed; });
        std::erase_if(media.incoming, [](const auto& s) { return s->closed; });
        if (media.outgoing.size() > 1 || media.incoming.size() > 1) return QStringLiteral("the app runs two calls' streams");
        if (!media.incoming.empty() || !media.outgoing.empty()) {
            if (!active) return QStringLiteral("the app streams in ") + c->currentState;
            if (!media.incoming.empty() && media.incoming[0]->peerId != c->remotePeerID)
                return QStringLiteral("the app plays another member's stream than its call's");
        }

        if (!app.session() || !app.session()->chatGroup) return {};
        std::set<QString> present;
        for (const auto& [id, u] : app.session()->chatGroup->userList()) present.insert(id);
        auto gone = [&](const QString& id) {
            auto it = departedIds_.find(id);
            return it != departedIds_.end() && swarm_.now() - it->second >= kGoneWithin;
        };
        // The card list keeps an empty entry for everyone who ever left: in a
        // long run it is read whole now and then only; the cards that show
        // are read at every step below.
        for (const auto& [id, card] : (++checks_ % 64 == 0 || app.cards().size() < 500) ? app.cards() : noCards_) {
            if (!card) continue;
            if (!present.count(id)) return QStringLiteral("the app keeps a card of %1, who is not in its list").arg(id);
            if (card->data.id != id) return QStringLiteral("the app files a card under another member's id");
        }
        std::vector<const peermap::P2PUser*> onStage;
        cardsOnStage(*v.host.stage().top(), onStage);
        mostCards_ = std::max(mostCards_, int(std::count_if(onStage.begin(), onStage.end(), [](auto* c) { return shown(c); })));
        for (const peermap::P2PUser* card : onStage) {
            const QString& id = card->data.id;
            auto it = app.cards().find(id);
            if (!present.count(id) || it == app.cards().end() || it->second.get() != card)
                return QStringLiteral("the app's map shows a card of %1%2").arg(card->data.username,
                                                                                  gone(id) ? QStringLiteral(", who left") : QStringLiteral(" that is not in its list"));
        }
        if (const auto& map = app.mapView())
            for (const auto& m : map->markers()) {
                auto* marker = dynamic_cast<const peermap::CustomMarker*>(m.get());
                if (!marker || !marker->user || !present.count(marker->user->data.id))
                    return QStringLiteral("the app's map has a marker of a member not in its list");
            }
        // Looked up from what is present: the departed pile up over a long run.
        for (const QString& id : present)
            if (gone(id)) return QStringLiteral("the app still lists a member gone for %1 ms").arg(swarm_.now() - departedIds_[id]);
        return {};
    }

    QString step() {
        const int kind = pick(100);
        if (kind < 4 && int(phones_.size()) < kMaxMembers) {
            join();
            return QStringLiteral("join");
        }
        if (kind < 7 && phones_.size() > 3) {
            leave(anyPhone(), false);
            return QStringLiteral("leave");
        }
        if (kind < 9 && phones_.size() > 3) {
            // Preferably someone in a call: members vanishing mid-call.
            Phone* p = anyPhone();
            for (int t = 0; t < 5 && p->calls->currentState == CallManager::NORMAL; ++t) p = anyPhone();
            leave(p, true);
            return QStringLiteral("vanish");
        }
        if (kind < 35) {  // the call button on another member's card
            Phone* p = anyPhone();
            if (!p->m->session->chatGroup) return QStringLiteral("idle");
            const auto& list = p->m->chat().groupUserList;
            if (list.size() < 2) return QStringLiteral("idle");
            const UserObject& u = list[std::size_t(1 + pick(int(list.size()) - 1))];
            p->calls->handleUserRequest(u.id);
            return QStringLiteral("call button");
        }
        if (kind < 40) {  // crossing offers: two call each other at once
            Phone* a = anyPhone();
            Phone* b = anyPhone();
            if (a == b || a->m->id().isEmpty() || b->m->id().isEmpty()) return QStringLiteral("idle");
            a->calls->handleUserRequest(b->m->id());
            b->calls->handleUserRequest(a->m->id());
            return QStringLiteral("crossed calls");
        }
        if (kind < 46) {  // the end button on the call screen
            Phone* p = anyPhone();
            if (p->calls->currentState == CallManager::ACTIVE) p->calls->endCurrentCall();
            return QStringLiteral("end button");
        }
        if (kind < 48) {
            static const double losses[] = {0, 0, 0, 0.05, 0.1, 0.3};
            loss_ = losses[pick(int(std::size(losses)))];
            swarm_.net->setLoss(loss_);
            return QStringLiteral("loss");
        }
        if (kind < 50) {
            static const plat::Ms delays[] = {1, 10, 10, 50, 300, 1500};
            swarm_.net->setDelay(delays[pick(int(std::size(delays)))]);
            return QStringLiteral("delay");
        }
        if (kind < 51 && !split_) {
            std::vector<QStringList> sides(2);
            for (auto& [name, p] : phones_) sides[pick(2)] << p->m->id();
            if (const auto& own = viewer_->app->ownUser(); own && !own->id.isEmpty()) sides[pick(2)] << own->id;
            swarm_.net->partition(sides);
            split_ = true;
            return QStringLiteral("split");
        }
        if (kind < 54 && split_) {
            swarm_.net->heal();
            split_ = false;
            return QStringLiteral("heal");
        }
        static const plat::Ms steps[] = {10, 50, 100, 300, 500, 1000, 2000, 4000, 11000};
        swarm_.advance(steps[pick(int(std::size(steps)))]);
        return QStringLiteral("time");
    }

    QString check() {
        static const QStringList states{CallManager::NORMAL, CallManager::DIALING, CallManager::INCOMING,
                                        CallManager::ACTIVE};
        for (auto& [name, p] : phones_) {
            const CallManager& c = *p->calls;
            if (!states.contains(c.currentState)) return name + QStringLiteral(" in call state ") + c.currentState;
            const bool active = c.currentState == CallManager::ACTIVE;
            if (!active && (p->screen.local > 0 || p->screen.remote > 0))
                return name + QStringLiteral(" shows a call screen in ") + c.currentState;
            if (p->screen.local > 1 || p->screen.remote > 1) return name + QStringLiteral(" started a call screen twice");
            if (p->screen.remote > 0 && p->screen.with != c.remotePeerID)
                return name + QStringLiteral(" shows another member than its call's");
            if (c.currentState != CallManager::NORMAL && c.remotePeerID.isEmpty())
                return name + QStringLiteral(" is in a call with nobody");
            if (c.ringing() != (c.currentState == CallManager::INCOMING))
                return name + QStringLiteral(" %1 in ").arg(c.ringing() ? "rings" : "is silent") + c.currentState;
            if (!p->m->session->chatGroup) {  // not in the group yet: nothing shown
                if (!p->m->known.empty()) return name + QStringLiteral(" shows members before it is in the group");
                continue;
            }
            const auto& list = p->m->chat().userList();
            std::set<QString> present;
            for (const auto& [id, u] : list) present.insert(u->username);
            for (const QString& known : p->m->known)
                if (!present.count(known)) return name + QStringLiteral(" shows ") + known + QStringLiteral(" who is not in its list");
            // Looked up from what is shown: the departed pile up over a long run.
            for (const auto* shown : {&p->m->known, &present})
                for (const QString& gone : *shown) {
                    auto it = departed_.find(gone);
                    if (it != departed_.end() && swarm_.now() - it->second >= kGoneWithin)
                        return name + QStringLiteral(" still shows ") + gone + QStringLiteral(", gone for %1 ms").arg(swarm_.now() - it->second);
                }
        }
        return {};
    }

    Swarm swarm_;
    std::vector<std::unique_ptr<Member>> graveyard_;  // after swarm_: goes first
    std::mt19937_64 rng_;
    std::map<QString, std::unique_ptr<Phone>> phones_;
    std::map<QString, plat::Ms> departed_;    // by user name
    std::map<QString, plat::Ms> departedIds_; // by peer id
    std::map<QString, int> counts_;
    std::map<QString, int> appStates_;
    int checks_ = 0;
    const std::map<QString, peermap::P2PUserPtr> noCards_;
    int mostCards_ = 0;
    int next_ = 0;
    double loss_ = 0;
    bool split_ = false;
    bool trace_ = qEnvironmentVariableIsSet("MONKEY_TRACE");  // every step's name on stderr
    std::unique_ptr<Viewer> viewer_;  // last: goes first
};

class TestMonkey : public QObject {
    Q_OBJECT
private slots:
    void noSequenceOfEventsBreaksTheGroupOrItsCalls() {
        bool ok = false;
        const quint64 seed = qEnvironmentVariableIsSet("MONKEY_SEED") ? qEnvironmentVariable("MONKEY_SEED").toULongLong(&ok) : 20261226;
        const int events = envInt("MONKEY_EVENTS", 3000);
        Monkey monkey(seed);
        const QString failure = monkey.run(events);
        QStringList seen;
        for (const auto& [what, n] : monkey.counts()) seen << QStringLiteral("%1 %2").arg(what).arg(n);
        qInfo("seed %llu: %d events: %s", seed, events, qPrintable(seen.join(", ")));
        QStringList states;
        for (const auto& [state, n] : monkey.appStates()) states << QStringLiteral("%1 %2").arg(state).arg(n);
        qInfo("the app: steps by call state: %s; at most %d cards shown", qPrintable(states.join(", ")), monkey.mostCards());
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(failure)));
    }
};

QTEST_MAIN(TestMonkey)
#include "test_monkey.moc"
