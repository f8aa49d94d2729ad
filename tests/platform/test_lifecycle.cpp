// The desktop lifecycle: state changes, the Back key, exit, and keep-awake
// through a screen saver on a private session bus that the test starts.
#include "device/desktop_lifecycle.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "owned_process.h"

using namespace plat;

// What the desktop's screen saver offers, and what it was asked.
class ScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // One entry for each call, in order of arrival, so the tests can tell from its size how many
    // requests really crossed the bus.
    QStringList log;
public slots:
    // The answer is a fixed cookie that the caller has to hand back to UnInhibit, where the log
    // shows whether it did. A missing reason is marked in the entry.
    uint Inhibit(const QString& app, const QString& reason) {
        log << "inhibit " + app + (reason.isEmpty() ? " without reason" : "");
        return 77;
    }
    void UnInhibit(uint cookie) { log << "uninhibit " + QString::number(cookie); }
};

// Drives a DesktopLifecycle directly and checks what its listeners hear and what it asks of a
// screen saver. Notices are queued in the Scheduler, so a test sees them only after
// deliverPosted(). The tests without a screen saver pass a connection that is not connected; the
// last one starts its own bus and puts the ScreenSaver above on it.
class LifecycleTest : public QObject {
    Q_OBJECT

    QStringList heard;
    void listenAll(Lifecycle& l) {
        for (const char* t : {Lifecycle::ACTIVATE, Lifecycle::DEACTIVATE, Lifecycle::BACK_KEY})
            l.listen(t, Scope(), [this](const Event& e) { heard << e.type(); });
    }

private slots:
    // Qt Test calls this before every test function; heard is a member and would otherwise carry
    // over.
    void init() { heard.clear(); }

    void stateChangesAndBackKeyArriveThroughTheScheduler() {
        Scheduler s;
        // No connection was ever made under this name, so the object is a disconnected one and no
        // real session bus is touched.
        DesktopLifecycle life(s, QDBusConnection(QStringLiteral("no bus")));
        listenAll(life);
        life.applicationStateChanged(Qt::ApplicationActive);
        life.applicationStateChanged(Qt::ApplicationActive);    // no change: no notice
        life.applicationStateChanged(Qt::ApplicationInactive);  // another window has the focus: still in front
        life.applicationStateChanged(Qt::ApplicationHidden);
        life.applicationStateChanged(Qt::ApplicationSuspended);  // still in the back
        life.applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(heard.isEmpty());
        s.deliverPosted();
        // Six calls give three notices, because only a crossing between front and back counts:
        // Active, then Hidden, then Active again.
        QCOMPARE(heard, (QStringList{"activate", "deactivate", "activate"}));

        heard.clear();
        QWindow window;
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        QKeyEvent backRelease(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
        QKeyEvent other(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // The keys are sent to a window and not to life, which has to notice them by itself. Only
        // the press of Back counts, not its release and not Escape.
        QCoreApplication::sendEvent(&window, &back);
        QCoreApplication::sendEvent(&window, &backRelease);
        QCoreApplication::sendEvent(&window, &other);
        s.deliverPosted();
        QCOMPARE(heard, QStringList{"backKey"});
    }

    void exitEndsTheEventLoopWithItsCode() {
        Scheduler s;
        DesktopLifecycle life(s, QDBusConnection(QStringLiteral("no bus")));
        // The timer fires once exec() is running; called earlier, exit would have no event loop to
        // end.
        QTimer::singleShot(0, [&] { life.exit(3); });
        QCOMPARE(QCoreApplication::exec(), 3);
    }

    void keepAwakeWithoutAScreenSaverDoesNothing() {
        Scheduler s;
        DesktopLifecycle life(s, QDBusConnection(QStringLiteral("no bus")));
        life.setKeepAwake(true);
        // The wish is remembered even when nobody can grant it; inhibiting() tells whether it was
        // granted.
        QVERIFY(life.keepAwake());
        QVERIFY(!life.inhibiting());
        life.setKeepAwake(false);
        QVERIFY(!life.keepAwake());
    }

    void keepAwakeAsksTheScreenSaverAndLetsGo() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) QSKIP("no dbus-daemon");
        QProcess bus;
        testsupport::endsWithUs(bus);
        // The daemon prints its address on standard output, where it is read below. Without
        // forking it stays our child, so killing the process ends the bus.
        bus.start(daemon, {"--session", "--nofork", "--print-address"});
        QVERIFY(bus.waitForStarted(5000));
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        // A failed QVERIFY returns from the function, so the daemon is stopped by a guard and not
        // by a last statement.
        auto stop = qScopeGuard([&] {
            bus.kill();  // our own daemon, by its process
            bus.waitForFinished(5000);
        });

        QDBusConnection service = QDBusConnection::connectToBus(address, "saver");
        ScreenSaver saver;
        // The object is registered before the name, so whoever finds the service can already call
        // it.
        QVERIFY(service.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService("org.freedesktop.ScreenSaver"));

        Scheduler s;
        {
            DesktopLifecycle life(s, QDBusConnection::connectToBus(address, "app"));
            life.setKeepAwake(true);
            life.setKeepAwake(true);  // once is enough
            // The saver and its caller live in the same thread, so the answer can only come while
            // the event loop runs; the QTRY macros keep it running as they wait.
            QTRY_VERIFY_WITH_TIMEOUT(life.inhibiting(), 5000);
            QCOMPARE(saver.log.size(), 1);
            QVERIFY(saver.log.front().startsWith("inhibit "));
            QVERIFY(!saver.log.front().endsWith("without reason"));
            life.setKeepAwake(false);
            QTRY_COMPARE_WITH_TIMEOUT(saver.log.size(), 2, 5000);
            QCOMPARE(saver.log.back(), QStringLiteral("uninhibit 77"));

            // Turned off again before the answer came: the inhibition is let go at once.
            life.setKeepAwake(true);
            life.setKeepAwake(false);
            // Entries three and four are an inhibit and its uninhibit. The cookie was not yet
            // known when the wish was withdrawn, so letting go has to wait for the answer.
            QTRY_COMPARE_WITH_TIMEOUT(saver.log.size(), 4, 5000);
            QCOMPARE(saver.log.back(), QStringLiteral("uninhibit 77"));
            QVERIFY(!life.inhibiting());

            life.setKeepAwake(true);
            QTRY_VERIFY_WITH_TIMEOUT(life.inhibiting(), 5000);
        }
        // Going away lets go too.
        QTRY_COMPARE_WITH_TIMEOUT(saver.log.size(), 6, 5000);
        // The sixth entry comes from destroying life at the end of the block, with no
        // setKeepAwake(false) before it.
        QCOMPARE(saver.log.back(), QStringLiteral("uninhibit 77"));
        QDBusConnection::disconnectFromBus("app");
        QDBusConnection::disconnectFromBus("saver");
    }
};

QTEST_MAIN(LifecycleTest)
#include "test_lifecycle.moc"
