// The lifecycle on Qt: the application's state changes (hidden or suspended
// is the back; losing the focus to another desktop window is not), the Back
// key (Qt::Key_Back, once per press, whatever window has it), keep-
// awake through the desktop's screen saver (org.freedesktop.ScreenSaver on
// the session bus, where one offers it; otherwise nothing), and the end of
// the event loop.
#pragma once

#include "lifecycle.h"

#include <QDBusConnection>
#include <QObject>

namespace plat {

class DesktopLifecycle : public QObject, public Lifecycle {
public:
    explicit DesktopLifecycle(Scheduler& scheduler, const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~DesktopLifecycle() override;

    void setKeepAwake(bool on) override;
    bool keepAwake() const override { return wanted_; }
    void exit(int code = 0) override;

    // What the application's state signal feeds (public for tests, which
    // cannot move a headless application to the back).
    void applicationStateChanged(Qt::ApplicationState state);
    // Whether the screen saver holds an inhibition of ours right now.
    bool inhibiting() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void notice(const char* type);
    void inhibit();
    void release();

    Scheduler& sched_;
    QDBusConnection bus_;
    bool active_ = false;
    bool wanted_ = false;
    bool asking_ = false;  // an Inhibit call is on its way
    bool held_ = false;
    uint cookie_ = 0;
};

}  // namespace plat
