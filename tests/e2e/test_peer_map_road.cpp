// The peer map app as three people use it, on one machine: the rendezvous
// node, the web services with their local sign-in, and three build/bin/peer_map
// processes, each in an X display of its own with its own HOME, XDG folders,
// session bus and keyring. Each person presses the sign-in button, picks a
// different user on the local sign-in page, allows it, and goes on to the
// map with the continue button; within 10 s everyone shows the two others as
// cards on the map; the third quits, and the other two take its card away
// within 20 s. Screenshots of each step are kept in build/e2e-shots/peer_map/.
//
// Everything runs in a network namespace the test makes for itself (only its
// loopback), so that the members' local-network announcements stay on this
// test's loopback. Skipped where the machine lacks the tools or can't make a
// namespace, and in the sanitizer build (the web engine's Chromium is not
// built for the sanitizers, and is far too slow under them).
#include "road.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

namespace {
const QColor kSignInPage(0xea, 0xf6, 0xff);  // the local sign-in page's background
const QColor kAllow(0x1d, 0x9b, 0xf0);       // its Allow button
const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");
constexpr int kPeople = 3;

struct Person {
    QString name;
    std::unique_ptr<road::Display> display;
    std::unique_ptr<road::Person> home;
    std::unique_ptr<QProcess> app;
    QString log;
    QString shotName(const QString& step) const { return name + QLatin1Char('-') + step; }
    QString logText() const {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
}  // namespace

class PeerMapRoad : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> rendezvous_;
    QString rendezvousAt_;
    std::unique_ptr<road::Server> server_;
    QString settings_;
    std::vector<std::unique_ptr<Person>> people_;
    QString idOfC_;  // the peer id of the third person, as the others know it

    void keep(Person& p, const QString& step) { p.display->keep(QStringLiteral("peer_map"), p.shotName(step)); }

    QString tail(const Person& p) const { return p.logText().right(3000); }

    // The start screen's sign-in button: it shows once the place is known.
    // It is the only thing that changes there; tap where the start screen
    // has it (the middle of its lower half) once the trace says the place
    // name came.
    bool signIn(Person& p, int user) {
        QImage before;
        if (!road::waitFor([&] {
                before = p.display->shot();
                return !before.isNull() && road::findColour(before, QColor(0x4f, 0xc0, 0xf5), 12).count > 1000;
            }, 30000))
            return false;
        QTest::qWait(3000);  // the place name, and with it the button
        keep(p, QStringLiteral("1-start"));
        const QRect button = buttonRect(p.display->shot());
        if (button.isNull()) return false;
        p.display->click(button.center());
        road::Patch allow;
        QImage page;
        if (!road::waitFor([&] {
                page = p.display->shot();
                allow = road::findColour(page, kAllow, 4);
                return road::findColour(page, kSignInPage, 2).count > 200000 && allow.count > 1000;
            }, 20000)) {
            keep(p, QStringLiteral("2-no-signin-page"));
            return false;
        }
        // Another user than the first for the others: a tap on that user's
        // line. The page is the server's own: its three lines stand 31 px
        // apart, the last 55 px above the middle of Allow.
        if (user > 0) {
            p.display->click(allow.centre + QPoint(40, -55 - 31 * (2 - user)));
            QTest::qWait(300);
        }
        keep(p, QStringLiteral("2-signin"));
        p.display->click(allow.centre);
        return true;
    }

    // The start screen's pill button: the largest patch of its green or
    // blue face.
    static QRect buttonRect(const QImage& img) {
        for (const QColor c : {QColor(0x3c, 0xc0, 0x4a), QColor(0x2f, 0x8f, 0xff)}) {
            const road::Patch patch = road::findColour(img, c, 10);
            if (patch.count > 1500) return QRect(patch.centre - QPoint(5, 5), QSize(10, 10));
        }
        return {};
    }

    static bool startPanelShows(const QImage& img) {
        const QRect middle(img.width() / 2 - 200, img.height() / 2 - 130, 400, 260);
        return road::findColour(img, Qt::white, 3, middle).count > 40000;
    }

private slots:
    void initTestCase() {
#ifdef UNDER_SANITIZERS
        QSKIP("sanitizer build: the web engine runs in the plain build only");
#endif
        if (qEnvironmentVariable("PEER_MAP_ROAD_NETNS") != QLatin1String("1"))
            QSKIP("no network namespace of its own (unshare failed): the members would announce on the local network");
        const QString missing = road::missingTools({"Xvfb", "xdotool", "import", "dbus-daemon", "gnome-keyring-daemon"});
        if (!missing.isEmpty()) QSKIP(qPrintable(QStringLiteral("missing: ") + missing));
        dir_ = std::make_unique<QTemporaryDir>();

        rendezvous_ = std::make_unique<QProcess>();
        rendezvous_->start(road::buildDir() + QStringLiteral("/bin/rendezvous"),
                           {"--port", "0", "--bind", "127.0.0.1", "--key", kKey});
        QVERIFY(rendezvous_->waitForStarted(5000));
        QVERIFY(road::waitFor([&] { return rendezvous_->canReadLine() || (rendezvous_->waitForReadyRead(100) && rendezvous_->canReadLine()); }, 10000));
        const QString line = QString::fromUtf8(rendezvous_->readLine()).trimmed();
        QVERIFY2(line.startsWith("rendezvous listening on "), qPrintable(line));
        rendezvousAt_ = line.section(' ', -1);

        const QString keys = dir_->filePath(QStringLiteral("local-signin.keys"));
        {
            QFile f(keys);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("e2eConsumerKey00000001\ne2eConsumerSecret00000000000000000000000001\n");
        }
        server_ = std::make_unique<road::Server>(dir_->path(), QStringList{QStringLiteral("--signin-keys"), keys});
        QVERIFY2(server_->ok(), "the server did not start");
        settings_ = dir_->filePath(QStringLiteral("peer-map.ini"));
        QFile f(settings_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[General]\nSITE_URL=%1\nPLACE_SERVICE_URL=%1\nWEATHER_FEED_URL=%1\nWEATHER_ICON_URL=%1\n"
                               "TWITTER_BASE_URL=%1\nTWITTER_CONSUMER_KEY=e2eConsumerKey00000001\n"
                               "TWITTER_CONSUMER_SECRET=e2eConsumerSecret00000000000000000000000001\n"
                               "RENDEZVOUS_HOST=%2\nRENDEZVOUS_KEY=%3\n")
                    .arg(server_->url(), rendezvousAt_, kKey)
                    .toUtf8());
        f.close();

        for (int i = 0; i < kPeople; ++i) {
            auto p = std::make_unique<Person>();
            p->name = QString(QChar(u'a' + i));
            p->display = std::make_unique<road::Display>();
            QVERIFY2(p->display->ok(), "Xvfb did not start");
            p->home = std::make_unique<road::Person>(dir_->filePath(p->name));
            QVERIFY2(p->home->ok(), "no session bus and keyring");
            p->log = dir_->filePath(p->name + QStringLiteral(".log"));
            people_.push_back(std::move(p));
        }
    }

    void eachSignsInAndGoesOnToTheMap() {
        for (auto& p : people_) {
            p->app = std::make_unique<QProcess>();
            p->app->setProcessEnvironment(p->display->env(p->home->env));
            p->app->setProcessChannelMode(QProcess::MergedChannels);
            p->app->setStandardOutputFile(p->log);
            p->app->start(road::buildDir() + QStringLiteral("/bin/peer_map"),
                          {QStringLiteral("--settings"), settings_, QStringLiteral("--trace")});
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
            const QRect button = buttonRect(p.display->shot());
            QVERIFY2(!button.isNull(), qPrintable(p.name + QStringLiteral(": no continue button")));
            p.display->click(button.center());
        }
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), kPeople);  // three different users
        for (auto& p : people_) {
            // Off the start screen: its white panel in the middle is gone.
            const bool left = road::waitFor([&] { return !startPanelShows(p->display->shot()); }, 20000);
            keep(*p, QStringLiteral("4-map"));
            QVERIFY2(left, qPrintable(p->name + QStringLiteral(": ") + tail(*p)));
        }
    }

    // Within 10 s of the last one reaching the map, everyone shows the two
    // others as cards (the map screen traces each card's marker).
    void eachShowsTheTwoOthers() {
        static const QRegularExpression marker(QStringLiteral("^createMarker: (\\S+)$"), QRegularExpression::MultilineOption);
        auto cardsOf = [](const Person& p) {
            QSet<QString> ids;
            for (auto it = marker.globalMatch(p.logText()); it.hasNext();) ids.insert(it.next().captured(1));
            return ids;
        };
        const bool all = road::waitFor([&] {
            for (auto& p : people_)
                if (cardsOf(*p).size() != kPeople - 1) return false;
            return true;
        }, 10000);
        for (auto& p : people_) keep(*p, QStringLiteral("5-cards"));
        for (auto& p : people_)
            QVERIFY2(all, qPrintable(p->name + QStringLiteral(": ") + QStringList(cardsOf(*p).values()).join(u' ') +
                                     QStringLiteral("\n") + tail(*p)));
        // Who is who: c is the one both a and b show.
        QSet<QString> both = cardsOf(*people_[0]);
        both.intersect(cardsOf(*people_[1]));
        QCOMPARE(both.size(), 1);
        idOfC_ = *both.begin();
        QVERIFY(!cardsOf(*people_[2]).contains(idOfC_));
    }

    // C quits; A and B take its card away within 20 s.
    void aQuitterIsRemovedWithin20s() {
        if (idOfC_.isEmpty()) QSKIP("the cards did not come");
        road::stop(*people_[2]->app);
        const QString removed = QStringLiteral("User List Event: userRemoved - ") + idOfC_;
        const bool gone = road::waitFor([&] {
            return people_[0]->logText().contains(removed) && people_[1]->logText().contains(removed);
        }, 20000);
        keep(*people_[0], QStringLiteral("6-c-gone"));
        keep(*people_[1], QStringLiteral("6-c-gone"));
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
            if (path == settings_ || path.endsWith(QLatin1String("/local-signin.keys")) ||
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
        server_.reset();
        if (rendezvous_) road::stop(*rendezvous_);
    }
};

// Runs itself again inside a network namespace of its own, with only its
// loopback (and multicast routed there).
int main(int argc, char** argv) {
    if (qEnvironmentVariable("PEER_MAP_ROAD_NETNS").isEmpty() && !QStandardPaths::findExecutable("unshare").isEmpty() &&
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("true")}) == 0) {
        qputenv("PEER_MAP_ROAD_NETNS", "1");
        std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--net"), const_cast<char*>("sh"),
                                const_cast<char*>("-c"),
                                const_cast<char*>("ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec \"$0\" \"$@\"")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        qputenv("PEER_MAP_ROAD_NETNS", "0");  // exec failed: the test skips
    }
    QCoreApplication app(argc, argv);
    PeerMapRoad t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_peer_map_road.moc"
