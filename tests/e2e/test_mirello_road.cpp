// The profile card app as a person uses it: the local web services with
// their Facebook stand-in, a session bus and keyring, and build/bin/mirello
// in an X display of its own with its own HOME and XDG folders. The person
// presses "Create my card", allows the log-in in the web view and sees the
// card; started again, the app shows the card at once from the stored
// session (the token kept in the keyring); with the services down, it offers
// the sign-in again. Screenshots of each step are kept in
// build/e2e-shots/mirello/.
//
// Skipped where the machine lacks Xvfb, xdotool, imagemagick, dbus or
// gnome-keyring, and in the sanitizer build (the web engine's Chromium is
// not built for the sanitizers, and is far too slow under them).
#include "road.h"

#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

namespace {
const QColor kAccent(0x3b, 0x6c, 0xf0);    // the "Create my card" button and the log-in's Allow
const QColor kBandTop(0x6a, 0x8d, 0xff);   // the card's band, top
const QColor kLoginPage(0xee, 0xf1, 0xf8);  // the local log-in page's background
const QString kAppId = QStringLiteral("100000000000042");
}  // namespace

class MirelloRoad : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<road::Display> display_;
    std::unique_ptr<road::Person> person_;
    std::unique_ptr<road::Server> server_;
    QString settings_;

    std::unique_ptr<QProcess> startApp() {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(display_->env(person_->env));
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(dir_->filePath(QStringLiteral("mirello.log")), QIODevice::Append);
        testsupport::endsWithUs(*p);
        p->start(road::buildDir() + QStringLiteral("/bin/mirello"),
                 {QStringLiteral("--settings"), settings_, QStringLiteral("--size"), QStringLiteral("1024x768")});
        return p;
    }
    QString appLog() const { return road::textOf(dir_->filePath(QStringLiteral("mirello.log"))).right(4000); }
    // The card shows: its band's top colour over a good part of it, and
    // neither the button nor the log-in page.
    bool cardShows(const QImage& img) const {
        return road::findColour(img, kBandTop, 10).count > 2000 && road::findColour(img, kAccent, 4).count < 200;
    }

private slots:
    void initTestCase() {
        if (const QString why = road::whyNotHere(); !why.isEmpty()) QSKIP(qPrintable(why));
        dir_ = std::make_unique<QTemporaryDir>();
        display_ = std::make_unique<road::Display>();
        QVERIFY2(display_->ok(), "Xvfb did not start");
        person_ = std::make_unique<road::Person>(dir_->filePath(QStringLiteral("person")));
        QVERIFY2(person_->ok(), "no session bus and keyring");
        server_ = std::make_unique<road::Server>(dir_->path(), QStringList{QStringLiteral("--facebook-app-id"), kAppId});
        QVERIFY2(server_->ok(), "the server did not start");
        settings_ = dir_->filePath(QStringLiteral("profile-card.ini"));
        QFile f(settings_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[General]\nSITE_URL=%1\nFACEBOOK_APP_ID=%2\nFACEBOOK_GRAPH_URL=%1\n"
                               "FACEBOOK_DIALOG_URL=%1/dialog/oauth\n")
                    .arg(server_->url(), kAppId)
                    .toUtf8());
    }

    void signInAndSeeTheCard() {
        auto app = startApp();
        QVERIFY(app->waitForStarted(5000));
        QImage img;
        // The button comes once the window is up.
        const bool button = road::waitFor([&] {
            img = display_->shot();
            return road::findColour(img, kAccent, 4).count > 1000;
        }, 20000);
        display_->keep(QStringLiteral("mirello"), QStringLiteral("1-start"));
        QVERIFY2(button, qPrintable(appLog()));
        const road::Patch b = road::findColour(img, kAccent, 4);
        QVERIFY(display_->click(b.centre));
        // The log-in page in the web view (its background over most of the
        // window), with its Allow button.
        road::Patch allow;
        const bool page = road::waitFor([&] {
            img = display_->shot();
            allow = road::findColour(img, kAccent, 4);
            return road::findColour(img, kLoginPage, 2).count > 200000 && allow.count > 1000;
        }, 20000);
        display_->keep(QStringLiteral("mirello"), QStringLiteral("2-login"));
        QVERIFY2(page, qPrintable(appLog()));
        QVERIFY(display_->click(allow.centre));
        const bool card = road::waitFor([&] { return cardShows(img = display_->shot()); }, 20000);
        display_->keep(QStringLiteral("mirello"), QStringLiteral("3-card"));
        QVERIFY2(card, qPrintable(appLog()));
        road::stop(*app);
    }

    void theNextStartShowsTheStoredCard() {
        auto app = startApp();
        QVERIFY(app->waitForStarted(5000));
        QImage img;
        const bool card = road::waitFor([&] { return cardShows(img = display_->shot()); }, 20000);
        display_->keep(QStringLiteral("mirello"), QStringLiteral("4-card-again"));
        QVERIFY2(card, qPrintable(appLog()));
        road::stop(*app);
        // The token is in the keyring only: never in a plain file of the
        // person's (stores, settings, the web engine's), nor in the app's or
        // the server's log.
        const QRegularExpression token(QStringLiteral("EAA[0-9a-f]{48}"));
        QStringList leaks;
        int files = 0;
        QDirIterator it(dir_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".keyring"))) continue;  // the keyring's own, encrypted
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            ++files;
            if (token.match(QString::fromLatin1(f.readAll())).hasMatch()) leaks << path;
        }
        QVERIFY(files > 0);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QStringLiteral(", "))));
    }

    // With the services down the stored session can't be checked: the app
    // offers the sign-in again instead of hanging or showing a stale card.
    void withTheServerDownTheButtonComesBack() {
        server_.reset();
        auto app = startApp();
        QVERIFY(app->waitForStarted(5000));
        QImage img;
        const bool button = road::waitFor([&] {
            img = display_->shot();
            return road::findColour(img, kAccent, 4).count > 1000 && !cardShows(img);
        }, 30000);
        display_->keep(QStringLiteral("mirello"), QStringLiteral("5-server-down"));
        QVERIFY2(button, qPrintable(appLog()));
        road::stop(*app);
    }

    void cleanupTestCase() {
        server_.reset();
        person_.reset();
        display_.reset();
    }
};

QTEST_GUILESS_MAIN(MirelloRoad)
#include "test_mirello_road.moc"
