// The peer map's start screen as a user sees it: the texts and the one
// button in each order of arrival, the sign-in in the web view against the
// local sign-in stand-in, the stored sign-in, the layout, and the exit rules.
#include "OAuth.h"
#include "OrvixApp.h"
#include "fakes/fake_lifecycle.h"
#include "fakes/fake_map_view.h"
#include "fakes/fake_stores.h"
#include "fakes/fake_web_client.h"
#include "fakes/fake_web_view.h"
#include "host.h"
#include "p2psession.h"
#include "signin_provider.h"

#include <QTest>
#include <QUrlQuery>

using namespace peermap;

namespace {

// The app's site and Twitter settings and the provider all use this one base, so the URLs the app
// requests and the ones the tests answer by prefix agree.
const QString kBase = "http://127.0.0.1:8642";
// The key and secret below go both to the provider in Rig and to the app's settings in start();
// the sign-in passes only while the two sides hold the same pair.
const QString kKey = "ck0123456789abcdefghij";
const QString kSecret = "cs0123456789abcdefghijklmnopqrstuvwxyzABCDE";

// A details answer for tests that reply by hand instead of through the provider. Its id and screen
// name match what storeSignIn() stores, so it describes the same user.
const QByteArray kPloy =
    "<?xml version=\"1.0\"?><user><id>1001</id><name>Ploy Srisuk</name><screen_name>ploy_travels</screen_name>"
    "<profile_image_url>http://127.0.0.1:8642/signin/avatar/1001.png</profile_image_url></user>";

// The manual clock lets a test stop in the middle of a tween: time moves by the amount given to
// advance().
plat::HostSettings manual() {
    plat::HostSettings s;
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    s.manualClock = true;
    return s;
}

}  // namespace

// One complete app with its fakes, built afresh for each case. Member order matters: host comes
// first because the web client, the views, the encrypted store and the maps are constructed from
// it, and reverse destruction keeps it alive until they are gone.
struct Rig {
    plat::Host host{manual()};
    testing::FakeWebClient web{host.scheduler()};
    testing::FakeWebViews views{host.scheduler()};
    testing::FakeLocalStore plain;
    testing::FakeEncryptedStore enc{host.scheduler()};
    testing::FakeLifecycle life;
    websvc::SignInProvider provider{{kKey, kSecret, kBase, 300}};
    std::shared_ptr<OrvixApp> app;
    testing::FakeMapViews maps{host};
    std::shared_ptr<testing::FakeMapView> map;
    QStringList reports;

    // The app is not started here, so a test can still change the stage, fill the stores or make
    // one fail before it calls start().
    explicit Rig(QSize size = {1024, 768}) {
        host.trace().setEcho(false);
        host.stage().setCpuArchitecture("x86");
        host.stage().setInDesktopWindow(true);
        host.stage().setOutputSize(size);
    }
    // The app goes before the services it uses.
    ~Rig() {
        // Taking the app off the stage comes first, then the Rig's own reference is dropped. Left
        // to member order, maps would be destroyed before app, since it is declared after it.
        host.stage().top()->removeChildren();
        app.reset();
    }
    // Finds the first unanswered request by the start of its path, so the caller need not spell
    // out the user id at the end. With no match it gives an empty QUrl, whose query items are
    // empty too, so a later comparison fails rather than crashes.
    QUrl pendingTo(const QString& pathStart) const {
        for (const auto& s : web.pending())
            if (s.request.url.path().startsWith(pathStart)) return s.request.url;
        return {};
    }
    // Must run before start(). A stored sign-in is split over two stores: token and secret in the
    // encrypted one, user id and name in the plain one.
    void storeSignIn() {
        enc.contents()[{"-orvix7-app-", "token"}] = "1001-storedtoken";
        enc.contents()[{"-orvix7-app-", "secret"}] = "storedsecret";
        plain.setValue("-orvix7-app-", "userId", "1001");
        plain.setValue("-orvix7-app-", "username", "ploy_travels");
    }
    // The app is handed over through a callback, and deliverPosted() runs the work posted so far.
    // The app and the map are therefore read only after that call.
    void start() {
        OrvixContext ctx;
        ctx.host = &host;
        ctx.web = &web;
        ctx.webViews = &views;
        ctx.localStore = &plain;
        ctx.encryptedStore = &enc;
        ctx.lifecycle = &life;
        ctx.settings.set(appcfg::key::SiteUrl, kBase);
        ctx.settings.set(appcfg::key::TwitterBaseUrl, kBase);
        ctx.settings.set(appcfg::key::TwitterConsumerKey, kKey);
        ctx.settings.set(appcfg::key::TwitterConsumerSecret, kSecret);
        ctx.settings.set(appcfg::key::RendezvousHost, "127.0.0.1:4222");
        ctx.mapViews = &maps;
        ctx.report = [this](const QString& l) { reports << l; };
        startOrvixApp(ctx, [this](std::shared_ptr<OrvixApp> a) { app = a; });
        host.scheduler().deliverPosted();
        map = maps.last();
    }
    // Requests to the sign-in service, answered by the stand-in.
    QStringList twitterRequests() const {
        QStringList out;
        for (const auto& r : web.history())
            if (r.url.path().startsWith("/oauth") || r.url.path().startsWith("/1/")) out << r.url.path();
        return out;
    }
    // Plays the service for as long as the app keeps asking. Each round answers at most one
    // request and then runs the posted work, because the app sends its next request only in
    // reaction to the answer. Rounds with nothing to answer change nothing, so the same call
    // serves the request token alone or the access token followed by the details.
    void serveSignIn() {
        for (int round = 0; round < 4; ++round) {
            for (const auto& s : web.pending()) {
                const QUrl u = s.request.url;
                if (!u.path().startsWith("/oauth") && !u.path().startsWith("/1/")) continue;
                // The query is passed fully encoded, so percent escapes reach the provider as
                // escapes and not partly decoded.
                const auto a = provider.handle("GET", u.path(), u.query(QUrl::FullyEncoded));
                web.respond(u.toString(), a.status, a.body);
                // Leaves the loop right after the answer, as answering can change the list being
                // walked.
                break;
            }
            host.scheduler().deliverPosted();
        }
    }
    // The button's own origin in stage coordinates, which follows the button when the layout moves
    // it.
    QPointF buttonCentre() const {
        return app->loginButton->localToGlobal(QPointF(0, 0));
    }
    // The point is taken once, so press and release land on the same spot even if the press starts
    // to move or scale the button.
    void tapButton() {
        const QPointF c = buttonCentre();
        host.stage().press(c);
        host.stage().release(c);
    }
    void advance(plat::Ms ms) { host.scheduler().advance(ms); }
    // Gives an empty string both for an empty text and for a field that is not there, so it can be
    // called on either screen.
    QString user() const { return app->txtUsername ? app->txtUsername->text() : QString(); }
    QString place() const { return app->location_statusText ? app->location_statusText->text() : QString(); }
    // visible() alone would not notice a button faded to alpha 0, shrunk to scale 0 or taken off
    // the stage, so all of these are tested. A button in mid-tween still counts as showing.
    bool buttonShows() const {
        auto b = app->loginButton;
        return b && b->visible() && b->alpha() > 0 && b->scaleX() > 0 && b->isOnStage();
    }
};

class OrvixAppTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheLayoutAndAsksTwitterNothing() {
        Rig r;
        r.start();
        QVERIFY(r.app);
        const auto& s = r.host.stage();
        QCOMPARE(s.scaleMode(), plat::ScaleMode::NoScale);
        QCOMPARE(s.align(), plat::StageAlign::TopLeft);
        QCOMPARE(s.quality(), plat::Quality::Low);
        QCOMPARE(r.app->perspectiveProjection().fieldOfView, 74.2652);
        // The centre is a fixed point, not half of the 1024 by 768 stage, which would be (512,
        // 384).
        QCOMPARE(r.app->perspectiveProjection().projectionCenter, QPointF(400, 240));
        QCOMPARE(r.app->debug()->out->text(), QString("CPU: x86\nstageWidth: 1024\nstageHeight: 768"));
        QVERIFY(r.host.trace().contains("1024 X 768"));
        QCOMPARE(r.app->debug()->parent(), static_cast<plat::Container*>(r.app.get()));
        QCOMPARE(r.app->connectionInfo_mc->x(), (1024 - ConnectionPanel::kWidth) / 2);
        QCOMPARE(r.app->connectionInfo_mc->y(), (768 - ConnectionPanel::kHeight) / 2);
        // The icon keeps 40 above the bottom edge: 768 - 40 = 728 here, and 800 - 40 = 760 after
        // the resize below.
        QCOMPARE(r.app->locationSourceIcon->y(), 728.0);
        QCOMPARE(r.app->background_mc->width(), 1024.0);
        // The map has a margin of 8 on each side, so its width is 1024 - 16 = 1008. It is laid out
        // already at the start although it is not on the stage yet.
        QCOMPARE(r.map->x(), 8.0);
        QCOMPARE(r.map->size().width(), 1008.0);
        QVERIFY(!r.map->isOnStage());
        QVERIFY(!r.buttonShows());
        QVERIFY(r.twitterRequests().isEmpty());
        QCOMPARE(r.app->serverAddress(), QString("rtmfp://127.0.0.1:4222/"));
        QCOMPARE(r.map->listeners(), 2);

        // Every resize of the window lays out again.
        r.host.stage().setOutputSize({1280, 800});
        // No posted work is run after the resize: the new layout has to be in place when
        // setOutputSize() returns.
        QCOMPARE(r.app->connectionInfo_mc->x(), (1280 - ConnectionPanel::kWidth) / 2);
        QCOMPARE(r.app->locationSourceIcon->y(), 760.0);
        QCOMPARE(r.map->size(), QSizeF(1264, 784));
        QCOMPARE(r.app->background_mc->height(), 800.0);
        QVERIFY(r.host.trace().contains("1280 X 800"));
        QCOMPARE(r.app->debug()->out->text(), QString("CPU: x86\nstageWidth: 1280\nstageHeight: 800"));
        QCOMPARE(r.host.stage().displayState(), plat::DisplayState::Normal);
    }

    void onArmTheStageGoesFullScreen() {
        Rig r;
        // Has to be set before start(), since the display state is checked straight after it. With
        // "x86" the stage stays in the normal state.
        r.host.stage().setCpuArchitecture("ARM");
        r.start();
        QCOMPARE(r.host.stage().displayState(), plat::DisplayState::FullScreen);
    }

    void storedSignInDetailsFirstThenPlace() {
        Rig r;
        r.storeSignIn();
        r.start();
        QCOMPARE(r.user(), QString("loading user data..."));
        QVERIFY(!r.buttonShows());
        // Frame 2 is the face for a signed-in user and frame 1 the one that offers the sign-in.
        // The frame is chosen while the button is still hidden.
        QCOMPARE(r.app->loginButton->currentFrame(), 2);
        QCOMPARE(r.twitterRequests(), QStringList{"/1/users/show/1001.xml"});
        const QUrl details = r.pendingTo("/1/users/show/");
        QCOMPARE(QUrlQuery(details).queryItemValue("oauth_token"), QString("1001-storedtoken"));
        // A callback belongs to the request for a new token; this request is made with the stored
        // token.
        QVERIFY(!QUrlQuery(details).hasQueryItem("oauth_callback"));
        // The URL given is only the beginning of the pending one, and the result is checked so
        // that a request that was never sent fails here.
        QVERIFY(r.web.respond(kBase + "/1/users/show/", 200, kPloy));
        r.host.scheduler().deliverPosted();
        QCOMPARE(r.user(), QString("@ploy_travels"));
        QVERIFY(r.buttonShows());
        QCOMPARE(r.app->loginButton->currentFrame(), 2);
        QCOMPARE(r.app->ownUser()->realname, QString("Ploy Srisuk"));
        QCOMPARE(r.app->ownUser()->deviceType, QString("x86"));
        QCOMPARE(r.app->ownUser()->imageURL, kBase + "/signin/avatar/1001.png");
        // The place arriving last must fill in its own text and leave the user text from the
        // details alone.
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        QCOMPARE(r.user(), QString("@ploy_travels"));
        QCOMPARE(r.place(), QString("Bangkok, Thailand"));
    }

    void storedSignInPlaceFirstThenDetails() {
        Rig r;
        r.storeSignIn();
        r.start();
        r.app->locationHandler(13.75, 100.5, "IP");
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        // The stored name stands in without the "@" until the details arrive, which then replace
        // it with "@ploy_travels". The button waits for the details even though the place is
        // known.
        QCOMPARE(r.user(), QString("ploy_travels"));
        QCOMPARE(r.place(), QString("Bangkok, Thailand"));
        QVERIFY(!r.buttonShows());
        r.web.respond(kBase + "/1/users/show/", 200, kPloy);
        r.host.scheduler().deliverPosted();
        QCOMPARE(r.user(), QString("@ploy_travels"));
        QVERIFY(r.buttonShows());
    }

    // Three ways to get no user: a refusal by status, well-formed XML without a user record, and a
    // body that does not parse. The last two come with status 200, so the status alone cannot
    // decide.
    void aFailedOrEmptyDetailsAnswerLeavesTheScreenAsItIs_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("refused") << 401 << QByteArray("bad signature");
        QTest::newRow("no user record") << 200 << QByteArray("<?xml version=\"1.0\"?><errors/>");
        QTest::newRow("not xml") << 200 << QByteArray("oops");
    }
    void aFailedOrEmptyDetailsAnswerLeavesTheScreenAsItIs() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Rig r;
        r.storeSignIn();
        r.start();
        r.web.respond(kBase + "/1/users/show/", status, body);
        r.host.scheduler().deliverPosted();
        QCOMPARE(r.user(), QString("loading user data..."));
        QVERIFY(!r.buttonShows());
        // The place still moves the text on to the stored name, but the button stays hidden
        // because there are no user details to continue with.
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        QCOMPARE(r.user(), QString("ploy_travels"));
        QVERIFY(!r.buttonShows());
        QCOMPARE(r.twitterRequests().size(), 1);  // nothing asks again
    }

    void signsInThroughTheWebViewAndGoesOnToTheMap() {
        Rig r;
        r.start();
        // The latitude matters at the end of this test: without one other than zero the session
        // would be made but not given the own user.
        r.app->locationHandler(13.75, 100.5, "A-GPS");
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        QCOMPARE(r.user(), QString("Connect with Twitter..."));
        QCOMPARE(r.place(), QString("Bangkok, Thailand"));
        QVERIFY(r.buttonShows());
        QCOMPARE(r.app->loginButton->currentFrame(), 1);
        QVERIFY(r.twitterRequests().isEmpty());

        r.tapButton();
        // 100 ms is inside the button's tween, so the scale must lie strictly between 0 and 1. The
        // further 240 ms below bring the total to 340 ms, by when the tween is over and the view
        // is open.
        r.advance(100);
        QVERIFY(r.app->loginButton->scaleX() < 1 && r.app->loginButton->scaleX() > 0);
        r.tapButton();  // a second tap during the tween does nothing
        QVERIFY(r.views.views.empty());
        r.advance(240);
        QCOMPARE(r.views.views.size(), size_t(1));
        auto view = r.views.last();
        // The view keeps the same margin of 8 as the map: 1024 - 16 = 1008 wide and 768 - 16 = 752
        // high.
        QCOMPARE(view->viewport(), QRectF(8, 8, 1008, 752));
        QVERIFY(view->focused);
        QCOMPARE(r.twitterRequests(), QStringList{"/oauth/request_token"});
        // Only the request token can be answered here. The chain then stops at the authorise page,
        // which waits for the user's choice.
        r.serveSignIn();
        QCOMPARE(view->loads.size(), size_t(1));
        const QUrl authorize = view->loads[0];
        // Stands for the user pressing the page's allow button. The token is read from the URL the
        // view was told to load, so the decision applies to this very sign-in.
        const auto decision = r.provider.handle(
            "POST", "/oauth/authorize", {},
            "oauth_token=" + QUrlQuery(authorize).queryItemValue("oauth_token").toUtf8() + "&choice=allow");
        // The provider answers with a redirect. Sending the view there is how the app learns of
        // the decision.
        view->navigate(QUrl(QString::fromUtf8(decision.location)));
        r.host.scheduler().deliverPosted();
        r.serveSignIn();  // the access token, then the details
        // Compared before the screen texts, so a refused request shows its reason here instead of
        // surfacing later as a wrong text.
        QCOMPARE(r.provider.lastRefusal(), QString());
        QVERIFY(!view->isOpen());
        QCOMPARE(r.twitterRequests(),
                 (QStringList{"/oauth/request_token", "/oauth/access_token", "/1/users/show/1001.xml"}));
        QCOMPARE(r.user(), QString("@ploy_travels"));
        QCOMPARE(r.app->loginButton->currentFrame(), 2);
        QVERIFY(r.buttonShows());

        // The sign-in is stored: the token and its secret in the keyring only.
        const auto keyring = r.enc.contents();
        QVERIFY(keyring.value({"-orvix7-app-", "token"}).startsWith("1001-"));
        QVERIFY(!keyring.value({"-orvix7-app-", "secret"}).isEmpty());
        QCOMPARE(r.plain.value("-orvix7-app-", "userId").value_or(""), QString("1001"));
        QCOMPARE(r.plain.value("-orvix7-app-", "username").value_or(""), QString("ploy_travels"));
        // value() gives an optional, so this asks that the entries do not exist at all, not merely
        // that they are empty.
        QVERIFY(!r.plain.value("-orvix7-app-", "token") && !r.plain.value("-orvix7-app-", "secret"));
        QVERIFY(r.plain.flushes >= 1);
        // Nothing secret ever reached the trace.
        for (const QString& line : r.host.trace().lines())
            QVERIFY2(!line.contains(keyring.value({"-orvix7-app-", "secret"})) && !line.contains(kSecret) &&
                         !line.contains(keyring.value({"-orvix7-app-", "token"})),
                     qPrintable(line));

        // Continue: the map screen, the session made and connected.
        r.tapButton();
        // The texts change at once with the tap, while the frame changes only after the tween:
        // still 1 at 100 ms, 2 at 260 ms.
        QCOMPARE(r.user(), QString("loading map..."));
        QCOMPARE(r.place(), QString());
        r.advance(100);
        QCOMPARE(r.app->currentFrame(), 1);
        r.advance(160);
        QCOMPARE(r.app->currentFrame(), 2);
        QVERIFY(!r.app->connectionInfo_mc && !r.app->locationSourceIcon);
        QVERIFY(r.app->background_mc);
        // The last child is drawn in front, so the map must be at the highest index or the
        // background would cover it.
        QCOMPARE(r.app->childAt(r.app->numChildren() - 1), std::static_pointer_cast<plat::DisplayObject>(r.map));
        QVERIFY(r.app->session());
        QCOMPARE(r.app->session()->myUser, r.app->ownUser());
    }

    void aDeniedSignInBringsTheButtonBackForANewAttempt() {
        Rig r;
        r.start();
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        r.tapButton();
        r.advance(400);
        r.serveSignIn();
        auto view = r.views.last();
        const auto decision = r.provider.handle(
            "POST", "/oauth/authorize", {},
            "oauth_token=" + QUrlQuery(view->loads[0]).queryItemValue("oauth_token").toUtf8() + "&choice=deny");
        view->navigate(QUrl(QString::fromUtf8(decision.location)));
        r.host.scheduler().deliverPosted();
        QVERIFY(!view->isOpen());
        QVERIFY(r.buttonShows());
        // The tween shrank the button before the view opened, so scale and alpha must be back at
        // exactly 1, not just above zero as buttonShows() asks.
        QCOMPARE(r.app->loginButton->scaleX(), 1.0);
        QCOMPARE(r.app->loginButton->alpha(), 1.0);
        QCOMPARE(r.user(), QString("Connect with Twitter..."));
        r.tapButton();
        r.advance(400);
        // The fake keeps closed views in its list, so a second attempt shows up as a second entry,
        // and last() is the new one.
        QCOMPARE(r.views.views.size(), size_t(2));
        QVERIFY(r.views.last()->isOpen());
    }

    // The way out of the sign-in page: its close button, or the page not
    // loading, closes the view and the sign-in face comes back for a new
    // attempt, as after a denial.
    void leavingTheSignInPageBringsTheButtonBack_data() {
        QTest::addColumn<bool>("pageFails");
        QTest::newRow("authorise page not loaded") << true;
        QTest::newRow("close button") << false;
    }
    void leavingTheSignInPageBringsTheButtonBack() {
        QFETCH(bool, pageFails);
        Rig r;
        r.start();
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        r.tapButton();
        r.advance(400);
        r.serveSignIn();
        auto view = r.views.last();
        // Makes sure there is a page to fail before loads[0] is used below.
        QCOMPARE(view->loads.size(), size_t(1));
        if (pageFails)
            view->failLoad(view->loads[0], "net::ERR_NAME_NOT_RESOLVED");
        else
            view->pressClose();
        r.host.scheduler().deliverPosted();
        QVERIFY(!view->isOpen());
        QVERIFY(r.buttonShows());
        QCOMPARE(r.app->loginButton->currentFrame(), 1);
        QCOMPARE(r.app->loginButton->alpha(), 1.0);
        QCOMPARE(r.user(), QString("Connect with Twitter..."));
        // Leaving the page gives no approval, so the app must not go on to ask for an access
        // token.
        QCOMPARE(r.twitterRequests(), QStringList{"/oauth/request_token"});
        r.tapButton();
        r.advance(400);
        QCOMPARE(r.views.views.size(), size_t(2));
        QVERIFY(r.views.last()->isOpen());
    }

    void aFailedTokenRequestClosesTheViewAndTheButtonComesBack() {
        Rig r;
        r.start();
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        r.tapButton();
        r.advance(400);
        // Fails one step earlier than the page tests: the view is already open at this point, but
        // no authorise page has been loaded into it.
        QVERIFY(r.web.fail(kBase + "/oauth/request_token"));
        r.host.scheduler().deliverPosted();
        QCOMPARE(r.views.openCount(), 0);
        QVERIFY(r.buttonShows());
    }

    void placeNameWithoutACityAndTheSourceIcon() {
        Rig r;
        r.start();
        // The icon's frame is picked by the source text. An unknown source such as "somewhere"
        // expects frame 1, the same as "ERROR".
        const std::pair<const char*, int> sources[] = {{"A-GPS", 2}, {"IP", 3}, {"ERROR", 1}, {"somewhere", 1}};
        for (const auto& [source, frame] : sources) {
            r.app->locationHandler(1, 2, source);
            QCOMPARE(r.app->locationSourceIcon->currentFrame(), frame);
        }
        // With neither city nor country the user text reports a failed connection, and the button
        // that a named place would bring stays away.
        r.app->locationNameHandler(std::nullopt, std::nullopt);
        QCOMPARE(r.user(), QString("Connection Failed..."));
        QVERIFY(!r.buttonShows());
    }

    void theSessionConnectsOnlyWithALatitudeOtherThanZero_data() {
        QTest::addColumn<double>("lat");
        QTest::addColumn<bool>("connects");
        // NaN is a mark for the test itself: locationHandler() is then not called and the app
        // keeps the latitude it started with. The southern row shows that negative values count,
        // so the rule is "not zero" and not "above zero".
        QTest::newRow("unset") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("south") << -33.87 << true;
    }
    void theSessionConnectsOnlyWithALatitudeOtherThanZero() {
        QFETCH(double, lat);
        QFETCH(bool, connects);
        Rig r;
        r.start();
        if (!std::isnan(lat)) r.app->locationHandler(lat, 151.2, "IP");
        r.app->connect();
        QVERIFY(r.app->session());
        QVERIFY(r.app->session()->debugMode);
        // The session exists in each row; what tells a connected one apart is that it holds the
        // app's own user.
        QCOMPARE(r.app->session()->myUser == r.app->ownUser(), connects);
    }

    // Two screens times two ways out make four runs, each with a new Rig because an exit code,
    // once set, would carry over to the next run.
    void exitRules() {
        for (int screen = 1; screen <= 2; ++screen) {
            for (const char* how : {"deactivate", "back"}) {
                Rig r;
                r.start();
                if (screen == 2) r.app->connect();
                r.life.activate();
                QVERIFY(r.life.keepAwake());
                // Escape and other keys are no way out.
                plat::KeyEvent esc;
                esc.keyCode = Qt::Key_Escape;
                r.host.stage().keyUp(esc);
                QVERIFY(!r.life.exitCode);
                // The QByteArray compares the characters; comparing the two char pointers directly
                // would compare addresses.
                if (QByteArray(how) == "back") r.life.pressBack();
                else r.life.deactivate();
                // The default of -1 makes a missing exit fail the comparison, where a default of 0
                // would look like a proper exit.
                QCOMPARE(r.life.exitCode.value_or(-1), 0);
            }
        }
    }

    void aLockedKeyringIsNoSignInEvenWithANameInThePlainStore() {
        Rig r;
        r.storeSignIn();
        // Set after storing, so the keyring does hold a token but reading it fails. The failure is
        // reported once, and the app must not fall back on the name in the plain store, or the
        // text below would be "ploy_travels".
        r.enc.failing = true;
        r.start();
        QCOMPARE(r.reports.size(), 1);
        QVERIFY(r.twitterRequests().isEmpty());
        r.app->locationNameHandler(QString("Bangkok"), QString("Thailand"));
        QCOMPARE(r.user(), QString("Connect with Twitter..."));
        QVERIFY(r.buttonShows());
    }
};

// The test class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included
// after it for the slots to be found and linked.
QTEST_MAIN(OrvixAppTest)
#include "test_orvixapp.moc"
