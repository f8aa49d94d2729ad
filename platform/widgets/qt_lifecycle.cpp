#include "qt_lifecycle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

namespace plat {

QtLifecycle::QtLifecycle(Scheduler& scheduler) : scheduler_(scheduler) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive) send(ACTIVATE);
            else if (s == Qt::ApplicationHidden || s == Qt::ApplicationSuspended) send(DEACTIVATE);
        });
        app->installEventFilter(this);
        if (app->applicationState() == Qt::ApplicationActive) send(ACTIVATE);
    }
}

QtLifecycle::~QtLifecycle() { *alive_ = false; }

void QtLifecycle::send(const char* type) {
    // Delivered through the scheduler, so no handler runs inside Qt's own.
    scheduler_.post(Scope(), [this, alive = alive_, type] {
        if (*alive) dispatch(Event(QString::fromLatin1(type)));
    });
    scheduler_.wake();
}

bool QtLifecycle::eventFilter(QObject* watched, QEvent* event) {
    // Only the one press that reaches the focus widget (filters see it once
    // per object on its way), and only the device's back key.
    if (event->type() == QEvent::KeyPress && watched->isWindowType() == false) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Back && !k->isAutoRepeat() && watched == QGuiApplication::focusObject()) send(BACK_KEY);
    }
    return QObject::eventFilter(watched, event);
}

void QtLifecycle::setKeepAwake(bool on) {
    // A desktop session decides about its screen saver itself; the wish is
    // kept so the app can read it back.
    awake_ = on;
}

void QtLifecycle::exit(int code) { QCoreApplication::exit(code); }

}  // namespace plat
