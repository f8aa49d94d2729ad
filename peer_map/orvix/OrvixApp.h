// The peer map app's root object: a timeline of two frames, frame 1 the
// start screen (position, place name, Twitter sign-in) and frame 2 the map
// screen, and the receiver of the location services' answers.
//
// This holds the start-up, the layout, the stored sign-in, the sign-in
// screen and the app's lifecycle; the map screen's own handlers
// (onMapPreinitialize, onMapReady, onP2PSessionConnect) are the map
// screen's.
#pragma once

#include "IGeoServices.h"
#include "MapArt.h"
#include "P2PUser.h"
#include "StartArt.h"
#include "device/map_view.h"
#include "StoredSignIn.h"
#include "timeline.h"
#include "tween.h"
#include "userobject.h"

#include "appsettings.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace plat {
class Host;
class WebClient;
class WebView;
class WebViews;
class Lifecycle;
class PositionSensor;
class PageBridge;
enum class RuntimeKind;
}

namespace oauth {
class OAuth;
class OAuthEvent;
class TwitterClient;
class TwitterEvent;
}

namespace peermap {

class GeoServices;
}  // namespace peermap

class P2PSession;
class CallManager;
class CallScreen;
class PeerStatusEvent;

namespace peermap {

// A map marker standing for one peer card: the card is its icon.
class CustomMarker : public plat::MapMarker {
public:
    CustomMarker(const P2PUserPtr& card, plat::MarkerOptions options);
    P2PUserPtr user;
};

// What the root object runs on: the host and the device services it uses,
// and the app's settings.
struct OrvixContext {
    plat::Host* host = nullptr;
    plat::WebClient* web = nullptr;
    plat::WebViews* webViews = nullptr;
    plat::LocalStore* localStore = nullptr;
    plat::EncryptedStore* encryptedStore = nullptr;
    plat::Lifecycle* lifecycle = nullptr;
    plat::PositionSensor* sensor = nullptr;  // none: the device has none
    plat::PageBridge* page = nullptr;        // none: no hosting page
    appcfg::AppSettings settings = appcfg::AppSettings::defaults(appcfg::App::PeerMap);
    // The maker of the map view (none: the map screen shows no map).
    plat::MapViews* mapViews = nullptr;
    // Keyring trouble (stderr by default).
    std::function<void(const QString&)> report;
};

// The perspective the root's 3D children are seen with.
struct PerspectiveProjection {
    double fieldOfView = 55;  // degrees
    QPointF projectionCenter;
};

class OrvixApp : public plat::Timeline, public IGeoServices {
public:
    // `stored` is the sign-in read from the stores before the root starts.
    OrvixApp(OrvixContext ctx, StoredSignIn stored);
    ~OrvixApp() override;

    // The runtime placed the root object on the stage.
    void addedToStage();

    void connect();

    void locationHandler(double lat, double lon, const QString& source) override;
    void locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) override;
    void weatherHandler(const QString& tempF, const QString& tempC, const QString& iconPath) override;

    // Editor-placed children (empty while their frame is not shown).
    std::shared_ptr<Background> background_mc;
    std::shared_ptr<ConnectionPanel> connectionInfo_mc;
    std::shared_ptr<SourceIcon> locationSourceIcon;
    std::shared_ptr<LoginButton> loginButton;
    std::shared_ptr<plat::TextField> txtUsername;
    std::shared_ptr<plat::TextField> location_statusText;

    // For the map screen and for tests.
    const UserPtr& ownUser() const { return user; }
    const plat::MapViewPtr& mapView() const { return map; }
    const std::shared_ptr<DebugPanel>& debug() const { return debugPanel; }
    const PerspectiveProjection& perspectiveProjection() const { return projection_; }
    oauth::OAuth* signIn() const { return oauth_.get(); }
    const QString& serverAddress() const { return SERVER; }
    const std::shared_ptr<P2PSession>& session() const { return p2pSession; }
    bool sessionMade() const { return sessionMade_; }
    bool sessionConnected() const { return sessionConnected_; }

    // The map screen (frame 2).
    static constexpr int ZOOM = 4;
    std::shared_ptr<plat::TextField> debug_txt;
    std::shared_ptr<plat::TextField> debug_update;
    std::shared_ptr<WorldImage> worldImage_mc;  // background_mc's child
    const std::map<QString, P2PUserPtr>& cards() const { return p2pUsersItems; }
    CallManager* calls() const { return callManager.get(); }
    const std::shared_ptr<CallScreen>& callScreen() const { return videoSession; }
    const QString& gestureHolder() const { return currentGesture; }
    // The clean-up on removal from the stage.
    void destroy();

protected:
    void handleLoggedIn();

    // The map screen's handlers.
    virtual void onMapPreinitialize();
    virtual void onMapReady();
    virtual void onP2PSessionConnect();
    // Makes the call screen (the call manager's view of it; a display object
    // as well, which goes on top of the root) and hands it the card lookup
    // and the call manager's user request. Tests may make none: calls then
    // run without a screen.
    virtual std::shared_ptr<CallScreen> createVideoSession(std::function<P2PUser*(const QString&)> p2pUserCall,
                                                           std::function<QString(const QString&)> endCallListener);
    void onGestureZoom(const plat::GestureEvent& e);
    void onGestureRotate(const plat::GestureEvent& e);
    void onGesturePan(const plat::GestureEvent& e);
    // Makes the peer session with (SERVER, KEY), its connect notice going to
    // onP2PSessionConnect, and connects it with the own record when asked.
    virtual void createSession();
    virtual void connectSession();

private:
    void onInit();
    void initMap();
    void doLayout();
    // Stretches the call screen's backdrop over the stage and centres its
    // panel, once it exists.
    void layoutCallScreen();
    void initTwitter();
    void callAuthorization();
    void loadStageBrowser();
    void onAuthNotice(const oauth::OAuthEvent& e);
    void onTwitterOutcome(const oauth::TwitterEvent& e);
    void closeWebView();
    void handleActivate();
    void handleDeactivate();
    void handleKeys();
    QSizeF stageSize() const;
    void tweenButtonAway(plat::Ms ms, std::function<void()> then);
    P2PUser* getP2PUser(const QString& peerID) const;
    void createMarker(const P2PUserPtr& card);
    void userListChange(const PeerStatusEvent& e);
    QString getGestureLock(plat::GesturePhase phase, const QString& type);
    GeoContext cardGeoContext() const;
    void dropCard(const QString& id, const P2PUserPtr& card);

    OrvixContext ctx_;
    StoredSignIn stored_;
    plat::Scope scope_;
    plat::Scope authListen_;
    plat::Scope twitterListen_;

    std::unique_ptr<oauth::TwitterClient> twitter_;
    std::unique_ptr<oauth::OAuth> oauth_;
    std::shared_ptr<plat::WebView> webView;
    std::shared_ptr<DebugPanel> debugPanel;
    QString SERVER;
    QString KEY;
    std::shared_ptr<P2PSession> p2pSession;
    std::unique_ptr<GeoServices> geoServices;
    UserPtr user = std::make_shared<UserObject>();
    plat::MapViewPtr map;
    plat::Scope mapListen_;  // the map view's two start notices
    plat::Scope mapScreen_;  // what the map screen listens to, until destroy
    double _zoomOutCounter = 0;
    double _zoomInCounter = 0;
    std::unique_ptr<CallManager> callManager;
    std::shared_ptr<CallScreen> videoSession;
    QString currentGesture;
    int counter = 0;
    std::map<QString, P2PUserPtr> p2pUsersItems;  // a departed member's entry is none
    std::map<QString, plat::Scope> cardListen_;     // each card's call-state listener
    // Markers and the flight asked for before the map view is ready.
    std::vector<plat::MarkerPtr> earlyMarkers_;
    struct EarlyFlight {
        plat::LatLng to;
        double zoom;
        plat::Attitude attitude;
        double seconds;
    };
    std::optional<EarlyFlight> earlyFlight_;
    plat::HandlerId preNotice_ = 0, readyNotice_ = 0, removedNotice_ = 0;
    bool destroyed_ = false;
    std::shared_ptr<plat::Tween> tween_;
    PerspectiveProjection projection_;
    bool signedIn_ = false;  // a sign-in is stored, or was made in this run
    bool started_ = false;
    bool sessionMade_ = false;
    bool sessionConnected_ = false;
};

// What the runtime does at start: reads the stored sign-in, then makes the
// root object, places it on the stage and enters its first frame. `ready`
// gets the root once it is on the stage.
void startOrvixApp(OrvixContext ctx, std::function<void(std::shared_ptr<OrvixApp>)> ready = {});

}  // namespace peermap
