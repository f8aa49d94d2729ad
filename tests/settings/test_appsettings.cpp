/*
 * Checks how an app's settings are put together from built-in defaults, a machine-wide key file
 * and an INI file whose values override the defaults. Each test loads from a path under one
 * temporary folder, which also serves as the user's configuration folder, then looks at the
 * values, the report lines or the list of malformed names. The folder is shared by the tests, so
 * one that writes something other than its own numbered INI file has to take it away again.
 */
#include "appsettings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace appcfg;

class TestAppSettings : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    // The counter goes up before each file, so the rows of a data-driven test get s1.ini, s2.ini
    // and so on and don't overwrite one another. The QFile destructor closes and flushes the file
    // before the caller loads it.
    QString writeIni(const QByteArray& body) {
        QString path = home_.filePath(QStringLiteral("s%1.ini").arg(++n_));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(body);
        return path;
    }
    int n_ = 0;

private slots:
    // Has to be set before the first load, so that paths built from it fall in the temporary
    // folder and the settings of whoever runs the tests can't change the results.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", home_.path().toLocal8Bit()); }

    void defaultsPointAtTheLocalServices() {
        QStringList report;
        auto s = AppSettings::load(App::PeerMap, home_.filePath("missing.ini"), &report);
        // A file that isn't there is no error: the defaults stand and nothing is reported.
        QCOMPARE(report, QStringList());
        const QString local = QStringLiteral("http://127.0.0.1:%1").arg(kLocalServicePort);
        for (const char* k : {key::SiteUrl, key::PlaceServiceUrl, key::WeatherFeedUrl, key::WeatherIconUrl})
            QCOMPARE(s.value(k), local);
        QVERIFY(isServiceUrl(s.value(key::SiteUrl)));
        QCOMPARE(s.value(key::TwitterConsumerSecret), QString());
        QCOMPARE(s.value(key::RendezvousKey), QString());  // no machine key yet
        QCOMPARE(settingsPath(App::ProfileCard), home_.path() + "/touchapps/profile-card.ini");
    }

    void machineKeyIsTheDefaultDeveloperKey() {
        // QFile creates a file but not its parent folders, so the folder comes first.
        QDir().mkpath(home_.path() + "/touchapps");
        QFile f(rendezvousKeyPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The line ends in a newline but the value expected below has none, so the load must strip
        // it. The key is 24 hex digits, a dash and 12 more.
        f.write("0123456789abcdef01234567-89abcdef0123\n");
        f.close();
        auto s = AppSettings::load(App::PeerMap, home_.filePath("missing.ini"), nullptr);
        QCOMPARE(s.value(key::RendezvousKey), QString("0123456789abcdef01234567-89abcdef0123"));
        // Later loads must again find no machine key.
        QFile::remove(rendezvousKeyPath());
    }

    void fileValuesOverrideDefaults() {
        QString p = writeIni("[General]\nSITE_URL=https://example.org\n"
                             "STUN_SERVERS=stun:127.0.0.1:3478, stun:[::1]:3478\n"
                             "FACEBOOK_APP_ID=123456789012345\n");
        QStringList report;
        auto s = AppSettings::load(App::ProfileCard, p, &report);
        QCOMPARE(report, QStringList());
        QCOMPARE(s.value(key::SiteUrl), QString("https://example.org"));
        // The file puts a space after the comma; the entries come back without it, and the IPv6
        // brackets stay.
        QCOMPARE(s.list(key::StunServers), QStringList({"stun:127.0.0.1:3478", "stun:[::1]:3478"}));
        QCOMPARE(s.value(key::FacebookAppId), QString("123456789012345"));
        // A key the file leaves out keeps the app's default.
        QCOMPARE(s.value(key::PlaceServiceUrl), AppSettings::defaults(App::ProfileCard).value(key::PlaceServiceUrl));
    }

    void malformedValuesAreNamedOnceWithoutTheirValues_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("url with trailing slash") << QByteArray("SITE_URL=http://a.org/") << "SITE_URL";
        QTest::newRow("url with a path") << QByteArray("PLACE_SERVICE_URL=http://a.org/x") << "PLACE_SERVICE_URL";
        QTest::newRow("not a url") << QByteArray("WEATHER_FEED_URL=weather") << "WEATHER_FEED_URL";
        QTest::newRow("file scheme") << QByteArray("WEATHER_ICON_URL=file:///etc") << "WEATHER_ICON_URL";
        QTest::newRow("empty site") << QByteArray("SITE_URL=") << "SITE_URL";
        QTest::newRow("short key") << QByteArray("RENDEZVOUS_KEY=0123456789abcdef-0123") << "RENDEZVOUS_KEY";
        // The lengths are right here, 24 and 12; only the g in place 24 is wrong.
        QTest::newRow("key not hex") << QByteArray("RENDEZVOUS_KEY=0123456789abcdef0123456g-89abcdef0123") << "RENDEZVOUS_KEY";
        QTest::newRow("consumer secret short") << QByteArray("TWITTER_CONSUMER_SECRET=abcsecretabc") << "TWITTER_CONSUMER_SECRET";
        QTest::newRow("password digits") << QByteArray("CHAT_POST_PASSWORD=ab12") << "CHAT_POST_PASSWORD";
        QTest::newRow("app id letters") << QByteArray("FACEBOOK_APP_ID=12345678901234x") << "FACEBOOK_APP_ID";
        QTest::newRow("bad port") << QByteArray("RENDEZVOUS_HOST=127.0.0.1:99999") << "RENDEZVOUS_HOST";
        // The first entry is well formed, so this row shows that one bad entry spoils the whole
        // list.
        QTest::newRow("stun scheme") << QByteArray("STUN_SERVERS=stun:a.org,http://b") << "STUN_SERVERS";
        QTest::newRow("callback name") << QByteArray("GEO_CALLBACK_NAME=a();b") << "GEO_CALLBACK_NAME";
    }
    void malformedValuesAreNamedOnceWithoutTheirValues() {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        QString p = writeIni("[General]\n" + line + "\n");
        QStringList report;
        auto s = AppSettings::load(App::PeerMap, p, &report);
        QCOMPARE(s.malformed(), QStringList{name});
        QCOMPARE(report.size(), 1);
        QVERIFY(report[0].contains(name));
        const QString value = QString::fromLatin1(line.mid(line.indexOf('=') + 1));
        // The empty SITE_URL row is left out, because every string contains the empty one and the
        // check would fail. The shortest other value, ab12, has four characters.
        if (value.size() > 3) QVERIFY2(!report[0].contains(value), qPrintable(report[0]));
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_appsettings.moc"
