// The sign-in object: what it signs, and the web-view flow against the local
// sign-in stand-in (which checks every signature, nonce and timestamp).
#include "OAuth.h"
#include "TwitterClient.h"
#include "fakes/fake_web_client.h"
#include "fakes/fake_web_view.h"
#include "signin_provider.h"

#include <QTest>
#include <QUrlQuery>

using namespace oauth;

namespace {
const QString kBase = "http://127.0.0.1:8642";
const QString kCallback = kBase + "/orvix.html";
const QString kKey = "ck0123456789abcdefghij";
const QString kSecret = "cs0123456789abcdefghijklmnopqrstuvwxyzABCDE";

// Keeps the parameter names in the order they stand in the query, so a test can check the order as
// well as the set: "Since=1&count=5" gives Since, count.
QStringList names(const QString& query) {
    QStringList out;
    for (const QString& piece : query.split('&')) out << piece.section('=', 0, 0);
    return out;
}
// Decodes fully, so that an encoded callback can be compared with the plain kCallback. A missing
// parameter gives an empty string.
QString param(const QUrl& url, const QString& name) {
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}
}  // namespace

// A sign-in object wired to a fake web client that the stand-in answers.
struct Rig {
    // The order of these members matters: web and views are built on sched, and oauth on web and
    // scope, so those must exist first and outlive what uses them.
    plat::Scheduler sched;
    plat::Scope scope = plat::Scope::open();
    testing::FakeWebClient web{sched};
    testing::FakeWebViews views{sched};
    websvc::SignInProvider provider{{kKey, kSecret, kBase, 300}};
    OAuth oauth{web, scope, kBase};
    std::vector<OAuthEvent> notices;
    std::vector<QUrl> served;

    Rig() {
        oauth.consumerKey = kKey;
        oauth.consumerSecret = kSecret;
        oauth.setCallbackURL(kCallback);
        oauth.pinlessAuth = true;
        for (const char* type : {OAuthEvent::COMPLETE, OAuthEvent::ERROR})
            oauth.listenFor<OAuthEvent>(type, scope, [this](const OAuthEvent& e) { notices.push_back(e); });
    }
    // This runs before any member is destroyed. The listeners registered with the scope write to
    // notices through this, so the scope is closed while notices still exists.
    ~Rig() { scope.close(); }

    // Lets the stand-in answer every waiting request, then delivers.
    void serve() {
        // An answer may cause a further request, which the next round picks up. A round with
        // nothing waiting only delivers posted work. The list is copied first, as answering may
        // change what is pending.
        for (int round = 0; round < 4; ++round) {
            const auto pending = web.pending();
            for (const auto& s : pending) {
                const QUrl u = s.request.url;
                served.push_back(u);
                // The query is passed on still encoded, since the signature was made over encoded
                // values and decoding could turn data into separators.
                const auto a = provider.handle("GET", u.path(), u.query(QUrl::FullyEncoded));
                web.respond(u.toString(), a.status, a.body);
            }
            // Delivery comes after the whole round, giving the sign-in object its answers before
            // pending is read again.
            sched.deliverPosted();
        }
    }
    // Sets the view before starting, because without one the flow stops after the request token.
    // When that token is granted, the authorise page is already in loads on return. The cast gives
    // tests the fake's own controls, such as navigate and pressClose.
    std::shared_ptr<testing::FakeWebView> startInView() {
        auto v = views.open(QRectF(8, 8, 1008, 752));
        oauth.webView = v;
        oauth.getAuthorizationRequest();
        serve();
        return std::static_pointer_cast<testing::FakeWebView>(v);
    }
    // Plays the authorise page's Allow (or Deny): where the browser goes next.
    QUrl decide(const QUrl& authorize, bool allow) {
        // The redirect is returned, not followed, so a test can alter the address, send others
        // before it or make its load fail.
        const auto a = provider.handle("POST", "/oauth/authorize", {},
                                       "oauth_token=" + param(authorize, "oauth_token").toUtf8() +
                                           (allow ? "&choice=allow" : "&choice=deny"));
        return QUrl(QString::fromUtf8(a.location));
    }
};

// Each test builds its own Rig, so tokens, notices and listeners do not carry over from one test
// to another.
class OAuthTest : public QObject {
    Q_OBJECT

private slots:
    void signsWithTheStepsParametersInOrder() {
        Rig r;
        r.oauth.oauthToken = "tok";
        r.oauth.oauthTokenSecret = "sec";
        // No step: token, no callback, no verifier.
        QString q = r.oauth.getSignedRequest("GET", kBase + "/1/users/show/1.xml");
        QCOMPARE(names(q), (QStringList{"oauth_consumer_key", "oauth_nonce", "oauth_signature_method", "oauth_timestamp",
                                        "oauth_token", "oauth_version", "oauth_signature"}));
        // Names sort by character code, which puts the capital S of Since before count. The
        // signature comes last, outside the sorted part, and _method is left out of the query.
        q = r.oauth.getSignedRequest("POST", kBase + "/x", {{"status", "hi"}, {"count", "5"}, {"Since", "1"}, {"_method", "PUT"}});
        QCOMPARE(names(q), (QStringList{"Since", "count", "oauth_consumer_key", "oauth_nonce", "oauth_signature_method",
                                        "oauth_timestamp", "oauth_token", "oauth_version", "status", "oauth_signature"}));

        // The request-token step: callback, no token.
        r.oauth.getAuthorizationRequest();
        // The request is left unanswered so that its address can be examined.
        QCOMPARE(r.web.pending().size(), size_t(1));
        const QUrl first = r.web.pending().front().request.url;
        QCOMPARE(first.path(), QString("/oauth/request_token"));
        QCOMPARE(names(first.query()), (QStringList{"oauth_callback", "oauth_consumer_key", "oauth_nonce",
                                                    "oauth_signature_method", "oauth_timestamp", "oauth_version",
                                                    "oauth_signature"}));
        QCOMPARE(param(first, "oauth_callback"), kCallback);
        // Two requests in the same second never share a nonce.
        QVERIFY(param(first, "oauth_nonce") != QUrlQuery(q).queryItemValue("oauth_nonce"));
        QCOMPARE(param(first, "oauth_nonce").size(), 32);
    }

    void publishedExampleThroughTheObject() {
        // OAuth Core 1.0's photos example, with its nonce and timestamp.
        Rig r;
        // A second object is used so the service address can differ. It borrows the web client and
        // scope of the Rig, which is declared first and so outlives it.
        OAuth o(r.web, r.scope, "http://photos.example.net");
        o.consumerKey = "dpf43f3p2l4k3l03";
        o.consumerSecret = "kd24iq12o263ja94";
        o.oauthToken = "nnpp935s01sl7vtp";
        o.oauthTokenSecret = "pfsferu6ol9j7j98";
        // With the nonce and clock fixed, the signature is the same on each run and can be
        // compared with a known text.
        o.setNonceSource([] { return QString("kllo9940pd9333jh"); });
        // The clock gives milliseconds; the extra 400 is rounded away, leaving the timestamp
        // 1191242096.
        o.setWallClock([] { return qint64(1191242096) * 1000 + 400; });
        const QString q =
            o.getSignedRequest("GET", "http://photos.example.net/photos", {{"file", "vacation.jpg"}, {"size", "original"}});
        // The signature is Base64, whose plus, slash and equals signs must be encoded in a query.
        // Decoded, it reads tR3+Ty81lMeYAr/Fid0kMTYa/WM=.
        QVERIFY(q.endsWith("&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D"));
        QVERIFY(q.startsWith("file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=kllo9940pd9333jh&"));
    }

    void timestampsAndAnswerPieces() {
        // Milliseconds are rounded to the nearest second, not cut off: 1499 gives 1, while 1500
        // gives 2.
        QCOMPARE(OAuth::timestampOf(1499), QString("1"));
        QCOMPARE(OAuth::timestampOf(1500), QString("2"));
        QCOMPARE(OAuth::timestampOf(1318622958000), QString("1318622958"));

        // A piece with a second "=" gives only the text between the first two.
        Rig r;
        // With pinlessAuth off, the object does not wait for a view. It reports COMPLETE as soon
        // as the request token arrives, with the authorise address for the caller to open.
        r.oauth.pinlessAuth = false;
        r.oauth.getAuthorizationRequest();
        r.web.respond(kBase, 200, "oauth_token=ab=cd&oauth_token_secret=s");
        r.sched.deliverPosted();
        QCOMPARE(r.oauth.oauthToken, QString("ab"));
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::COMPLETE));
        QCOMPARE(r.notices[0].url, kBase + "/oauth/authorize?oauth_token=ab");
        // The request token's secret is not the access token's.
        QCOMPARE(r.oauth.oauthTokenSecret, QString());
    }

    void properties() {
        Rig r;
        OAuth o(r.web, r.scope, kBase);
        // A callback that was never set reads as "oob", and one that is set reads back unencoded,
        // space included.
        QCOMPARE(o.callbackURL(), QString("oob"));
        o.setCallbackURL("http://a.example/p?x=1 2");
        QCOMPARE(o.callbackURL(), QString("http://a.example/p?x=1 2"));
        QCOMPARE(o.serviceHost(), kBase);
        // A host without a scheme gets https, except the loopback address, which gets http. An
        // address that already has a scheme keeps it.
        o.setServiceHost("api.example.com");
        QCOMPARE(o.serviceHost(), QString("https://api.example.com"));
        o.setServiceHost("127.0.0.1:8642");
        QCOMPARE(o.serviceHost(), QString("http://127.0.0.1:8642"));
        o.setServiceHost("https://api.example.com");
        QCOMPARE(o.serviceHost(), QString("https://api.example.com"));
        QVERIFY(!o.userId() && !o.username());
        // An empty name counts as no name, so callers need only test whether the optional holds a
        // value.
        o.setUsername("");
        QVERIFY(!o.username());
    }

    void signsInThroughTheWebView() {
        Rig r;
        auto view = r.startInView();
        QCOMPARE(view->loads.size(), size_t(1));
        const QUrl authorize = view->loads[0];
        QCOMPARE(authorize.toString(QUrl::RemoveQuery), kBase + "/oauth/authorize");
        // At this stage oauthToken holds the request token. The access token replaces it later,
        // which the "1001-" prefix below shows.
        QCOMPARE(param(authorize, "oauth_token"), r.oauth.oauthToken);
        QVERIFY(r.notices.empty());

        // Pages that merely carry a verifier, or answer for another token,
        // change nothing.
        const QUrl back = r.decide(authorize, true);
        QCOMPARE(back.path(), QString("/orvix.html"));
        const QString verifier = param(back, "oauth_verifier");
        // All three addresses carry the real verifier and each fails on another point: the first
        // on the host, though its token is right, the second on the path, the third on the token.
        for (const QString& foreign :
             {QString("http://evil.example/orvix.html?oauth_token=%1&oauth_verifier=%2").arg(r.oauth.oauthToken, verifier),
              kBase + "/other.html?oauth_verifier=" + verifier,
              kCallback + "?oauth_token=someoneelse&oauth_verifier=" + verifier}) {
            view->navigate(QUrl(foreign));
            r.sched.deliverPosted();
        }
        QVERIFY(r.web.pending().empty());
        QVERIFY(r.notices.empty());

        // The address change reaches the object only when posted work is delivered, so the access
        // request is not there until after the next line.
        view->navigate(back);
        r.sched.deliverPosted();
        QCOMPARE(r.web.pending().size(), size_t(1));
        const QUrl access = r.web.pending().front().request.url;
        QCOMPARE(access.path(), QString("/oauth/access_token"));
        QCOMPARE(param(access, "oauth_verifier"), verifier);
        QCOMPARE(param(access, "oauth_callback"), kCallback);
        r.serve();
        QCOMPARE(r.provider.lastRefusal(), QString());
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::COMPLETE));
        // An empty address marks a finished sign-in, unlike the COMPLETE notice with pinlessAuth
        // off, which carries the page to open.
        QCOMPARE(r.notices[0].url, QString());
        QCOMPARE(r.oauth.userId().value_or(""), QString("1001"));
        QCOMPARE(r.oauth.username().value_or(""), QString("ploy_travels"));
        QVERIFY(r.oauth.oauthToken.startsWith("1001-"));
        QVERIFY(!r.oauth.oauthTokenSecret.isEmpty());
        // The object never closes the view; the watch ended with the verifier.
        QVERIFY(view->isOpen());
        QCOMPARE(view->listenerCount(plat::WebView::ADDRESS_CHANGE), 0);

        // The client's signed details request passes the stand-in's checks,
        // callback and verifier included.
        TwitterClient client(r.web, r.scope, kBase);
        // The client takes the user name from the signed-in object at once, before any request of
        // its own has been answered.
        client.setAuthorizer(&r.oauth);
        QCOMPARE(client.username.value_or(""), QString("ploy_travels"));
        std::vector<TwitterUser> users;
        client.listenFor<TwitterEvent>(TwitterEvent::COMPLETE, r.scope, [&](const TwitterEvent& e) { users = e.users; });
        client.loadUserInfo("1001");
        r.serve();
        QCOMPARE(r.provider.lastRefusal(), QString());
        QCOMPARE(users.size(), size_t(1));
        QCOMPARE(users[0].screen_name, QString("ploy_travels"));
        QCOMPARE(users[0].name, QString("Ploy Srisuk"));
        QCOMPARE(users[0].profile_image_url, kBase + "/signin/avatar/1001.png");
    }

    // A denial leaves the address listener in place, whereas success and cancelling both remove
    // it. The notice also carries the address, which the other errors leave empty.
    void denialIsReportedAndTheWatchGoesOn() {
        Rig r;
        auto view = r.startInView();
        const QUrl denied = r.decide(view->loads[0], false);
        view->navigate(denied);
        r.sched.deliverPosted();
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::ERROR));
        QCOMPARE(r.notices[0].message, QString("User Denied"));
        QCOMPARE(r.notices[0].url, denied.toString());
        QCOMPARE(view->listenerCount(plat::WebView::ADDRESS_CHANGE), 1);

        // A new attempt with a new view signs in.
        view->close();
        // Starting again replaces the view and asks for a new request token, so the denied one
        // plays no part in the second attempt.
        auto second = r.startInView();
        second->navigate(r.decide(second->loads[0], true));
        r.sched.deliverPosted();
        r.serve();
        QCOMPARE(r.notices.size(), size_t(2));
        QCOMPARE(r.notices[1].type(), QString(OAuthEvent::COMPLETE));
        QVERIFY(r.oauth.userId());
    }

    // Takes a genuine approval address and adds a denied parameter for the same token. The
    // verifier must win, giving one COMPLETE and no ERROR.
    void anAddressWithVerifierAndDenialCountsAsApproval() {
        Rig r;
        auto view = r.startInView();
        QUrl back = r.decide(view->loads[0], true);
        QUrlQuery q(back);
        q.addQueryItem("denied", r.oauth.oauthToken);
        back.setQuery(q);
        view->navigate(back);
        r.sched.deliverPosted();
        r.serve();
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::COMPLETE));
    }

    void aFailedTokenRequestIsAnErrorWithoutAddressOrSecrets() {
        Rig r;
        r.oauth.consumerSecret = "not-the-secret";
        auto view = r.startInView();
        QVERIFY(view->loads.empty());
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::ERROR));
        QCOMPARE(r.notices[0].url, QString());
        QVERIFY(!r.notices[0].message.isEmpty());

        // A network failure text that quotes the address loses its query.
        Rig n;
        n.oauth.getAuthorizationRequest();
        // The failure text holds the whole signed address. The notice must lose everything from
        // the query, but keep the words after it, such as "refused".
        n.web.fail(kBase, "Error transferring " + n.web.pending().front().request.url.toString() + " - refused");
        n.sched.deliverPosted();
        QCOMPARE(n.notices.size(), size_t(1));
        QVERIFY(!n.notices[0].message.contains("oauth_"));
        QVERIFY(n.notices[0].message.contains("refused"));
    }

    // The way out of a sign-in page: the view's close button at any step, or
    // a page that does not load. Either ends the attempt with an error notice
    // without address, and nothing of it carries on afterwards.
    void leavingTheViewEndsTheAttempt_data() {
        // The message column holds only the beginning of the expected text, as a load failure may
        // go on to name the address.
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("message");
        QTest::newRow("authorise page not loaded") << "page fails" << "net::ERR_CONNECTION_REFUSED";
        QTest::newRow("closed on the authorise page") << "close on page" << "User Cancelled";
        QTest::newRow("closed while the request token loads") << "close before page" << "User Cancelled";
        QTest::newRow("closed while the access token loads") << "close after verifier" << "User Cancelled";
    }
    void leavingTheViewEndsTheAttempt() {
        QFETCH(QString, when);
        QFETCH(QString, message);
        Rig r;
        // The view is opened by hand because startInView would answer the first request at once,
        // leaving no moment to close the view before the page.
        auto view = std::static_pointer_cast<testing::FakeWebView>(r.views.open(QRectF(8, 8, 1008, 752)));
        r.oauth.webView = view;
        r.oauth.getAuthorizationRequest();
        if (when == "close before page") {
            // The close is delivered before the request is answered, so the object already knows
            // the attempt is over when the token could arrive.
            view->pressClose();
            r.sched.deliverPosted();
        }
        r.serve();
        if (when == "page fails") {
            // The engine's failure text quotes the address; its query (the
            // request token) does not reach the notice.
            view->failLoad(view->loads.at(0), message + " at " + view->loads.at(0).toString());
        } else if (when == "close on page") {
            view->pressClose();
        } else if (when == "close after verifier") {
            // The verifier has been accepted and the access request is waiting when the view
            // closes, the latest point at which a user can still cancel.
            view->navigate(r.decide(view->loads.at(0), true));
            r.sched.deliverPosted();
            QCOMPARE(r.web.pending().size(), size_t(1));
            view->pressClose();
        }
        r.sched.deliverPosted();
        // Serving once more gives any request left over from the ended attempt its answer. The
        // checks below then show that this brings no second notice, page or user id.
        r.serve();
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::ERROR));
        QCOMPARE(r.notices[0].url, QString());
        QVERIFY2(r.notices[0].message.startsWith(message), qPrintable(r.notices[0].message));
        QVERIFY(!r.notices[0].message.contains("oauth_token"));
        QVERIFY(r.web.pending().empty());
        // Closing before the page means the authorise address is never loaded; in the other cases
        // it was loaded once before the attempt ended.
        QCOMPARE(view->loads.size(), size_t(when == "close before page" ? 0 : 1));
        QVERIFY(!r.oauth.userId());
        QCOMPARE(view->listenerCount(plat::WebView::ADDRESS_CHANGE), 0);

        // The next attempt, in a new view, signs in.
        view->close();
        auto second = r.startInView();
        second->navigate(r.decide(second->loads.at(0), true));
        r.sched.deliverPosted();
        r.serve();
        QCOMPARE(r.notices.size(), size_t(2));
        QCOMPARE(r.notices[1].type(), QString(OAuthEvent::COMPLETE));
    }

    // The callback page need not exist: its address alone carries the answer.
    void aCallbackPageThatDoesNotLoadStillSignsIn() {
        Rig r;
        auto view = r.startInView();
        // The same kind of failure on the authorise page ends the attempt with an error. Here the
        // failed address is the callback with its token and verifier, so it is treated as the
        // answer.
        view->failLoad(r.decide(view->loads.at(0), true), "net::ERR_NAME_NOT_RESOLVED");
        r.sched.deliverPosted();
        r.serve();
        QCOMPARE(r.notices.size(), size_t(1));
        QCOMPARE(r.notices[0].type(), QString(OAuthEvent::COMPLETE));
        QVERIFY(r.oauth.userId());
    }

    // The request token is fetched, but with pinlessAuth on and no view there is nowhere to load
    // the authorise page. The object then sends neither a notice nor a further request.
    void withoutAWebViewTheFlowStopsQuietly() {
        Rig r;
        r.oauth.getAuthorizationRequest();
        r.serve();
        QVERIFY(r.notices.empty());
        QVERIFY(r.web.pending().empty());
    }
};

// The web views are fakes, so a core application without a display is enough.
QTEST_GUILESS_MAIN(OAuthTest)
#include "test_oauth.moc"
