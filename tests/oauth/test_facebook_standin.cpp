// The local Facebook log-in: which dialogs it opens, what Allow and Cancel
// send back, and that the Graph resources answer only its own tokens.
#include "facebook_standin.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using websvc::FacebookStandIn;

namespace {
const QString kBase = "http://127.0.0.1:8642";
const QString kApp = "100000000000042";
const QString kRedirect = kBase + "/connect/login_success.html";

// Builds the query the log-in page is opened with. The redirect address is encoded here, but state
// goes in as given, so a caller must encode reserved characters itself: "st%2B1" stands for
// "st+1".
QString dialogQuery(const QString& app, const QString& redirect, const QString& state = "s1") {
    return "client_id=" + app + "&redirect_uri=" + QUrl::toPercentEncoding(redirect) + "&response_type=token&state=" + state +
           "&scope=publish_stream%2Cuser_website";
}
// Reads the hexadecimal id out of the form in the page. If the pattern does not match, the result
// is an empty string, and the later POST goes out with "request=" and no id.
QString requestId(const QByteArray& page) {
    return QRegularExpression("name=\"request\" value=\"([0-9a-f]+)\"").match(QString::fromUtf8(page)).captured(1);
}
}  // namespace

class TestFacebookStandIn : public QObject {
    Q_OBJECT
private slots:
    // Each row differs in one respect from the query that gets 200 in the next test: the last
    // digit of the app id, the host, the path or the response type. A 400 can therefore be put
    // down to that one difference.
    void theDialogRefusesOtherAppsAndRedirects_data() {
        QTest::addColumn<QString>("query");
        QTest::newRow("other app") << dialogQuery("100000000000043", kRedirect);
        QTest::newRow("foreign redirect") << dialogQuery(kApp, "http://evil.example/connect/login_success.html");
        QTest::newRow("other path") << dialogQuery(kApp, kBase + "/elsewhere");
        QTest::newRow("code flow") << QString(dialogQuery(kApp, kRedirect)).replace("response_type=token", "response_type=code");
    }
    void theDialogRefusesOtherAppsAndRedirects() {
        QFETCH(QString, query);
        FacebookStandIn s({kApp, kBase});
        QCOMPARE(s.handle("GET", "/dialog/oauth", query).status, 400);
    }

    void allowGivesATokenThatReadsTheProfileAndCancelGivesNone() {
        FacebookStandIn s({kApp, kBase});
        const auto page = s.handle("GET", "/dialog/oauth", dialogQuery(kApp, kRedirect, "st%2B1"));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("Allow") && page.body.contains("Cancel"));
        const auto granted = s.handle("POST", "/dialog/oauth", {}, "request=" + requestId(page.body).toUtf8() + "&user=1002&choice=allow");
        QCOMPARE(granted.status, 302);
        const QUrl to(QString::fromUtf8(granted.location));
        // With the fragment removed, the address must equal the redirect exactly, so the token and
        // state travel in the fragment and nothing is added to the query.
        QCOMPARE(to.adjusted(QUrl::RemoveFragment).toString(), kRedirect);
        const QUrlQuery f(to.fragment());
        QCOMPARE(f.queryItemValue("state", QUrl::FullyDecoded), QString("st+1"));
        const QString token = f.queryItemValue("access_token");
        QVERIFY(!token.isEmpty());
        // A request id is good for one answer only.
        QCOMPARE(s.handle("POST", "/dialog/oauth", {}, "request=" + requestId(page.body).toUtf8() + "&choice=allow").status, 400);

        // The profile follows the user chosen in the form, here 1002. Only first_name is asked
        // for, yet id and work are expected too.
        const auto me = s.handle("GET", "/me", "fields=first_name", {}, "Bearer " + token.toUtf8());
        QCOMPARE(me.status, 200);
        const QJsonObject p = QJsonDocument::fromJson(me.body).object();
        QCOMPARE(p.value("id").toString(), QString("1002"));
        QVERIFY(p.value("work").toArray().at(0).toObject().contains("employer"));
        QVERIFY(!p.value("work").toArray().at(0).toObject().contains("position"));
        QCOMPARE(s.handle("GET", "/me", {}, {}, "Bearer EAAmadeup").status, 400);
        QCOMPARE(s.handle("GET", "/me", {}).status, 400);

        // A new page is needed because the first request id is used up. Cancel answers in the
        // query, not the fragment, so QUrlQuery reads the address directly.
        const auto page2 = s.handle("GET", "/dialog/oauth", dialogQuery(kApp, kRedirect, "s2"));
        const auto cancelled = s.handle("POST", "/dialog/oauth", {}, "request=" + requestId(page2.body).toUtf8() + "&choice=cancel");
        const QUrl back(QString::fromUtf8(cancelled.location));
        QCOMPARE(QUrlQuery(back).queryItemValue("error"), QString("access_denied"));
        QCOMPARE(QUrlQuery(back).queryItemValue("state"), QString("s2"));
        QVERIFY(!cancelled.location.contains("access_token"));
    }

    void picturesOfTheMadeUpUsers() {
        FacebookStandIn s({kApp, kBase});
        // No token is passed for a picture. Bytes that do not decode would give a null image,
        // whose size is not 200 by 200.
        const auto large = s.handle("GET", "/1001/picture", "type=large");
        QCOMPARE(large.status, 200);
        QCOMPARE(QImage::fromData(large.body).size(), QSize(200, 200));
        QCOMPARE(s.handle("GET", "/999/picture", "type=large").status, 404);
    }
};

QTEST_MAIN(TestFacebookStandIn)
#include "test_facebook_standin.moc"
