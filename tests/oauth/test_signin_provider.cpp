// The local sign-in stand-in refuses what a real service refuses: a wrong
// signature, a repeated nonce, a stale timestamp, an unknown token, a
// missing verifier. Requests are signed with the app's own signer.
#include "signin_provider.h"
#include "signing.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace websvc;

namespace {
// These tests drive the provider through its handle() calls without a network: each one makes a
// provider, builds queries with signedQuery(), and checks the status, the redirect or
// lastRefusal(). The clock is the field `now`, which a lambda hands to the provider, so timestamps
// are exact and no test waits. State inside a provider carries a sign-in forward: a request token
// is issued, allowed, then traded for an access token, and those calls must come in that order.
// Nonces come from one counter shared by the tests, so a query repeats a nonce only where a test
// asks for it.
const QString kBase = "http://127.0.0.1:9";
const QString kKey = "ck0123456789abcdefghij";
const QString kSecret = "cs0123456789abcdefghijklmnopqrstuvwxyzABCDE";
}  // namespace

class SignInProviderTest : public QObject {
    Q_OBJECT

    qint64 now = 1700000000;
    // QTest runs the test functions on one object, so this keeps counting from one test or data
    // row to the next.
    int nonces = 0;

    // The provider reads `now` at each call through the captured `this`, so it must not outlive
    // the test object. The 300 is the limit that the stale and future rows overstep by one second.
    SignInProvider make() { return SignInProvider({kKey, kSecret, kBase, 300}, [this] { return now; }); }

    // A signed query for `path` as a client would send it.
    QString signedQuery(const QString& method, const QString& path, oauth::Params extra, const QString& tokenSecret,
                        qint64 ts = -1, QString nonce = {}) {
        // An empty nonce means the next one from the counter: n1, n2 and so on. Passing one
        // explicitly is how a test repeats it.
        if (nonce.isEmpty()) nonce = QString("n%1").arg(++nonces);
        oauth::Params p{{"oauth_consumer_key", kKey},
                        {"oauth_nonce", nonce},
                        {"oauth_signature_method", "HMAC-SHA1"},
                        {"oauth_timestamp", QString::number(ts < 0 ? now : ts)},
                        {"oauth_version", "1.0"}};
        // The extras are appended and replace nothing, so passing a name from the list above would
        // send it twice.
        p += extra;
        // The signature covers the full URL, while handle() is given the path alone. The two agree
        // because make() passes the same kBase to the provider.
        return oauth::sign(method, kBase + path, p, kSecret, tokenSecret).query();
    }
    static QHash<QString, QString> answer(const QByteArray& body) {
        QHash<QString, QString> out;
        // If a name appeared twice, the later value would replace the earlier one. The item list
        // is returned by value, so it outlives the temporary query it came from.
        for (const auto& [k, v] : QUrlQuery(QString::fromUtf8(body)).queryItems(QUrl::FullyDecoded)) out.insert(k, v);
        return out;
    }

private slots:
    // One provider serves the steps up to the avatar, since later steps use tokens it issued
    // earlier. Each signed call takes a fresh nonce, so no refusal here can come from a repeated
    // one.
    void wholeSignInAndDetails() {
        SignInProvider sp = make();
        const QString cb = "http://127.0.0.1:9/orvix.html";
        // There is no token yet, so the token secret is empty and the consumer secret alone keys
        // the signature.
        SignInAnswer a = sp.handle("GET", "/oauth/request_token",
                                   signedQuery("GET", "/oauth/request_token", {{"oauth_callback", cb}}, ""));
        QCOMPARE(a.status, 200);
        const auto rt = answer(a.body);
        QVERIFY(!rt.value("oauth_token").isEmpty());
        QVERIFY(!rt.value("oauth_token_secret").isEmpty());

        // The consent page is opened by the user's browser, so this request carries the token but
        // no signature.
        a = sp.handle("GET", "/oauth/authorize", "oauth_token=" + rt.value("oauth_token"));
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.contains("Allow") && a.body.contains("Deny"));

        // The choice travels in the form body and the query stays empty. The user field decides
        // whose account the access token stands for: 1002 here comes back as user_id below.
        a = sp.handle("POST", "/oauth/authorize", {},
                      "oauth_token=" + rt.value("oauth_token").toUtf8() + "&user=1002&choice=allow");
        QCOMPARE(a.status, 302);
        const QUrl back(QString::fromUtf8(a.location));
        QCOMPARE(back.path(), QString("/orvix.html"));
        const QUrlQuery bq(back);
        QCOMPARE(bq.queryItemValue("oauth_token"), rt.value("oauth_token"));
        const QString verifier = bq.queryItemValue("oauth_verifier");
        QVERIFY(!verifier.isEmpty());

        // The access step must be signed with the request token's secret.
        const oauth::Params access{{"oauth_callback", cb}, {"oauth_token", rt.value("oauth_token")}, {"oauth_verifier", verifier}};
        // This refusal must leave the request token and its verifier usable, because the next call
        // sends the same two and expects 200.
        a = sp.handle("GET", "/oauth/access_token", signedQuery("GET", "/oauth/access_token", access, ""));
        QCOMPARE(a.status, 401);
        QCOMPARE(sp.lastRefusal(), QString("bad signature"));
        a = sp.handle("GET", "/oauth/access_token",
                      signedQuery("GET", "/oauth/access_token", access, rt.value("oauth_token_secret")));
        QCOMPARE(a.status, 200);
        const auto at = answer(a.body);
        QCOMPARE(at.value("user_id"), QString("1002"));
        QCOMPARE(at.value("screen_name"), QString("tom_on_a_bike"));

        // A request token buys one access token.
        a = sp.handle("GET", "/oauth/access_token",
                      signedQuery("GET", "/oauth/access_token", access, rt.value("oauth_token_secret")));
        QCOMPARE(a.status, 401);

        // Details, also with the callback and verifier that the signer keeps sending.
        const oauth::Params rest{{"oauth_callback", cb}, {"oauth_token", at.value("oauth_token")}, {"oauth_verifier", verifier}};
        // From here the signature uses the access token's secret in place of the request token's.
        a = sp.handle("GET", "/1/users/show/1002.xml",
                      signedQuery("GET", "/1/users/show/1002.xml", rest, at.value("oauth_token_secret")));
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.contains("<screen_name>tom_on_a_bike</screen_name>"));
        QVERIFY(a.body.contains("<profile_image_url>http://127.0.0.1:9/signin/avatar/1002.png</profile_image_url>"));
        // The picture is served to a plain request with an empty query, without token or
        // signature.
        QCOMPARE(sp.handle("GET", "/signin/avatar/1002.png", {}).contentType, QByteArray("image/png"));

        // A stored sign-in still works after the service restarts; a made-up token does not.
        SignInProvider restarted = make();
        a = restarted.handle("GET", "/1/users/show/1002.xml",
                             signedQuery("GET", "/1/users/show/1002.xml", rest, at.value("oauth_token_secret")));
        QCOMPARE(a.status, 200);
        // The made-up token names the same user and is signed with the genuine token's secret, so
        // a known user id alone must not be enough.
        const oauth::Params forged{{"oauth_token", "1002-" + QString(32, 'a')}};
        a = restarted.handle("GET", "/1/users/show/1002.xml",
                             signedQuery("GET", "/1/users/show/1002.xml", forged, at.value("oauth_token_secret")));
        QCOMPARE(a.status, 401);
    }

    // The `kind` column picks the branch in refusals() that builds the query, and `why` must equal
    // lastRefusal() exactly.
    void refusals_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("tampered") << "tampered" << "bad signature";
        QTest::newRow("wrong consumer secret") << "secret" << "bad signature";
        QTest::newRow("unknown consumer") << "consumer" << "unknown consumer key";
        QTest::newRow("stale timestamp") << "stale" << "stale or missing timestamp";
        QTest::newRow("future timestamp") << "future" << "stale or missing timestamp";
        QTest::newRow("repeated nonce") << "nonce" << "repeated nonce";
        QTest::newRow("no signature") << "unsigned" << "one oauth_signature needed";
        QTest::newRow("token in the first step") << "token" << "unknown token";
    }
    // Each row gets a new provider. A kind without a branch would leave the query empty, so a new
    // row needs a branch as well.
    void refusals() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        SignInProvider sp = make();
        const QString path = "/oauth/request_token";
        const oauth::Params cb{{"oauth_callback", "oob"}};
        QString q;
        // The query is signed with "oob" and changed to "ooc" afterwards, so its signature belongs
        // to a different value.
        if (kind == "tampered") q = signedQuery("GET", path, cb, "").replace("oauth_callback=oob", "oauth_callback=ooc");
        if (kind == "secret") {
            // signedQuery() signs with kSecret, so this query is put together by hand. The
            // consumer key is the known one, which leaves the secret as the cause of the refusal.
            q = oauth::sign("GET", kBase + path,
                            {{"oauth_consumer_key", kKey}, {"oauth_nonce", "x"}, {"oauth_signature_method", "HMAC-SHA1"},
                             {"oauth_timestamp", QString::number(now)}, {"oauth_callback", "oob"}},
                            "not the secret", "")
                    .query();
        }
        // The key is swapped after signing, so the signature no longer fits either. The expected
        // reason shows that the key is looked up before the signature is checked.
        if (kind == "consumer") q = signedQuery("GET", path, cb, "").replace(kKey, "someone-else");
        // With a limit of 300 seconds, 1699999699 is one second too old, and the next branch's
        // 1700000301 is one second too far ahead.
        if (kind == "stale") q = signedQuery("GET", path, cb, "", now - 301);
        if (kind == "future") q = signedQuery("GET", path, cb, "", now + 301);
        if (kind == "nonce") {
            // The first use must succeed, or the second could be refused for another reason. Time
            // and nonce are the same both times, so the two queries are identical.
            QCOMPARE(sp.handle("GET", path, signedQuery("GET", path, cb, "", now, "same")).status, 200);
            q = signedQuery("GET", path, cb, "", now, "same");
        }
        // Keeps the text before the signature parameter. The "=" in the separator stops it from
        // matching oauth_signature_method.
        if (kind == "unsigned") q = signedQuery("GET", path, cb, "").section("&oauth_signature=", 0, 0);
        // The token is part of what is signed, so the signature is right and the refusal is about
        // "t" itself.
        if (kind == "token") q = signedQuery("GET", path, {{"oauth_callback", "oob"}, {"oauth_token", "t"}}, "");
        const SignInAnswer a = sp.handle("GET", path, q);
        QCOMPARE(a.status, 401);
        QCOMPARE(sp.lastRefusal(), why);
    }

    void denialSendsTheCallbackDeniedFormAndForgetsTheToken() {
        SignInProvider sp = make();
        const QString cb = "http://127.0.0.1:9/orvix.html";
        const auto rt = answer(sp.handle("GET", "/oauth/request_token",
                                         signedQuery("GET", "/oauth/request_token", {{"oauth_callback", cb}}, ""))
                                   .body);
        // A denial needs no user field, unlike the allowing form in wholeSignInAndDetails().
        const SignInAnswer a =
            sp.handle("POST", "/oauth/authorize", {}, "oauth_token=" + rt.value("oauth_token").toUtf8() + "&choice=deny");
        QCOMPARE(a.status, 302);
        QCOMPARE(QString::fromUtf8(a.location), cb + "?denied=" + rt.value("oauth_token"));
        // The same page answered 200 for a live token in the full sign-in, so 400 shows that the
        // denial dropped this one.
        QCOMPARE(sp.handle("GET", "/oauth/authorize", "oauth_token=" + rt.value("oauth_token")).status, 400);
    }
};

// A main function without a GUI application is enough here. The moc include after it is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(SignInProviderTest)
#include "test_signin_provider.moc"
