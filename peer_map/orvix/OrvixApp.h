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
#include "StartArt.h"
#include "StoredSignIn.h"
#include "timeline.h"
#include "tween.h"
#include "userobject.h"

#include "appsettings.h"

#include <QString>

#include <functional>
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

namespace peermap {

// The map view as the start-up sees it: made at start, sized with the
// stage, added by connect(); its two start notices go to the map screen.
class StartMapView : public plat::Container {
public:
    virtual void setSize(double w, double h) = 0;
    virtual void onPreinitialize(const plat::Scope& scope, std::function<void()> fn) = 0;
    virtual void onReady(const plat::Scope& scope, std::function<void()> fn) = 0;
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
    // Makes the map view with the map service's key and the site address.
    std::function<std::shared_ptr<StartMapView>(const QString& apiKey, const QString& siteUrl)> makeMapView;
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
    const std::shared_ptr<StartMapView>& mapView() const { return map_; }
    const std::shared_ptr<DebugPanel>& debug() const { return debugPanel; }
    const PerspectiveProjection& perspectiveProjection() const { return projection_; }
    oauth::OAuth* signIn() const { return oauth_.get(); }
    const QString& serverAddress() const { return SERVER; }
    const std::shared_ptr<P2PSession>& session() const { return p2pSession; }
    bool sessionMade() const { return sessionMade_; }
    bool sessionConnected() const { return sessionConnected_; }

protected:
    void handleLoggedIn();

    // The map screen's handlers.
    virtual void onMapPreinitialize() {}
    virtual void onMapReady() {}
    virtual void onP2PSessionConnect() {}
    // Makes the peer session with (SERVER, KEY), its connect notice going to
    // onP2PSessionConnect, and connects it with the own record when asked.
    virtual void createSession();
    virtual void connectSession();

private:
    void onInit();
    void initMap();
    void doLayout();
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
    std::shared_ptr<StartMapView> map_;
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
