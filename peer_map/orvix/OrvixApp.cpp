/*
 * Runs the root object from start-up to the peer session: the sign-in screen on frame 1, then the
 * map on frame 2. startOrvixApp reads the stored sign-in, builds the object and starts it; onInit
 * then sets up the map view, the layout, the sign-in clients and the location search. The position
 * and the member's profile arrive independently, and both are written into the shared user. Once
 * the profile is loaded, a tap on the button leads through handleLoggedIn to connect, which shows
 * the map and makes the session from that same user. Listeners hang on scopes, so a whole group
 * can be ended by closing one scope.
 */
#include "OrvixApp.h"

#include "GeoServices.h"
#include "OAuth.h"
#include "callmanager.h"
#include "TwitterClient.h"
#include "p2psession.h"
#include "device/lifecycle.h"
#include "device/web_view.h"
#include "host.h"
#include "stage.h"

#include <cmath>

namespace peermap {

namespace {
const QString kScene = QStringLiteral("OrvixApp");
}

OrvixApp::OrvixApp(OrvixContext ctx, StoredSignIn stored)
    : ctx_(std::move(ctx)), stored_(std::move(stored)), scope_(ctx_.host->scope().child()) {
    setName(QStringLiteral("OrvixApp"));
    // Separate child scopes let the sign-in, map and profile listeners be closed on their own,
    // while scope_ lives as long as the object.
    authListen_ = scope_.child();
    mapScreen_ = scope_.child();
    twitterListen_ = scope_.child();

    // The two frames, each stopping the playhead when shown.
    addScene(kScene, 2);
    setScript(1, [this] { stop(); });
    setScript(2, [this] { stop(); });
    place(kScene, 1, 2,
          {QStringLiteral("background_mc"), [] { return std::make_shared<Background>(); },
           [this](const plat::ObjectPtr& o) {
               // The object can be null here. background_mc is then null as well, so the child
               // lookup below must stay behind the test of o.
               background_mc = std::dynamic_pointer_cast<Background>(o);
               worldImage_mc = o ? plat::as<WorldImage>(background_mc->childByName(QStringLiteral("worldImage_mc"))) : nullptr;
           }});
    place(kScene, 1,
          {QStringLiteral("connectionInfo_mc"), [] { return std::make_shared<ConnectionPanel>(); },
           [this](const plat::ObjectPtr& o) {
               connectionInfo_mc = std::dynamic_pointer_cast<ConnectionPanel>(o);
               loginButton = o ? plat::as<LoginButton>(connectionInfo_mc->childByName(QStringLiteral("loginButton"))) : nullptr;
               txtUsername = o ? plat::as<plat::TextField>(connectionInfo_mc->childByName(QStringLiteral("txtUsername"))) : nullptr;
               location_statusText =
                   o ? plat::as<plat::TextField>(connectionInfo_mc->childByName(QStringLiteral("location_statusText"))) : nullptr;
           }});
    place(kScene, 1,
          {QStringLiteral("locationSourceIcon"), [] { return std::make_shared<SourceIcon>(); },
           [this](const plat::ObjectPtr& o) { locationSourceIcon = std::dynamic_pointer_cast<SourceIcon>(o); }});

    // The map screen's debug texts, small, in the bottom-left corner (laid
    // out with the stage); shown only when the trace is.
    place(kScene, 2,
          {QStringLiteral("debug_txt"), [] { return debugText(QStringLiteral("debug_txt"), 150, 96); },
           [this](const plat::ObjectPtr& o) {
               debug_txt = plat::as<plat::TextField>(o);
               // On a stage 600 high this text starts at 450 and, being 96 high, ends at 546,
               // clear of debug_update at 560. doLayout repeats both offsets, so change them
               // together.
               if (o) o->setPos(20, stageSize().height() - 150);
           }});
    place(kScene, 2,
          {QStringLiteral("debug_update"), [] { return debugText(QStringLiteral("debug_update"), 150, 16); },
           [this](const plat::ObjectPtr& o) {
               debug_update = plat::as<plat::TextField>(o);
               if (o) o->setPos(20, stageSize().height() - 40);
           }});

    const QString rendezvous = ctx_.settings.value(appcfg::key::RendezvousHost);
    SERVER = QStringLiteral("rtmfp://") + rendezvous + u'/';
    KEY = ctx_.settings.value(appcfg::key::RendezvousKey);

    plat::Stage& stage = ctx_.host->stage();
    stage.setScaleMode(plat::ScaleMode::NoScale);
    stage.setAlign(plat::StageAlign::TopLeft);
    stage.setQuality(plat::Quality::Low);
}

OrvixApp::~OrvixApp() {
    // Comes first, so that callbacks tied to the scope, which capture this, are cut off before the
    // members they use are taken down.
    scope_.close();
    // Markers hold their cards, which hold the map view: let go of the ring.
    for (auto& [id, card] : p2pUsersItems)
        if (card) card->marker.reset();
    // Markers still waiting for the map hold their cards too. After destroy() this list and the
    // cards are already empty and map is null, hence the test below.
    earlyMarkers_.clear();
    if (map) map->removeAllMarkers();
    closeWebView();
}

// startOrvixApp calls this itself once the object is on the stage. The flag makes a second call
// return at once, so the map, the listeners and the location search are set up a single time.
void OrvixApp::addedToStage() {
    if (started_) return;
    started_ = true;
    projection_.fieldOfView = 74.2652;
    projection_.projectionCenter = QPointF(400, 240);
    setProjection(plat::PerspectiveProjection{projection_.fieldOfView, projection_.projectionCenter});
    onInit();
}

QSizeF OrvixApp::stageSize() const { return QSizeF(ctx_.host->stage().outputSize()); }

// The order matters. The panel and the map must exist before doLayout fills and sizes them, and
// initTwitter must set signedIn_ before a place name can reach locationNameHandler, which chooses
// its text by it.
void OrvixApp::onInit() {
    debugPanel = std::make_shared<DebugPanel>();
    debugPanel->setPos(10, 10);
    addChild(debugPanel);
    initMap();
    doLayout();
    initTwitter();
    GeoContext geo;
    geo.scheduler = &ctx_.host->scheduler();
    geo.scope = scope_;
    geo.web = ctx_.web;
    geo.sensor = ctx_.sensor;
    geo.page = ctx_.page;
    geo.runtime = plat::RuntimeKind::DesktopApp;
    geo.settings = GeoSettings::from(ctx_.settings);
    geoServices = std::make_unique<GeoServices>(geo, this);
    // Asked for after geoServices is assigned, not while it is being built, because
    // locationHandler calls back through that pointer.
    geoServices->getUserLocation();
}

// Leaves map null when there is no factory or it gives no view; the other methods test for that.
// The view is made and told its listeners here, but joins the display list in connect().
void OrvixApp::initMap() {
    if (!ctx_.mapViews) return;
    plat::MapViewConfig config;
    config.apiKey = ctx_.settings.value(appcfg::key::MapApiKey);
    config.siteUrl = ctx_.settings.value(appcfg::key::SiteUrl);
    config.tileUrl = ctx_.settings.value(appcfg::key::MapTileUrl);
    map = ctx_.mapViews->create(config);
    if (!map) return;
    map->setPos(8, 8);
    const QSizeF s = stageSize();
    // A margin of 8 on each side: a stage of 800 by 480 gives a map of 784 by 464. doLayout uses
    // the same 16.
    map->setSize(s.width() - 16, s.height() - 16);
    mapListen_ = scope_.child();
    // The notice handles are kept because each handler takes its own notice off when it runs.
    // mapListen_ is a scope of its own so that destroy() can end the map's notices while the rest
    // goes on.
    preNotice_ = map->onPreinitialize(mapListen_, [this] { onMapPreinitialize(); });
    readyNotice_ = map->onReady(mapListen_, [this] { onMapReady(); });
}

void OrvixApp::doLayout() {
    plat::Stage& stage = ctx_.host->stage();
    // Switched before the size is read, since full screen can change the stage size that
    // everything below is computed from.
    if (stage.cpuArchitecture() == QLatin1String("ARM")) stage.setDisplayState(plat::DisplayState::FullScreen);
    const QSizeF s = stageSize();
    const double W = s.width(), H = s.height();
    ctx_.host->trace().write(QString::number(W) + QStringLiteral(" X ") + QString::number(H));
    if (background_mc) {
        background_mc->setWidth(W);
        background_mc->setHeight(H);
    }
    if (connectionInfo_mc) {
        // Rounded to whole pixels: a stage 801 wide and a panel 300 wide give 250.5, placed at
        // 251.
        connectionInfo_mc->setX(std::round((W - connectionInfo_mc->width()) / 2));
        connectionInfo_mc->setY(std::round((H - connectionInfo_mc->height()) / 2));
    }
    if (locationSourceIcon) locationSourceIcon->setPos(10, H - 40);
    if (debug_txt) debug_txt->setPos(20, H - 150);
    if (debug_update) debug_update->setPos(20, H - 40);
    if (map) map->setSize(W - 16, H - 16);
    layoutCallScreen();
    if (debugPanel) {
        // setText replaces the old lines before the two appends, so repeated layouts don't pile up
        // text.
        debugPanel->out->setText(QStringLiteral("CPU: ") + stage.cpuArchitecture());
        debugPanel->out->appendText(QStringLiteral("\nstageWidth: ") + QString::number(W));
        debugPanel->out->appendText(QStringLiteral("\nstageHeight: ") + QString::number(H));
    }
}

void OrvixApp::initTwitter() {
    // Hidden until there is something to tap for: locationNameHandler shows it for signing in,
    // onTwitterOutcome for going on to the map.
    if (loginButton) loginButton->setVisible(false);

    const QString base = ctx_.settings.value(appcfg::key::TwitterBaseUrl);
    twitter_ = std::make_unique<oauth::TwitterClient>(*ctx_.web, scope_, base);
    twitter_->listenFor<oauth::TwitterEvent>(QString::fromLatin1(oauth::TwitterEvent::COMPLETE), twitterListen_,
                                             [this](const oauth::TwitterEvent& e) { onTwitterOutcome(e); });
    twitter_->listenFor<oauth::TwitterEvent>(QString::fromLatin1(oauth::TwitterEvent::FAILED), twitterListen_,
                                             [this](const oauth::TwitterEvent& e) { onTwitterOutcome(e); });

    oauth_ = std::make_unique<oauth::OAuth>(*ctx_.web, scope_, base);
    oauth_->consumerKey = ctx_.settings.value(appcfg::key::TwitterConsumerKey);
    oauth_->consumerSecret = ctx_.settings.value(appcfg::key::TwitterConsumerSecret);
    oauth_->setCallbackURL(ctx_.settings.value(appcfg::key::SiteUrl) + QStringLiteral("/orvix.html"));
    oauth_->pinlessAuth = true;
    for (const char* type : {oauth::OAuthEvent::COMPLETE, oauth::OAuthEvent::ERROR})
        oauth_->listenFor<oauth::OAuthEvent>(QString::fromLatin1(type), authListen_,
                                             [this](const oauth::OAuthEvent& e) { onAuthNotice(e); });

    // With a stored sign-in the browser step is skipped. The stored name stands in until
    // loadUserInfo answers, and onTwitterOutcome then puts the loaded profile in its place.
    if (stored_.present()) {
        signedIn_ = true;
        if (loginButton) loginButton->gotoAndStop(2);
        oauth_->oauthToken = stored_.token;
        oauth_->oauthTokenSecret = stored_.secret;
        twitter_->setAuthorizer(oauth_.get());
        user->username = stored_.username;
        twitter_->loadUserInfo(stored_.userId);
        if (txtUsername) txtUsername->setText(QStringLiteral("loading user data..."));
    }

    plat::Stage& stage = ctx_.host->stage();
    if (stage.inDesktopWindow()) stage.onResize(scope_, [this] { doLayout(); });

    if (ctx_.lifecycle) {
        ctx_.lifecycle->listen(QString::fromLatin1(plat::Lifecycle::ACTIVATE), scope_, [this](const plat::Event&) { handleActivate(); });
        ctx_.lifecycle->listen(QString::fromLatin1(plat::Lifecycle::DEACTIVATE), scope_,
                               [this](const plat::Event&) { handleDeactivate(); });
        ctx_.lifecycle->listen(QString::fromLatin1(plat::Lifecycle::BACK_KEY), scope_, [this](const plat::Event&) { handleKeys(); });
    }
}

// Runs one tween at a time; an earlier one is stopped first. Without a button, then is not called,
// so callers test for the button before relying on it. Whoever needs the button again must set its
// scale and alpha back to 1.
void OrvixApp::tweenButtonAway(plat::Ms ms, std::function<void()> then) {
    if (!loginButton) return;
    if (tween_) tween_->stop();
    tween_ = plat::Tween::start(ctx_.host->scheduler(), scope_, loginButton, {0.0, 0.0, 0.0}, ms, plat::Easing::EaseOut,
                                std::move(then));
}

void OrvixApp::callAuthorization() {
    if (!loginButton) return;
    // Dropped before the 300 ms tween, so a second tap during it can't open a second browser.
    loginButton->offAll(plat::PointerKind::Tap);
    tweenButtonAway(300, [this] { loadStageBrowser(); });
}

void OrvixApp::loadStageBrowser() {
    if (!ctx_.webViews) return;
    const QSizeF s = stageSize();
    webView = ctx_.webViews->open(QRectF(8, 8, s.width() - 16, s.height() - 16));
    webView->focus();
    // The sign-in needs the view before the request starts. Both references are let go in
    // closeWebView.
    oauth_->webView = webView;
    oauth_->getAuthorizationRequest();
}

// May be called repeatedly: each sign-in notice and the destructor do so. The sign-in's own
// reference is dropped even when no view is open here.
void OrvixApp::closeWebView() {
    if (oauth_) oauth_->webView.reset();
    if (!webView) return;
    webView->close();
    webView.reset();
}

void OrvixApp::onAuthNotice(const oauth::OAuthEvent& e) {
    closeWebView();
    if (e.type() == QLatin1String(oauth::OAuthEvent::COMPLETE)) {
        // After success no further sign-in notice is wanted. A failure leaves the scope open, so
        // the next try can still report.
        authListen_.close();
        // Set before loadUserInfo, so that the request goes out with the new tokens.
        twitter_->setAuthorizer(oauth_.get());
        StoredSignIn s;
        s.token = oauth_->oauthToken;
        s.secret = oauth_->oauthTokenSecret;
        s.userId = oauth_->userId().value_or(QString());
        s.username = oauth_->username().value_or(QString());
        writeStoredSignIn({ctx_.encryptedStore, ctx_.localStore, ctx_.report}, scope_, s);
        stored_ = s;
        signedIn_ = true;
        if (txtUsername) txtUsername->setText(QStringLiteral("loading user data..."));
        twitter_->loadUserInfo(s.userId);
        return;
    }
    // A failed or denied sign-in: the sign-in face comes back at once.
    if (!loginButton) return;
    // A tween still running would go on shrinking the button after it is restored below. The tap
    // is added anew because callAuthorization removed it.
    if (tween_) tween_->stop();
    loginButton->onTap([this](const plat::PointerEvent&) { callAuthorization(); });
    loginButton->setScale(1);
    loginButton->setAlpha(1);
}

void OrvixApp::onTwitterOutcome(const oauth::TwitterEvent& e) {
    // Only the first outcome of a run counts.
    twitterListen_.close();
    // The test for an empty list also guards front() below. In either case user and the button
    // stay as they were.
    if (e.type() != QLatin1String(oauth::TwitterEvent::COMPLETE) || e.users.empty()) return;
    const oauth::TwitterUser& first = e.users.front();
    user->username = QStringLiteral("@") + first.screen_name;
    user->realname = first.name;
    user->deviceType = ctx_.host->stage().cpuArchitecture();
    user->imageURL = first.profile_image_url;
    ctx_.host->trace().write(user->username);
    if (txtUsername) txtUsername->setText(user->username);
    if (!loginButton) return;
    // After a fresh sign-in the button was tweened away, so scale and alpha are restored as well
    // as the visibility. Its tap now leads to the map instead of the sign-in.
    loginButton->gotoAndStop(2);
    loginButton->setVisible(true);
    loginButton->setScale(1);
    loginButton->setAlpha(1);
    loginButton->onTap([this](const plat::PointerEvent&) { handleLoggedIn(); });
}

void OrvixApp::handleLoggedIn() {
    if (!loginButton) return;
    // As in callAuthorization, taps end before the tween, so connect() can't be started twice by a
    // double tap.
    loginButton->offAll(plat::PointerKind::Tap);
    if (txtUsername) txtUsername->setText(QStringLiteral("loading map..."));
    if (location_statusText) location_statusText->setText(QString());
    tweenButtonAway(200, [this] { connect(); });
}

// Frame 2 comes first, as it leaves the sign-in panel behind; the map is then added over the
// background. The session is always made, but joined here just when the latitude is finite and not
// 0: 48.2 joins, while NaN or exactly 0 does not.
void OrvixApp::connect() {
    gotoFrame(2);
    if (map) addChild(map);
    createSession();
    // An unset latitude is NaN: it compares unequal to 0 but is no number.
    if (std::isfinite(user->lat) && user->lat != 0) connectSession();
}

void OrvixApp::createSession() {
    p2pSession = std::make_shared<P2PSession>(*ctx_.host, SERVER, KEY);
    // The session's trace switch belongs to this host alone.
    p2pSession->debugMode = true;
    // Listening starts before connectSession can be called, so the connect notice that builds the
    // call manager is not missed.
    p2pSession->listen(P2PSession::CONNECT, scope_, [this](const plat::Event&) { onP2PSessionConnect(); });
    sessionMade_ = true;
}

void OrvixApp::connectSession() {
    p2pSession->connect(user);
    sessionConnected_ = true;
}

// Stores the position where the map options and the session read it, then asks for the place name,
// whose answer goes to locationNameHandler. The icon is on frame 1 of the scene alone, so it may
// be gone when a position arrives.
void OrvixApp::locationHandler(double lat, double lon, const QString& source) {
    user->lat = lat;
    user->lng = lon;
    if (locationSourceIcon) {
        if (source == QLatin1String("A-GPS")) locationSourceIcon->gotoAndStop(2);
        else if (source == QLatin1String("IP")) locationSourceIcon->gotoAndStop(3);
        else locationSourceIcon->gotoAndStop(1);
    }
    geoServices->getLocationName(lat, lon);
}

// A missing city counts as failure and offers no sign-in. A missing country is allowed and leaves
// its part of the text empty.
void OrvixApp::locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) {
    if (!city) {
        if (txtUsername) txtUsername->setText(QStringLiteral("Connection Failed..."));
        return;
    }
    // A signed-in member gets no tap here; onTwitterOutcome shows the button once the profile is
    // loaded.
    if (signedIn_) {
        if (txtUsername) txtUsername->setText(user->username);
    } else {
        if (txtUsername) txtUsername->setText(QStringLiteral("Connect with Twitter..."));
        if (loginButton) {
            loginButton->onTap([this](const plat::PointerEvent&) { callAuthorization(); });
            loginButton->setVisible(true);
        }
    }
    if (location_statusText) location_statusText->setText(*city + QStringLiteral(", ") + country.value_or(QString()));
}

// Weather answers are accepted and dropped; nothing on these screens uses them.
void OrvixApp::weatherHandler(const QString&, const QString&, const QString&) {}

void OrvixApp::handleActivate() {
    if (ctx_.lifecycle) ctx_.lifecycle->setKeepAwake(true);
}

// Going to the background asks the lifecycle to exit, just as the back key does, instead of
// keeping the session running unseen.
void OrvixApp::handleDeactivate() {
    if (ctx_.lifecycle) ctx_.lifecycle->exit(0);
}

void OrvixApp::handleKeys() {
    if (ctx_.lifecycle) ctx_.lifecycle->exit(0);
}

// The object is built inside the callback, which may run after this function has returned, so ctx
// and ready are captured by value. It goes on the stage before begin() and addedToStage(), and
// ready, which may be empty, gets it fully started.
void startOrvixApp(OrvixContext ctx, std::function<void(std::shared_ptr<OrvixApp>)> ready) {
    plat::Host* host = ctx.host;
    readStoredSignIn({ctx.encryptedStore, ctx.localStore, ctx.report}, host->scope(),
                     [ctx, ready](StoredSignIn stored) {
                         auto app = std::make_shared<OrvixApp>(ctx, std::move(stored));
                         ctx.host->stage().top()->addChild(app);
                         app->begin();
                         app->addedToStage();
                         if (ready) ready(app);
                     });
}

}  // namespace peermap
