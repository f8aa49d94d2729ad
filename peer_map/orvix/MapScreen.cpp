// The map screen of the root object: the map view's options once it starts,
// the peers as cards and markers, the call manager with the call screen, the
// gestures (one at a time) and the clean-up.
#include "OrvixApp.h"

#include "GeoServices.h"
#include "callart.h"
#include "callmanager.h"
#include "events/peerstatusevent.h"
#include "events/statusinfoevent.h"
#include "host.h"
#include "p2psession.h"
#include "stage.h"
#include "videosession.h"

#include <algorithm>
#include <cmath>

namespace peermap {

namespace {
bool onArm(plat::Host& host) { return host.stage().cpuArchitecture() == QLatin1String("ARM"); }
}  // namespace

CustomMarker::CustomMarker(const P2PUserPtr& card, plat::MarkerOptions options)
    : plat::MapMarker({card->data.lat, card->data.lng}, card, options), user(card) {}

void OrvixApp::onMapPreinitialize() {
    map->offNotice(preNotice_);
    plat::MapOptions o;
    o.zoom = ZOOM;
    o.doubleTap = plat::DoubleTapAction::None;
    // Continue can be tapped before a position came: then the view keeps
    // its own centre.
    if (std::isfinite(user->lat) && std::isfinite(user->lng)) o.centre = plat::LatLng{user->lat, user->lng};
    o.type = plat::MapType::Terrain;
    o.mode = plat::MapViewMode::Orthogonal;
    o.attitude = {-30, 35, 0};
    map->setOptions(o);
}

void OrvixApp::onMapReady() {
    map->offNotice(readyNotice_);
    if (worldImage_mc) worldImage_mc->setVisible(false);
    if (onArm(*ctx_.host)) map->setControl(plat::MapControl::Dragging, false);
    for (auto c : {plat::MapControl::WheelZoom, plat::MapControl::ContinuousZoom, plat::MapControl::Keyboard,
                   plat::MapControl::Crosshairs, plat::MapControl::DoubleClick})
        map->setControl(c, false);
    map->onGesture(plat::GestureKind::Zoom, mapScreen_, [this](const plat::GestureEvent& e) { onGestureZoom(e); });
    map->onGesture(plat::GestureKind::Rotate, mapScreen_, [this](const plat::GestureEvent& e) { onGestureRotate(e); });
    map->onGesture(plat::GestureKind::Pan, mapScreen_, [this](const plat::GestureEvent& e) { onGesturePan(e); });
    // The debug texts ride over the map with the panel, and show with the
    // trace only.
    const bool shown = ctx_.host->trace().echo();
    for (const auto& t : {debug_txt, debug_update})
        if (t) {
            t->setVisible(shown);
            addChild(t);
        }
    if (debugPanel) addChild(debugPanel);
    stop();
    removedNotice_ = onStageNotice(plat::StageNotice::Removed, [this] { destroy(); }, mapScreen_);

    // What the cards asked of the map before it could take it.
    for (const auto& m : earlyMarkers_) map->addMarker(m);
    earlyMarkers_.clear();
    if (earlyFlight_) {
        const EarlyFlight f = *earlyFlight_;
        earlyFlight_.reset();
        map->flyTo(f.to, f.zoom, f.attitude, f.seconds);
    }
}

void OrvixApp::onP2PSessionConnect() {
    // The session reports connect once per join; a second join must not make
    // a second call manager or double the listeners.
    if (callManager) return;
    GroupChat& group = *p2pSession->chatGroup;
    for (const QString& type : {PeerStatusEvent::USER_ADDED, PeerStatusEvent::USER_REMOVED, PeerStatusEvent::USER_IDLE})
        group.listenFor<PeerStatusEvent>(type, mapScreen_, [this](const PeerStatusEvent& e) { userListChange(e); });
    callManager = std::make_unique<CallManager>(*ctx_.host);
    videoSession = createVideoSession([this](const QString& id) { return getP2PUser(id); },
                                      [this](const QString& id) { return callManager->handleUserRequest(id); });
    callManager->init(p2pSession.get(), videoSession.get());
    if (auto screen = std::dynamic_pointer_cast<plat::DisplayObject>(videoSession)) {
        addChild(screen);
        // Sizes the backdrop to the stage (what "ARM" devices need once) and
        // also centres the panel: a desktop window lays out only when it is
        // resized, so the panel would otherwise wait in the top-left corner.
        layoutCallScreen();
    }
}

std::shared_ptr<CallScreen> OrvixApp::createVideoSession(std::function<P2PUser*(const QString&)> p2pUserCall,
                                                         std::function<QString(const QString&)> endCallListener) {
    auto screen = std::make_shared<VideoSession>(*ctx_.host);
    screen->init(
        [p2pUserCall](const QString& id) -> std::optional<PeerCardView> {
            const P2PUser* card = p2pUserCall(id);
            if (!card) return std::nullopt;
            return PeerCardView{card->data, card->location_txt ? card->location_txt->text() : QString()};
        },
        [endCallListener](const QString& id) { endCallListener(id); });
    return screen;
}

void OrvixApp::layoutCallScreen() {
    auto panel = std::dynamic_pointer_cast<plat::Container>(videoSession);
    if (!panel) return;
    const QSizeF s = stageSize();
    if (auto back = panel->childByName(QStringLiteral("backFillVideo"))) {
        back->setWidth(s.width());
        back->setHeight(s.height());
    }
    if (auto group = panel->childByName(QStringLiteral("videoGroup"))) {
        // A window too small for the panel within the map's 8 px margin shows
        // the whole panel, scaled down; larger ones show it at its own size.
        constexpr double kMargin = 8;
        const double fit = std::min({1.0, (s.width() - 2 * kMargin) / VideoGroup::kWidth,
                                     (s.height() - 2 * kMargin) / VideoGroup::kHeight});
        group->setScale(std::max(0.1, fit));
        group->setX(std::round((s.width() - group->width()) / 2));
        group->setY(std::round((s.height() - group->height()) / 2));
    }
}

P2PUser* OrvixApp::getP2PUser(const QString& peerID) const {
    auto it = p2pUsersItems.find(peerID);
    return it == p2pUsersItems.end() ? nullptr : it->second.get();
}

GeoContext OrvixApp::cardGeoContext() const {
    GeoContext geo;
    geo.scheduler = &ctx_.host->scheduler();
    geo.scope = mapScreen_;
    geo.web = ctx_.web;
    geo.runtime = plat::RuntimeKind::DesktopApp;
    geo.settings = GeoSettings::from(ctx_.settings);
    return geo;
}

void OrvixApp::userListChange(const PeerStatusEvent& e) {
    const UserPtr& info = e.info();
    if (!info || info->id == user->id) return;
    const QString id = info->id;
    ctx_.host->trace().write(QStringLiteral("User List Event: ") + e.type() + QStringLiteral(" - ") + id);

    if (e.type() == PeerStatusEvent::USER_ADDED) {
        if (getP2PUser(id)) return;
        UserObject copy;
        copy.username = info->username;
        copy.realname = info->realname;
        copy.address = info->address;
        copy.id = info->id;
        copy.idle = info->idle;
        copy.imageURL = info->imageURL;
        copy.deviceType = info->deviceType;
        copy.lat = info->lat;
        copy.lng = info->lng;
        copy.stamp = info->stamp;
        auto card = std::make_shared<P2PUser>(*ctx_.host, cardGeoContext(), copy, callManager.get(),
                                              [this](const P2PUserPtr& c) { createMarker(c); }, map);
        p2pUsersItems[id] = card;
        plat::Scope listen = mapScreen_.child();
        cardListen_[id] = listen;
        if (callManager) {
            std::weak_ptr<P2PUser> weak = card;
            callManager->listenFor<StatusInfoEvent>(StatusInfoEvent::CALL_STATUS_INFO, listen,
                                                    [weak](const StatusInfoEvent& s) {
                                                        if (auto c = weak.lock()) c->setBackgroundColor(s);
                                                    });
        }
        card->start();
        return;
    }

    if (e.type() == PeerStatusEvent::USER_REMOVED) {
        P2PUserPtr card = p2pUsersItems.count(id) ? p2pUsersItems[id] : nullptr;
        if (!card) return;
        dropCard(id, card);
        p2pUsersItems[id] = nullptr;
        // Only the departure of the member the call is with ends the call: a
        // stranger closing the app must not drop it.
        if (callManager && callManager->currentState != CallManager::NORMAL && callManager->remotePeerID == id)
            callManager->endCurrentCall();
    }
}

void OrvixApp::dropCard(const QString& id, const P2PUserPtr& card) {
    if (auto it = cardListen_.find(id); it != cardListen_.end()) {
        it->second.close();
        cardListen_.erase(it);
    }
    if (card->marker) {
        if (map) map->removeMarker(card->marker);
        std::erase(earlyMarkers_, card->marker);
        // The marker holds the card as its icon: let go of both.
        card->marker.reset();
    }
}

void OrvixApp::createMarker(const P2PUserPtr& card) {
    ctx_.host->trace().write(QStringLiteral("createMarker: ") + card->data.id);
    plat::MarkerOptions options;
    options.shadow = false;
    options.scaleByDistance = false;
    options.clickable = true;
    auto marker = std::make_shared<CustomMarker>(card, options);
    marker->setCached(true);
    const EarlyFlight flight{{card->data.lat, card->data.lng}, double(ZOOM), {15, 45, 0}, 10};
    if (map && map->isReady()) {
        map->addMarker(marker);
        map->flyTo(flight.to, flight.zoom, flight.attitude, flight.seconds);
    } else if (map) {
        // The view takes markers and flights once it is ready; until then
        // the markers wait, and the last flight asked for.
        earlyMarkers_.push_back(marker);
        earlyFlight_ = flight;
    }
    card->marker = marker;
}

// ---- gestures -------------------------------------------------------------------

QString OrvixApp::getGestureLock(plat::GesturePhase phase, const QString& type) {
    auto log = [this](const QString& line) {
        if (debug_txt) debug_txt->appendText(line);
    };
    if (phase == plat::GesturePhase::Begin) log(QStringLiteral("\n") + type + QStringLiteral(" req"));
    if (phase == plat::GesturePhase::Begin && currentGesture.isEmpty()) {
        currentGesture = type;
        log(QStringLiteral("\n") + type + QStringLiteral(" locked"));
    } else if (phase == plat::GesturePhase::Update && currentGesture == type) {
        ++counter;
        if (debug_update) debug_update->setText(QStringLiteral("update: ") + QString::number(counter));
    } else if (phase == plat::GesturePhase::End && currentGesture == type) {
        counter = 0;
        log(QStringLiteral("\n") + type + QStringLiteral(" unlocked"));
        currentGesture.clear();
    }
    return currentGesture;
}

void OrvixApp::onGestureZoom(const plat::GestureEvent& e) {
    if (getGestureLock(e.phase, QStringLiteral("zoom")) != QLatin1String("zoom") || !map) return;
    const double s = e.scaleX;
    if (s > 1 && map->zoom() < plat::MapView::kMaxZoom) {
        _zoomInCounter += s;
        if (_zoomInCounter > 10) {
            map->zoomIn();
            _zoomInCounter = 0;
        }
    } else if (s < 1 && map->zoom() > plat::MapView::kMinZoom) {
        _zoomOutCounter += s;
        if (_zoomOutCounter > 10) {
            map->zoomOut();
            _zoomOutCounter = 0;
        }
    }
}

void OrvixApp::onGestureRotate(const plat::GestureEvent& e) {
    if (getGestureLock(e.phase, QStringLiteral("rotate")) != QLatin1String("rotate") || !map) return;
    plat::Attitude a = map->attitude();
    a.yaw += std::floor(-e.rotation);
    map->setAttitude(a);
}

void OrvixApp::onGesturePan(const plat::GestureEvent& e) {
    if (getGestureLock(e.phase, QStringLiteral("pan")) != QLatin1String("pan") || !map) return;
    QPointF c = map->toView(map->centre());
    c.rx() -= 3 * e.offsetX;
    c.ry() -= 3 * e.offsetY;
    if (auto p = map->toPosition(c)) map->setCentre(*p);
}

// ---- clean-up -------------------------------------------------------------------

void OrvixApp::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    offStageNotice(removedNotice_);
    mapListen_.close();
    if (!map) return;
    if (map->parent() == this) removeChild(map);
    for (auto& [id, card] : p2pUsersItems)
        if (card) dropCard(id, card);
    p2pUsersItems.clear();
    earlyMarkers_.clear();
    earlyFlight_.reset();
    map->removeAllMarkers();
    map->unload();
    map.reset();
}

}  // namespace peermap
