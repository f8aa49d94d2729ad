#include "desktop_lifecycle.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

namespace plat {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
}  // namespace

DesktopLifecycle::DesktopLifecycle(Scheduler& scheduler, const QDBusConnection& bus) : sched_(scheduler), bus_(bus) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { applicationStateChanged(s); });
    }
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    // An app that starts in front hears so, once its listeners are in place.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        applicationStateChanged(app->applicationState());
}

DesktopLifecycle::~DesktopLifecycle() {
    wanted_ = false;
    release();
}

void DesktopLifecycle::notice(const char* type) {
    const QString t = QString::fromLatin1(type);
    sched_.post(Scope(), [this, t, guard = QPointer<QObject>(this)] {
        if (guard) dispatch(Event(t));
    });
    sched_.wake();
}

void DesktopLifecycle::applicationStateChanged(Qt::ApplicationState state) {
    // Being sent to the back is being hidden or suspended, as a phone does
    // it. A desktop window that merely loses the focus (Qt's "inactive")
    // keeps its place in front.
    if (state == Qt::ApplicationInactive) return;
    const bool active = state == Qt::ApplicationActive;
    if (active == active_) return;
    active_ = active;
    notice(active ? ACTIVATE : DEACTIVATE);
}

bool DesktopLifecycle::eventFilter(QObject* watched, QEvent* event) {
    // The stage sees the key as well; this is only the lifecycle's notice of it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Back &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat() && watched->isWindowType())
        notice(BACK_KEY);
    return false;
}

void DesktopLifecycle::setKeepAwake(bool on) {
    wanted_ = on;
    if (on) inhibit();
    else release();
}

void DesktopLifecycle::inhibit() {
    if (held_ || asking_ || !bus_.isConnected()) return;
    QDBusConnectionInterface* iface = bus_.interface();
    if (!iface || !iface->isServiceRegistered(kService).value()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
    const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("app")
                                                                      : QCoreApplication::applicationName();
    call << app << QStringLiteral("the app is in use");
    asking_ = true;
    // Asynchronous: the screen saver may be slow, and the app never waits on it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        asking_ = false;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) return;
        cookie_ = reply.value();
        held_ = true;
        // Turned off while the answer was on its way.
        if (!wanted_) release();
    });
}

void DesktopLifecycle::release() {
    if (!held_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
    call << cookie_;
    held_ = false;
    bus_.asyncCall(call);
}

void DesktopLifecycle::exit(int code) {
    if (QCoreApplication::instance()) QCoreApplication::exit(code);
}

}  // namespace plat
