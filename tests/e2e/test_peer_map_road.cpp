// The peer map app as three people use it, on one machine: the rendezvous
// node, the web services with their local sign-in, and three build/bin/peer_map
// processes, each in an X display of its own with its own HOME, XDG folders,
// session bus, keyring and sound server (a null sink), and with the test
// pattern and tone for camera and microphone. Each person presses the sign-in
// button, picks a different user on the local sign-in page, allows it, and
// goes on to the map with the continue button; within 10 s everyone shows the
// two others as cards on the map. A calls B with the card's button; B's card
// turns to "ANSWER" and B's sink plays the ring tone (A's stays silent); B
// answers; both call screens show the other's test pattern in the remote
// video and a running call time; A ends the call and both cards show "CALL"
// again. The third quits, and the other two take its card away within 20 s.
// Screenshots of each step are kept in build/e2e-shots/peer_map/.
//
// Each person has a web service of its own, which puts it somewhere else
// (A in the middle, B south of it, C north of both): the cards of the others
// then stand one in front of the other, the southern one in front, and at a
// call's zoom only the card of the member in the call is in view.
//
// Everything runs in a network namespace the test makes for itself (only its
// loopback), so that the members' local-network announcements stay on this
// test's loopback, with X sockets of its own (the socket files are shared
// between namespaces, the abstract sockets are not: an Xvfb outside could
// pick the same display number and take the socket file). Skipped where the
// machine lacks the tools or can't make a namespace, and in the sanitizer
// build (the web engine's Chromium is not built for the sanitizers, and is
// far too slow under them).
#include "road.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace {
using road::kAnswerFace;
using road::kCallFace;
using road::kEndFace;
const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");
constexpr int kPeople = 3;
enum { A, B, C };
// Where each person's web service puts it: Bangkok, the gulf south of it,
// Chiang Mai.
const char* const kPositions[kPeople] = {"13.7563,100.5018", "9.0,100.5", "18.7883,98.9853"};
// The window sizes: B's is the larger one, so that the call screen is seen
// at both.
const char* const kSizes[kPeople] = {"1024x768", "1280x800", "1024x768"};
// What the stand-in forecast service answers for each place, in degrees
// Celsius, and what each card shows for it (rounded to whole degrees).
const double kTemperatures[kPeople] = {33.2, 26.6, -4.4};
const char* const kShown[kPeople] = {"33\u00BAC", "27\u00BAC", "-4\u00BAC"};
constexpr int kRingRate = 44100;

// The forecast service the web services read the weather from, in Open-Meteo's
// JSON form, on this test's loopback and in a thread of its own (the test's
// own thread blocks on screenshots and tools). It answers each place's
// temperature for the position asked that lies nearest to it.
class WeatherUpstream : public QObject {
public:
    WeatherUpstream() {
        moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~WeatherUpstream() override {
        QMetaObject::invokeMethod(this, [this] { delete server_; server_ = nullptr; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    bool ok() const { return port_ > 0; }
    int asked() const { return asked_.loadRelaxed(); }

private:
    void listen() {
        server_ = new QTcpServer;
        if (!server_->listen(QHostAddress::LocalHost, 0)) return;
        port_ = server_->serverPort();
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    heads_.remove(s);
                    s->deleteLater();
                });
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            }
        });
    }
    void serve(QTcpSocket* s) {
        QByteArray& head = heads_[s];
        head += s->readAll();
        if (!head.contains("\r\n\r\n")) return;
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        heads_.remove(s);
        const QUrl url(QString::fromLatin1(line.value(1)));
        const QUrlQuery q(url);
        bool okLat = false, okLon = false;
        const double lat = q.queryItemValue(QStringLiteral("latitude")).toDouble(&okLat);
        const double lon = q.queryItemValue(QStringLiteral("longitude")).toDouble(&okLon);
        QByteArray status = "200 OK", body;
        if (line.value(0) != "GET" || url.path() != QLatin1String("/v1/forecast") || !okLat || !okLon ||
            q.queryItemValue(QStringLiteral("current_weather")) != QLatin1String("true")) {
            status = "404 Not Found";
        } else {
            int nearest = 0;
            double best = 1e9;
            for (int i = 0; i < kPeople; ++i) {
                const QStringList at = QString::fromLatin1(kPositions[i]).split(u',');
                const double d = std::hypot(at[0].toDouble() - lat, at[1].toDouble() - lon);
                if (d < best) best = d, nearest = i;
            }
            const double t = kTemperatures[nearest];
            body = QStringLiteral(R"({"latitude":%1,"longitude":%2,"current_weather":{"temperature":%3,"windspeed":9.4,)"
                                  R"("winddirection":200,"weathercode":%4,"is_day":1,"time":"2026-12-26T12:00"},)"
                                  R"("daily":{"time":["2026-12-26"],"weathercode":[%4],"temperature_2m_max":[%5],)"
                                  R"("temperature_2m_min":[%6]}})")
                       .arg(lat).arg(lon).arg(t).arg(nearest == C ? 3 : 1).arg(t + 3).arg(t - 6)
                       .toUtf8();
            asked_.fetchAndAddRelaxed(1);
        }
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QThread thread_;
    QTcpServer* server_ = nullptr;  // lives in thread_
    QHash<QTcpSocket*, QByteArray> heads_;
    int port_ = 0;
    QAtomicInt asked_;
};

struct Person {
    QString name;
    QSize size;
    std::unique_ptr<road::Display> display;
    std::unique_ptr<road::Person> home;
    std::unique_ptr<road::Sound> sound;
    std::unique_ptr<road::Server> server;
    QString settings;
    std::unique_ptr<QProcess> app;
    QString log;
    QString id;  // its peer id, as the others know it
    QString shotName(const QString& step) const { return name + QLatin1Char('-') + step; }
    QString logText() const { return road::textOf(log); }
};
}  // namespace

class PeerMapRoad : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> rendezvous_;
    std::unique_ptr<WeatherUpstream> weather_;
    QString rendezvousAt_;
    std::vector<std::unique_ptr<Person>> people_;

    void keep(Person& p, const QString& step) { p.display->keep(QStringLiteral("peer_map"), p.shotName(step)); }

    QString tail(const Person& p) const { return p.logText().right(3000); }

    bool signIn(Person& p, int user) {
        return road::signIn(*p.display, user, [&](const QString& step) { keep(p, step); });
    }

    static bool waitForButton(Person& p, QColor face, QPoint& at, int ms) { return road::waitForButton(*p.display, face, at, ms); }

    // A rectangle of the call panel, in window pixels: the panel stands in
    // the middle of the window, scaled down where the window is too small for
    // it within an 8 px margin.
    static QRect panelRect(const Person& p, QRect inPanel) {
        const double scale = std::min({1.0, (p.size.width() - 16) / 700.0, (p.size.height() - 16) / 336.0});
        const QPointF origin(std::round((p.size.width() - 700 * scale) / 2.0), std::round((p.size.height() - 336 * scale) / 2.0));
        return QRectF(origin + QPointF(inPanel.topLeft()) * scale, QSizeF(inPanel.size()) * scale).toRect();
    }

    static bool callScreenShows(const Person& p, const QImage& img) {
        const QRect panel = panelRect(p, QRect(0, 0, 700, 336));
        return road::findColour(img, Qt::white, 3, panel).count > panel.width() * panel.height() / 8;
    }

    // The other's camera, the test pattern's seven colour bars, in the remote
    // video: the 320 by 240 picture drawn about 1.395 by 1.321 times its
    // size, 3.8 and 3.3 px right and down in the panel. The bars fill the
    // picture's upper two thirds.
    static bool barsShown(const Person& p, const QImage& img) {
        if (img.isNull() || !callScreenShows(p, img)) return false;
        static const QColor bars[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
        const QImage im = img.convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < 7; ++i) {
            const double x = 3.8 + 1.395157 * (i + 0.5) * 320 / 7, y = 3.3 + 1.320786 * 70;
            const QPoint c = panelRect(p, QRect(int(x), int(y), 1, 1)).topLeft();
            int r = 0, g = 0, b = 0, n = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx, ++n) {
                    const QRgb v = im.pixel(c + QPoint(dx, dy));
                    r += qRed(v);
                    g += qGreen(v);
                    b += qBlue(v);
                }
            const QColor want = bars[i];
            if (std::abs(r / n - want.red()) > 50 || std::abs(g / n - want.green()) > 50 || std::abs(b / n - want.blue()) > 50)
                return false;
        }
        return true;
    }

    // What a recording has brought so far, as samples.
    static void read(QProcess& rec, std::vector<float>& samples) {
        rec.waitForReadyRead(50);
        const QByteArray bytes = rec.readAllStandardOutput();
        const size_t had = samples.size();
        samples.resize(had + size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data() + had, bytes.constData(), (samples.size() - had) * sizeof(float));
    }

    // The ring's first tone: a 50 ms stretch loud enough and nearly all of
    // it at 784 Hz.
    static bool rang(const std::vector<float>& s) {
        constexpr int n = kRingRate / 20;
        for (size_t at = 0; at + n <= s.size(); at += n / 2) {
            double energy = 0;
            for (int i = 0; i < n; ++i) energy += double(s[at + size_t(i)]) * s[at + size_t(i)];
            if (std::sqrt(energy / n) > 0.05 && road::toneShare(s.data() + at, n, 784, kRingRate) > 0.6) return true;
        }
        return false;
    }

    static bool loud(const std::vector<float>& s) {
        return std::any_of(s.begin(), s.end(), [](float v) { return std::abs(v) > 0.05f; });
    }

private slots:
    void initTestCase() {
        if (const QString why = road::whyNotHere(); !why.isEmpty()) QSKIP(qPrintable(why));
        if (!road::inOwnNetwork())
            QSKIP("no network namespace of its own (unshare failed): the members would announce on the local network");
        dir_ = std::make_unique<QTemporaryDir>();

        rendezvous_ = std::make_unique<QProcess>();
        testsupport::endsWithUs(*rendezvous_);
        rendezvous_->start(road::buildDir() + QStringLiteral("/bin/rendezvous"),
                           {"--port", "0", "--bind", "127.0.0.1", "--key", kKey});
        QVERIFY(rendezvous_->waitForStarted(5000));
        QVERIFY(road::waitFor([&] { return rendezvous_->canReadLine() || (rendezvous_->waitForReadyRead(100) && rendezvous_->canReadLine()); }, 10000));
        const QString line = QString::fromUtf8(rendezvous_->readLine()).trimmed();
        QVERIFY2(line.startsWith("rendezvous listening on "), qPrintable(line));
        rendezvousAt_ = line.section(' ', -1);

        weather_ = std::make_unique<WeatherUpstream>();
        QVERIFY2(weather_->ok(), "the stand-in forecast service did not start");

        const QString keys = dir_->filePath(QStringLiteral("local-signin.keys"));
        {
            QFile f(keys);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("e2eConsumerKey00000001\ne2eConsumerSecret00000000000000000000000001\n");
        }
        for (int i = 0; i < kPeople; ++i) {
            auto p = std::make_unique<Person>();
            p->name = QString(QChar(u'a' + i));
            const QStringList wh = QString::fromLatin1(kSizes[i]).split(u'x');
            p->size = QSize(wh[0].toInt(), wh[1].toInt());
            p->display = std::make_unique<road::Display>(QString::fromLatin1(kSizes[i]) + QStringLiteral("x24"));
            QVERIFY2(p->display->ok(), "Xvfb did not start");
            p->home = std::make_unique<road::Person>(dir_->filePath(p->name));
            QVERIFY2(p->home->ok(), "no session bus and keyring");
            p->sound = std::make_unique<road::Sound>(dir_->filePath(p->name + QStringLiteral("-sound")));
            if (!p->sound->ok()) qWarning("%s: no sound server (tools/pulse-null-sink): the ring is not listened for", qPrintable(p->name));
            const QString serverDir = dir_->filePath(p->name + QStringLiteral("-server"));
            QDir().mkpath(serverDir);
            p->server = std::make_unique<road::Server>(
                serverDir, QStringList{QStringLiteral("--signin-keys"), keys, QStringLiteral("--default-position"),
                                       QString::fromLatin1(kPositions[i]), QStringLiteral("--weather-upstream"), weather_->url()});
            QVERIFY2(p->server->ok(), "the server did not start");
            p->settings = dir_->filePath(p->name + QStringLiteral("-peer-map.ini"));
            QFile f(p->settings);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("[General]\nSITE_URL=%1\nPLACE_SERVICE_URL=%1\nWEATHER_FEED_URL=%1\nWEATHER_ICON_URL=%1\n"
                                   "TWITTER_BASE_URL=%1\nTWITTER_CONSUMER_KEY=e2eConsumerKey00000001\n"
                                   "TWITTER_CONSUMER_SECRET=e2eConsumerSecret00000000000000000000000001\n"
                                   "RENDEZVOUS_HOST=%2\nRENDEZVOUS_KEY=%3\n")
                        .arg(p->server->url(), rendezvousAt_, kKey)
                        .toUtf8());
            f.close();
            p->log = dir_->filePath(p->name + QStringLiteral(".log"));
            people_.push_back(std::move(p));
        }
    }

    void eachSignsInAndGoesOnToTheMap() {
        for (auto& p : people_) {
            p->app = std::make_unique<QProcess>();
            QProcessEnvironment env = p->sound->env(p->display->env(p->home->env));
            env.insert(QStringLiteral("PEER_MAP_SYNTHETIC_DEVICES"), QStringLiteral("1"));
            p->app->setProcessEnvironment(env);
            p->app->setProcessChannelMode(QProcess::MergedChannels);
            p->app->setStandardOutputFile(p->log);
            testsupport::endsWithUs(*p->app);
            p->app->start(road::buildDir() + QStringLiteral("/bin/peer_map"),
                          {QStringLiteral("--settings"), p->settings, QStringLiteral("--trace"), QStringLiteral("--size"),
                           QStringLiteral("%1x%2").arg(p->size.width()).arg(p->size.height())});
            QVERIFY(p->app->waitForStarted(5000));
        }
        QStringList names;
        for (int i = 0; i < kPeople; ++i) {
            Person& p = *people_[std::size_t(i)];
            QVERIFY2(signIn(p, i), qPrintable(p.name + QStringLiteral(": ") + tail(p)));
            // The user's name comes back from the provider: "@name" in the trace.
            static const QRegularExpression at(QStringLiteral("^@\\w+$"), QRegularExpression::MultilineOption);
            QRegularExpressionMatch m;
            QVERIFY2(road::waitFor([&] { return (m = at.match(p.logText())).hasMatch(); }, 20000),
                     qPrintable(p.name + QStringLiteral(": ") + tail(p)));
            names << m.captured(0);
            QTest::qWait(1000);
            keep(p, QStringLiteral("3-signed-in"));
            const QRect button = road::buttonRect(p.display->shot());
            QVERIFY2(!button.isNull(), qPrintable(p.name + QStringLiteral(": no continue button")));
            p.display->click(button.center());
        }
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), kPeople);  // three different users
        for (auto& p : people_) {
            // Off the start screen: its white panel in the middle is gone.
            const bool left = road::waitFor([&] { return !road::startPanelShows(p->display->shot()); }, 20000);
            keep(*p, QStringLiteral("4-map"));
            QVERIFY2(left, qPrintable(p->name + QStringLiteral(": ") + tail(*p)));
        }
    }

    // Within 10 s of the last one reaching the map, everyone shows the two
    // others as cards (the map screen traces each card's marker).
    void eachShowsTheTwoOthers() {
        auto cardsOf = [](const Person& p) { return road::markerIds(p.logText()); };
        QElapsedTimer since;
        since.start();
        const bool all = road::waitFor([&] {
            for (auto& p : people_)
                if (cardsOf(*p).size() != kPeople - 1) return false;
            return true;
        }, 10000);
        for (auto& p : people_) keep(*p, QStringLiteral("5-cards"));
        for (auto& p : people_)
            QVERIFY2(all, qPrintable(p->name + QStringLiteral(": ") + QStringList(cardsOf(*p).values()).join(u' ') +
                                     QStringLiteral("\n") + tail(*p)));
        // Who is who: a person's id is the one both others show.
        for (int k = 0; k < kPeople; ++k) {
            QSet<QString> both = cardsOf(*people_[std::size_t((k + 1) % kPeople)]);
            both.intersect(cardsOf(*people_[std::size_t((k + 2) % kPeople)]));
            QCOMPARE(both.size(), 1);
            people_[std::size_t(k)]->id = *both.begin();
            QVERIFY(!cardsOf(*people_[std::size_t(k)]).contains(people_[std::size_t(k)]->id));
        }
        // Within the same 10 s each card shows the temperature the forecast
        // service gave for its member's place (the card traces what it
        // shows).
        auto weatherMissing = [&](const Person& p) {
            QStringList missing;
            for (int k = 0; k < kPeople; ++k) {
                const Person& other = *people_[std::size_t(k)];
                if (&other == &p) continue;
                const QString line = QStringLiteral("weather: ") + QString::fromUtf8(kShown[k]) + QStringLiteral(" id: ") + other.id;
                if (!p.logText().contains(line)) missing << line;
            }
            return missing;
        };
        const bool weather = road::waitFor([&] {
            for (auto& p : people_)
                if (!weatherMissing(*p).isEmpty()) return false;
            return true;
        }, std::max(0, 10000 - int(since.elapsed())));
        for (auto& p : people_) keep(*p, QStringLiteral("6-weather"));
        for (auto& p : people_)
            QVERIFY2(weather, qPrintable(p->name + QStringLiteral(" lacks: ") + weatherMissing(*p).join(QStringLiteral("; ")) +
                                         QStringLiteral(" (the forecast service was asked %1 times)\n").arg(weather_->asked()) + tail(*p)));
    }

    // A calls B with the call button of B's card: B's card shows "ANSWER"
    // and B's sink plays the ring (its first tone, 784 Hz), A's plays
    // nothing; B answers with its card's button; both call screens show the
    // other's test pattern and a call time that runs; A ends with the end
    // button and both cards show "CALL" again.
    void aCallsBAndBAnswersThenAEnds() {
        if (people_[B]->id.isEmpty()) QSKIP("the cards did not come");
        Person& a = *people_[A];
        Person& b = *people_[B];
        // Recording from both sinks from before the call is placed (a
        // recording takes a moment to bring its first samples).
        std::unique_ptr<QProcess> ringAtA, ringAtB;
        std::vector<float> atA, atB;
        if (a.sound->ok() && b.sound->ok()) {
            ringAtA = a.sound->record(kRingRate);
            ringAtB = b.sound->record(kRingRate);
            QVERIFY(ringAtA->waitForStarted(5000) && ringAtB->waitForStarted(5000));
        }
        // A's map has come to rest with B's card in front (the flight to
        // the newest card lasts 10 s).
        QPoint callAt;
        QVERIFY2(waitForButton(a, kCallFace, callAt, 15000), "A: no card's call button at rest");
        // The front card's temperature is drawn, not only set: white text
        // where the card has it, right of the place and above the button
        // (the button's middle stands 70 px right of the card's tip and
        // 62 px above it).
        const QImage rest = a.display->keep(QStringLiteral("peer_map"), a.shotName(QStringLiteral("7-before-call")));
        const QRect weatherText(callAt + QPoint(47, -54), QSize(56, 20));
        QVERIFY2(road::findColour(rest, Qt::white, 40, weatherText).count > 30, "A: the front card shows no temperature");
        size_t atCall = 0;
        if (ringAtA) {
            read(*ringAtA, atA);
            atCall = atA.size();
        }
        a.display->click(callAt);
        QVERIFY2(road::waitFor([&] { return a.logText().contains(QStringLiteral("dialing id: ") + b.id); }, 5000),
                 qPrintable(QStringLiteral("A did not call B:\n") + tail(a)));
        QVERIFY2(road::waitFor([&] { return b.logText().contains(QStringLiteral("incoming id: ") + a.id); }, 10000),
                 qPrintable(QStringLiteral("the call did not reach B:\n") + tail(b)));
        QPoint answerAt;
        const bool answer = waitForButton(b, kAnswerFace, answerAt, 10000);
        QPoint endAt;
        const bool dialing = waitForButton(a, kEndFace, endAt, 10000);
        keep(a, QStringLiteral("8-dialing"));
        keep(b, QStringLiteral("8-ringing"));
        QVERIFY2(answer, "B's card does not show ANSWER");
        QVERIFY2(dialing, "A's card does not show END");
        if (ringAtB) {
            // Up to one whole cycle of the ring (6 s) from the offer on at B;
            // at A, 3 s from the offer on, all silent.
            const bool heard = road::waitFor([&] {
                read(*ringAtA, atA);
                read(*ringAtB, atB);
                return (rang(atB) || atB.size() > size_t(kRingRate * 8)) && atA.size() > atCall + 3 * kRingRate;
            }, 14000) && rang(atB);
            road::stop(*ringAtB);
            road::stop(*ringAtA);
            QVERIFY2(heard, qPrintable(QStringLiteral("no ring tone on B's sink (%1 s recorded)").arg(double(atB.size()) / kRingRate)));
            QVERIFY2(atA.size() > atCall + 3 * kRingRate && !loud(atA),
                     qPrintable(QStringLiteral("A's sink is not silent (%1 s recorded)").arg(double(atA.size()) / kRingRate)));
        }

        // The map has flown to A's card meanwhile: B answers where the
        // button stands now.
        QVERIFY2(waitForButton(b, kAnswerFace, answerAt, 10000), "B's card does not show ANSWER any more");
        b.display->click(answerAt);
        for (Person* p : {&a, &b}) {
            const QString other = (p == &a ? b : a).id;
            QVERIFY2(road::waitFor([&] { return p->logText().contains(QStringLiteral("active id: ") + other); }, 10000),
                     qPrintable(p->name + QStringLiteral(": the call did not start\n") + tail(*p)));
        }
        // The far side's test pattern in the remote video, then the time
        // running: its text changes from one shot to one a second later.
        for (Person* p : {&a, &b}) {
            QImage shot;
            const bool bars = road::waitFor([&] { return barsShown(*p, shot = p->display->shot()); }, 15000);
            keep(*p, QStringLiteral("9-call"));
            QVERIFY2(bars, qPrintable(p->name + QStringLiteral(": no test pattern in the remote video\n") + tail(*p)));
            const QRect time = panelRect(*p, QRect(472, 222, 220, 44));
            const QImage first = shot.copy(time);
            QVERIFY2(road::findColour(first, QColor(0x2b, 0x24, 0x4a), 60).count > 100, "no call time shown");
            QVERIFY2(road::waitFor([&] { return p->display->shot().copy(time) != first; }, 3000),
                     qPrintable(p->name + QStringLiteral(": the call time stands still")));
        }

        // A ends with the call screen's end button.
        a.display->click(panelRect(a, QRect(472, 272, 220, 52)).center());
        for (Person* p : {&a, &b}) {
            const QString other = (p == &a ? b : a).id;
            QVERIFY2(road::waitFor([&] { return p->logText().contains(QStringLiteral("normal id: ") + other); }, 10000),
                     qPrintable(p->name + QStringLiteral(": the call did not end\n") + tail(*p)));
        }
        for (Person* p : {&a, &b}) {
            QPoint at;
            const bool back = waitForButton(*p, kCallFace, at, 10000);
            keep(*p, QStringLiteral("10-ended"));
            QVERIFY2(back, qPrintable(p->name + QStringLiteral(": the card does not show CALL again")));
            QVERIFY2(!callScreenShows(*p, p->display->shot()), qPrintable(p->name + QStringLiteral(": the call screen stays")));
        }
    }

    // C quits; A and B take its card away within 20 s.
    void aQuitterIsRemovedWithin20s() {
        if (people_[C]->id.isEmpty()) QSKIP("the cards did not come");
        road::stop(*people_[C]->app);
        const QString removed = QStringLiteral("User List Event: userRemoved - ") + people_[C]->id;
        const bool gone = road::waitFor([&] {
            return people_[0]->logText().contains(removed) && people_[1]->logText().contains(removed);
        }, 20000);
        keep(*people_[0], QStringLiteral("11-c-gone"));
        keep(*people_[1], QStringLiteral("11-c-gone"));
        QVERIFY2(gone, qPrintable(tail(*people_[0])));
    }

    // After the run, with every app quit: the consumer secret only in the
    // settings and the server's key file, and no token secret or verifier in
    // any trace, log or plain file (the keyrings hold the access tokens,
    // encrypted).
    void noSecretInAnyPlainFileOrLog() {
        for (auto& p : people_)
            if (p->app) road::stop(*p->app);
        static const QRegularExpression secret(
            QStringLiteral("e2eConsumerSecret|oauth_token_secret=|oauth_verifier=|oauth_signature="));
        QStringList leaks;
        int files = 0;
        QDirIterator it(dir_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("-peer-map.ini")) || path.endsWith(QLatin1String("/local-signin.keys")) ||
                path.endsWith(QLatin1String(".keyring")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            ++files;
            const QString text = QString::fromLatin1(f.readAll());
            if (const auto m = secret.match(text); m.hasMatch()) leaks << path + QStringLiteral(" (") + m.captured(0) + u')';
        }
        QVERIFY(files > 0);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QStringLiteral(", "))));
    }

    void cleanupTestCase() {
        for (auto& p : people_)
            if (p->app) road::stop(*p->app);
        people_.clear();
        if (rendezvous_) road::stop(*rendezvous_);
        weather_.reset();
    }
};

int main(int argc, char** argv) {
    road::enterOwnNetwork(argc, argv);
    QCoreApplication app(argc, argv);
    PeerMapRoad t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_peer_map_road.moc"
