// The request signer against published OAuth 1.0a examples, and the encoding
// and ordering rules a service checks.
#include "signing.h"

#include <QTest>
#include <QUrlQuery>

using namespace oauth;

// The tests call the signer's free functions directly and compare text, with no provider or
// network involved. One data-driven test rebuilds known requests and checks the base string, where
// one is given, and then the signature computed from it. The others look at one rule each: which
// characters are encoded, what order parameters take, what is left out, and what a nonce looks
// like. They share no state, so they can run in any order.
class SigningTest : public QObject {
    Q_OBJECT

private slots:
    // Each row must supply its values in the order of these columns, because QTest matches them by
    // position and type.
    void publishedExamples_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("params");  // name, value, name, value ...
        QTest::addColumn<QString>("consumerSecret");
        QTest::addColumn<QString>("tokenSecret");
        QTest::addColumn<QString>("base");  // empty: not published for this example
        QTest::addColumn<QString>("signature");

        // OAuth Core 1.0, appendix A.5 (photos.example.net).
        QTest::newRow("core 1.0 photos")
            << "GET" << "http://photos.example.net/photos"
            << QStringList{"file", "vacation.jpg", "size", "original", "oauth_consumer_key", "dpx95u4j0o4d8s18",
                           "oauth_token", "nnpp935s01sl7vtp", "oauth_nonce", "kltj2428dn5320fy", "oauth_timestamp",
                           "1191242096", "oauth_signature_method", "HMAC-SHA1", "oauth_version", "1.0"}
            << "kd94hf93k423kf44" << "pfkkdhi9sl3r4s00"
            << "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpx95u4j0o4d8s18"
               "%26oauth_nonce%3Dkltj2428dn5320fy%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
               "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal"
            << "tR3+Ty81lMeYAr/Fid0kMTYa/WM=";

        // RFC 5849 section 3.4.1: repeated names sorted by value, "=" and "%"
        // inside values, an "@" in a name, empty values. The RFC publishes the
        // base string; the signature was computed separately from it.
        QTest::newRow("rfc 5849 3.4.1")
            << "POST" << "http://example.com/request"
            << QStringList{"b5", "=%3D", "a3", "a", "c@", "", "a2", "r b", "oauth_consumer_key", "9djdj82h48djs9d2",
                           "oauth_token", "kkg2d1bg8f75shh5", "oauth_signature_method", "HMAC-SHA1",
                           "oauth_timestamp", "137131201", "oauth_nonce", "7d8f3e4a", "c2", "", "a3", "2 q"}
            << "j49sk3j29djd" << "dh893hdasih9"
            << "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
               "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a"
               "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5"
            << "r6/TJjbCOr97/+UU0NsvSne7s5g=";

        // The service's own documented example: spaces, "+", "," and "!" in a value.
        QTest::newRow("service example status update")
            << "POST" << "https://api.twitter.com/1.1/statuses/update.json"
            << QStringList{"include_entities", "true", "status", "Hello Ladies + Gentlemen, a signed OAuth request!",
                           "oauth_consumer_key", "xvz1evFS4wEEPTGEFPHBog", "oauth_nonce",
                           "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg", "oauth_signature_method", "HMAC-SHA1",
                           "oauth_timestamp", "1318622958", "oauth_token",
                           "370773112-GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb", "oauth_version", "1.0"}
            << "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw" << "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE" << ""
            << "hCtSmYh+iHYCEqBWrE7C7hYmtUk=";
    }
    // Any difference in encoding, sorting or key building changes the whole HMAC-SHA1 result, so
    // an equal signature confirms these steps together.
    void publishedExamples() {
        QFETCH(QString, method);
        QFETCH(QString, url);
        QFETCH(QStringList, params);
        QFETCH(QString, consumerSecret);
        QFETCH(QString, tokenSecret);
        QFETCH(QString, base);
        QFETCH(QString, signature);
        Params p;
        // Pairs go into a list and not a map because names may repeat: the RFC row has a3 twice,
        // as "a" and "2 q". An odd last entry would be dropped, since i + 1 must be inside the
        // list.
        for (int i = 0; i + 1 < params.size(); i += 2) p.append({params[i], params[i + 1]});
        const Signed s = sign(method, url, p, consumerSecret, tokenSecret);
        // The base string is compared first because a wrong one also spoils the signature. A
        // failure here points to encoding or order, while a failure only in the next line points
        // to the key or the hash.
        if (!base.isEmpty()) QCOMPARE(s.baseString, base);
        QCOMPARE(s.signature, signature);
    }

    void reservedMarksAreEncodedAndComeBackFromTheQuery() {
        // ! * ' ( ) must be encoded for the signature to match a service's.
        QCOMPARE(percentEncode("a!*'()b"), QString("a%21%2A%27%28%29b"));
        // Letters, digits and these four marks are the unreserved characters of OAuth, which must
        // stay as they are. Encoding them would change the base string.
        QCOMPARE(percentEncode("-._~AZaz09"), QString("-._~AZaz09"));
        // Encoding works on UTF-8 bytes: "é" becomes the two bytes C3 A9 and the snowman the three
        // bytes E2 98 83. A space becomes %20, not "+".
        QCOMPARE(percentEncode(QString::fromUtf8("é ☃")), QString("%C3%A9%20%E2%98%83"));
        QCOMPARE(percentDecode("%C3%A9%20%E2%98%83"), QString::fromUtf8("é ☃"));

        // Values with "&", "=", "+" and spaces survive the trip through the
        // returned query, as the client reads it back.
        const Params p{{"q", "a&b=c d+e"}, {"x y", "1"}};
        // An unencoded "&" would split the value of q after "a", so "a&b=c d+e" has to travel as
        // a%26b%3Dc%20d%2Be.
        const Signed s = sign("GET", "http://h/p", p, "cs", "");
        const QUrlQuery back(s.query());
        QCOMPARE(back.queryItemValue("q", QUrl::FullyDecoded), QString("a&b=c d+e"));
        // Names are encoded as well as values, here the space in "x y".
        QCOMPARE(back.queryItemValue("x y", QUrl::FullyDecoded), QString("1"));
        // The signature's Base64 marks reach the text encoded.
        const Signed photos = sign("GET", "http://photos.example.net/photos",
                                   {{"file", "vacation.jpg"}, {"size", "original"},
                                    {"oauth_consumer_key", "dpx95u4j0o4d8s18"}, {"oauth_token", "nnpp935s01sl7vtp"},
                                    {"oauth_nonce", "kltj2428dn5320fy"}, {"oauth_timestamp", "1191242096"},
                                    {"oauth_signature_method", "HMAC-SHA1"}, {"oauth_version", "1.0"}},
                                   "kd94hf93k423kf44", "pfkkdhi9sl3r4s00");
        // The signature comes last in the query, and "+", "/" and "=" become %2B, %2F and %3D. A
        // bare "+" could be read as a space by a form decoder, which would spoil the signature.
        QVERIFY(photos.query().endsWith("&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D"));
        // Decoding the parameter once must give the plain Base64 text again, which rules out
        // double encoding.
        QCOMPARE(QUrlQuery(photos.query()).queryItemValue("oauth_signature", QUrl::FullyDecoded),
                 QString("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
    }

    // The parameters are passed unsorted and the method in lower case, so the signer has to put
    // both in order itself.
    void methodOverrideIsLeftOutAndUpperCaseSortsFirst() {
        const Signed s = sign("post", "http://h/p", {{"status", "s"}, {"_method", "DELETE"}, {"Zed", "1"}, {"count", "2"}},
                              "", "");
        // Sorting goes by character code: "Z" is 0x5A and "c" is 0x63, so Zed precedes count. A
        // sort that ignored case would put count first and give a signature the service does not
        // compute.
        QCOMPARE(s.parameterText, QString("Zed=1&count=2&status=s"));
        QVERIFY(s.baseString.startsWith("POST&"));
        // The parameter must be absent from the sent query too, since a service would otherwise
        // count a parameter that the signature does not cover.
        QVERIFY(!s.query().contains("_method"));
    }

    void noncesAreLongRandomAndPlain() {
        const QString a = randomNonce(), b = randomNonce();
        QCOMPARE(a.size(), 32);
        QVERIFY(a != b);
        // isLetterOrNumber() also accepts letters outside ASCII, hence the second condition. A
        // nonce of such plain characters reads the same before and after percent-encoding.
        for (QChar c : a + b) QVERIFY(c.isLetterOrNumber() && c.unicode() < 128);
    }
};

// Text functions need no GUI application, so the guiless main is used.
QTEST_GUILESS_MAIN(SigningTest)
#include "test_signing.moc"
