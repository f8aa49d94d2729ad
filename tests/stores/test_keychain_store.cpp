// The encrypted store against a real keyring (gnome-keyring on a private
// session bus, which tools/keyring-session starts and stops), and the
// peer map's stored sign-in on it: write, read, the move out of the plain
// store, and a locked keyring.
#include "StoredSignIn.h"
#include "device/encrypted_store.h"
#include "file_local_store.h"
#include "keychain_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace plat;

// The tests share one private keyring session, started by initTestCase, and each opens its own
// KeychainStore on it. Entries outlast the test that wrote them, so the order counts: the first
// test removes its token again, the sign-in test begins from a keyring without one, and the test
// that locks the keyring has to come last.
class KeychainStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir session;
    // Set once the session runs and its variables are in place; cleanupTestCase calls the stop
    // command only then.
    bool up = false;
    Scheduler sched;
    // The keyring jobs of all the tests are tied to this scope, so no test may close it;
    // cleanupTestCase does.
    Scope scope = Scope::open();

    QString tool() const { return QStringLiteral(TOOLS_DIR "/keyring-session"); }

    // Keyring jobs run on Qt's event loop and report through the scheduler:
    // spin both, for a bounded time (this drives a real process).
    bool waitFor(const std::function<bool()>& cond, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            // Looked at only after cond has failed, so a condition that already holds passes
            // without a turn of either loop.
            if (t.elapsed() > ms) return false;
            // Qt's events go first: a job that finishes here posts its answer, and deliverPosted
            // hands it over in the same round.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            sched.deliverPosted();
        }
        return true;
    }
    // Turns the callback read into a blocking one. An empty result may mean no such entry, a
    // failed read or no answer in time. The error text is overwritten only when an answer arrives,
    // so a caller can preset it to tell a timeout from the rest.
    std::optional<QString> readNow(KeychainStore& ks, const QString& store, const QString& key, QString* error = nullptr) {
        bool done = false;
        std::optional<QString> out;
        ks.read(store, key, scope, [&](const std::optional<QString>& v, const QString& e) {
            out = v;
            if (error) *error = e;
            done = true;
        });
        if (!waitFor([&] { return done; })) qWarning("keyring read timed out");
        return out;
    }
    bool writeNow(KeychainStore& ks, const QString& store, const QString& key, const QString& value) {
        bool done = false, ok = false;
        ks.write(store, key, value, scope, [&](bool o, const QString&) {
            ok = o;
            done = true;
        });
        // The wait has to stand on the left, since ok means nothing until the callback has run. A
        // timeout and a refused write both give false.
        return waitFor([&] { return done; }) && ok;
    }

private slots:
    void initTestCase() {
        QProcess p;
        p.start("bash", {tool(), "start", session.path()});
        QVERIFY(p.waitForFinished(15000));
        // A skip raised in initTestCase skips all the tests of the class, so a machine without the
        // daemons doesn't count as a failure.
        if (p.exitCode() == 3) QSKIP("no dbus-daemon or gnome-keyring-daemon here");
        QCOMPARE(p.exitCode(), 0);
        for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            // Only the first '=' parts name from value, because a bus address has more of them:
            // A=x=1 sets A to x=1. The variables go into this process's own environment, where the
            // keyring client and the dbus-send child process find the private bus.
            const int eq = line.indexOf('=');
            qputenv(line.left(eq).toLocal8Bit().constData(), line.mid(eq + 1).toLocal8Bit());
        }
        up = true;
    }
    void cleanupTestCase() {
        scope.close();
        if (!up) return;
        QProcess p;
        p.start("bash", {tool(), "stop", session.path()});
        p.waitForFinished(15000);
    }

    void writesReadsAndRemovesByStoreAndKey() {
        KeychainStore ks(sched, "touchapps-test");
        KeychainStore other(sched, "another-app");
        QVERIFY(writeNow(ks, "-orvix7-app-", "token", "t0k3n with spaces & marks"));
        QCOMPARE(readNow(ks, "-orvix7-app-", "token").value_or("none"), QString("t0k3n with spaces & marks"));
        QVERIFY(writeNow(ks, "-orvix7-app-", "token", "second"));
        QCOMPARE(readNow(ks, "-orvix7-app-", "token").value_or("none"), QString("second"));
        // Another key, another store, another app: nothing there, and no error.
        QString error = "unset";
        // The text was preset, so finding it empty on the next line proves that the read really
        // answered, and without an error.
        QVERIFY(!readNow(ks, "-orvix7-app-", "secret", &error));
        QCOMPARE(error, QString());
        QVERIFY(!readNow(ks, "other-store", "token"));
        QVERIFY(!readNow(other, "-orvix7-app-", "token"));
        bool removed = false;
        ks.remove("-orvix7-app-", "token", scope, [&](bool ok, const QString&) { removed = ok; });
        // A failed removal leaves the flag false and so shows up as this wait running out.
        QVERIFY(waitFor([&] { return removed; }));
        QVERIFY(!readNow(ks, "-orvix7-app-", "token"));
    }

    void aSignInIsKeptEncryptedAndTheOldPlainCopyMoves() {
        KeychainStore ks(sched, "touchapps-test");
        QTemporaryDir plainDir;
        FileLocalStore plain(plainDir.path());
        // What an older version left: everything in the plain store.
        plain.setValue("-orvix7-app-", "token", "old-token");
        plain.setValue("-orvix7-app-", "secret", "old-secret");
        plain.setValue("-orvix7-app-", "userId", "1001");
        plain.setValue("-orvix7-app-", "username", "ploy_travels");
        QStringList reports;
        peermap::SignInStores stores{&ks, &plain, [&](const QString& l) { reports << l; }};

        std::optional<peermap::StoredSignIn> got;
        peermap::readStoredSignIn(stores, scope, [&](peermap::StoredSignIn s) { got = s; });
        // The sign-in may be handed over before the move into the keyring is finished, so the
        // removal of the plain copy has its own wait further down.
        QVERIFY(waitFor([&] { return got.has_value(); }));
        QCOMPARE(got->token, QString("old-token"));
        QCOMPARE(got->secret, QString("old-secret"));
        QCOMPARE(got->userId, QString("1001"));
        QCOMPARE(got->username, QString("ploy_travels"));
        // Once both parts are in the keyring, the plain copy goes.
        QVERIFY(waitFor([&] { return !plain.value("-orvix7-app-", "secret"); }));
        // Checked with no further wait: when the secret has gone from the plain store, the token
        // must have gone too.
        QVERIFY(!plain.value("-orvix7-app-", "token"));
        QCOMPARE(readNow(ks, "-orvix7-app-", "token").value_or(""), QString("old-token"));
        QCOMPARE(readNow(ks, "-orvix7-app-", "secret").value_or(""), QString("old-secret"));
        QVERIFY(reports.isEmpty());

        // A new sign-in: the file on disk never holds the token or its secret.
        peermap::writeStoredSignIn(stores, scope, {"new-token-xyz", "new-secret-xyz", "1002", "tom_on_a_bike"});
        // No callback tells when the write is done, so the condition reads the keyring again and
        // again until the new secret shows. Each try is a whole readNow with its own waitFor
        // inside this one.
        QVERIFY(waitFor([&] { return readNow(ks, "-orvix7-app-", "secret").value_or("") == "new-secret-xyz"; }));
        QFile file(plainDir.path() + "/-orvix7-app-.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        QVERIFY(onDisk.contains("tom_on_a_bike"));
        // Prefixes are enough here: "old-" covers both the old token and the old secret.
        QVERIFY(!onDisk.contains("new-token") && !onDisk.contains("new-secret") && !onDisk.contains("old-"));

        // Emptied, or the wait below would pass at once on the earlier sign-in.
        got.reset();
        FileLocalStore again(plainDir.path());  // as the next run reads it
        peermap::readStoredSignIn({&ks, &again, stores.report}, scope, [&](peermap::StoredSignIn s) { got = s; });
        QVERIFY(waitFor([&] { return got.has_value(); }));
        QVERIFY(got->present());
        QCOMPARE(got->token, QString("new-token-xyz"));
        QCOMPARE(got->userId, QString("1002"));
    }

    // Last: the keyring stays locked afterwards.
    void aLockedKeyringIsReportedOnceAndReadsAsNoSignIn() {
        KeychainStore ks(sched, "touchapps-test");
        // Gives the lock something to hide, and a value that the report must not repeat.
        QVERIFY(writeNow(ks, "-orvix7-app-", "token", "locked-away"));
        QProcess lock;
        // With --print-reply the tool waits for the service's answer, so the lock call has been
        // dealt with by the time the process ends.
        lock.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                                 "org.freedesktop.Secret.Service.Lock",
                                 "array:objpath:/org/freedesktop/secrets/collection/login"});
        QVERIFY(lock.waitForFinished(10000));
        QCOMPARE(lock.exitCode(), 0);

        QTemporaryDir plainDir;
        FileLocalStore plain(plainDir.path());
        // The plain store knows the user but holds no token, so present() must come out false
        // although a user id is there.
        plain.setValue("-orvix7-app-", "userId", "1001");
        plain.setValue("-orvix7-app-", "username", "ploy_travels");
        QStringList reports;
        std::optional<peermap::StoredSignIn> got;
        peermap::readStoredSignIn({&ks, &plain, [&](const QString& l) { reports << l; }}, scope,
                                  [&](peermap::StoredSignIn s) { got = s; });
        // Allows twice the usual ten seconds for the locked keyring to give its answer.
        QVERIFY(waitFor([&] { return got.has_value(); }, 20000));
        QVERIFY(!got->present());
        // One line in all, though a sign-in has two parts in the keyring, the token and the
        // secret.
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].startsWith("keyring:"));
        QVERIFY(!reports[0].contains("locked-away"));
    }
};

// A QCoreApplication without a GUI is enough: waitFor only needs its event loop.
QTEST_GUILESS_MAIN(KeychainStoreTest)
#include "test_keychain_store.moc"
