// The two kinds of window that show a stage (the plain one, and the widget
// window that holds web views over it) feed it the same input through the
// same surface, and the widget window paints the stage where it sits, also
// as a child of another widget.
#include "drawing.h"
#include "host.h"
#include "stage_widget.h"
#include "window.h"

#include <QKeyEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

using namespace plat;

namespace {

HostSettings settings(QSize design, ScaleMode mode) {
    HostSettings s;
    s.designSize = design;
    s.scaleMode = mode;
    s.manualClock = true;
    return s;
}

// QString::arg prints a whole double without decimals, so 200.0 reads 200 and matches the expected
// lines below.
QString pt(QPointF p) { return QString("%1,%2").arg(p.x()).arg(p.y()); }

const char* phaseName(GesturePhase ph) {
    switch (ph) {
    case GesturePhase::Begin: return "begin";
    case GesturePhase::Update: return "update";
    default: return "end";
    }
}

const char* kindName(GestureKind k) {
    switch (k) {
    case GestureKind::Zoom: return "zoom";
    case GestureKind::Rotate: return "rotate";
    default: return "pan";
    }
}

}  // namespace

class StageWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void bothKindsFeedTheStageAlike_data() {
        QTest::addColumn<bool>("widget");
        QTest::newRow("plain window") << false;
        QTest::newRow("widget window") << true;
    }
    void bothKindsFeedTheStageAlike() {
        QFETCH(bool, widget);
        // Design units are twice the window's pixels.
        Host host(settings({1024, 768}, ScaleMode::ShowAll));
        Stage& stage = host.stage();
        // 1024 / 512 and 768 / 384 are both 2, so the stage fills the output with no bars, and a
        // pixel at (100,50) is (200,100) in design units.
        stage.setOutputSize({512, 384});
        QStringList log;
        const Scope scope = host.scope();
        stage.listen(StageEvent::Press, scope, [&](const PointerEvent& e) { log << "press " + pt(e.stage); });
        stage.listen(StageEvent::Move, scope, [&](const PointerEvent& e) { log << "move " + pt(e.stage); });
        stage.listen(StageEvent::Release, scope, [&](const PointerEvent& e) { log << "release " + pt(e.stage); });
        stage.listenKeyPresses(scope, [&](const KeyEvent& k) { log << QString("key down %1").arg(QChar(k.keyCode)); });
        stage.listenKeys(scope, [&](const KeyEvent& k) { log << QString("key up %1").arg(QChar(k.keyCode)); });
        stage.listenWheel(scope, [&](QPointF at, QPoint d) { log << QString("wheel %1 at %2").arg(d.y()).arg(pt(at)); });
        // Covers the whole design area, so that each position used below lies on an object that
        // takes gestures.
        auto pad = std::make_shared<Drawing>();
        pad->beginFill(Qt::gray);
        pad->drawRect(0, 0, 1024, 768);
        pad->endFill();
        for (GestureKind k : {GestureKind::Zoom, GestureKind::Rotate, GestureKind::Pan})
            pad->onGesture(k, [&](const GestureEvent& e) {
                log << QString("%1 %2").arg(kindName(e.kind), phaseName(e.phase));
            });
        stage.top()->addChild(pad);

        // Declared after host, so the window goes before the stage it refers to. target is the
        // same object, not owned.
        std::unique_ptr<QObject> owner;
        QObject* target = nullptr;
        if (widget) {
            auto w = std::make_unique<StageWidget>(stage);
            w->resize(512, 384);
            target = w.get();
            owner = std::move(w);
        } else {
            auto w = std::make_unique<StageWindow>(stage);
            w->resize(512, 384);
            target = w.get();
            owner = std::move(w);
        }
        // sendEvent delivers at once, so the log keeps the order of the calls. The moves pass
        // NoButton and so claim no held button; the pan update expected below has to come from the
        // press before it.
        auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                         Qt::MouseEventSource source = Qt::MouseEventNotSynthesized) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
            QMouseEvent e(type, at, at, at, button, held, Qt::NoModifier, source);
            QCoreApplication::sendEvent(target, &e);
        };
        auto wheel = [&](QPointF at, Qt::KeyboardModifiers mods) {
            QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, mods, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &e);
        };
        auto key = [&](QEvent::Type type, int k, const QString& text, bool repeat = false) {
            QKeyEvent e(type, k, Qt::NoModifier, text, repeat);
            QCoreApplication::sendEvent(target, &e);
        };

        mouse(QEvent::MouseButtonPress, {100, 50}, Qt::LeftButton);
        mouse(QEvent::MouseMove, {110, 60}, Qt::NoButton);
        mouse(QEvent::MouseButtonRelease, {110, 60}, Qt::LeftButton);
        // What the window system made up from a touch presses nothing.
        mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::MouseEventSynthesizedBySystem);
        mouse(QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::MouseEventSynthesizedBySystem);
        // The right button's drag pans.
        mouse(QEvent::MouseButtonPress, {200, 200}, Qt::RightButton);
        // A drag of the right button gives no press or release line, but its move still reaches
        // the stage as a pointer move, at (460,400), between the pan's update and its end.
        mouse(QEvent::MouseMove, {230, 200}, Qt::NoButton);
        mouse(QEvent::MouseButtonRelease, {230, 200}, Qt::RightButton);
        // With Control the wheel turns into a zoom gesture and logs no wheel line; the plain one
        // after it does, at (100,80).
        wheel({50, 40}, Qt::ControlModifier);
        wheel({50, 40}, Qt::NoModifier);
        key(QEvent::KeyPress, Qt::Key_A, "a");
        key(QEvent::KeyRelease, Qt::Key_A, "a", true);  // a repeat's release is no release
        key(QEvent::KeyRelease, Qt::Key_A, "a");
        // One finger on a touch screen is the pointer.
        static QPointingDevice* screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
        // QTest::touchEvent has one form for widgets and one for windows, so target goes back to
        // the type it was made as. The temporary sends its press when it is destroyed at the end
        // of the statement; (20,30) becomes (40,60).
        if (widget) {
            auto* w = static_cast<QWidget*>(target);
            w->show();
            QTest::touchEvent(w, screen).press(1, {20, 30});
        } else {
            auto* w = static_cast<QWindow*>(target);
            w->show();
            QTest::touchEvent(w, screen).press(1, {20, 30});
        }

        const QStringList expected{"press 200,100", "move 220,120", "release 220,120",  // the left button
                                   "pan begin",     "pan update",   "move 460,400",    "pan end",  // the right one
                                   "zoom begin",    "zoom update",  "zoom end",        "wheel 120 at 100,80",
                                   "key down A",    "key up A",     "press 40,60"};
        // The zoom's phases may come as one update or more: compare without
        // repeats.
        QStringList seen;
        // Merges only equal neighbours: two zoom updates in a row become one, while a line that
        // returns after a different one stays.
        for (const QString& line : log)
            if (seen.isEmpty() || seen.last() != line) seen << line;
        // QCOMPARE reports just the first difference and leaves the test, so the whole log is
        // printed before it.
        if (seen != expected) qWarning("%s", qPrintable(seen.join(" | ")));
        QCOMPARE(seen, expected);
        // The pad's handlers refer to log, which is destroyed before host; the pad comes off the
        // stage while log still lives.
        stage.top()->removeChildren();
    }

    // The widget window paints through the backing store it is redirected
    // to as a window of its own, and as a child of another widget where it
    // sits in it.
    void theWidgetPaintsTheStageWhereItSits() {
        Host host(settings({200, 150}, ScaleMode::NoScale));
        // With NoScale and the stage in the corner, a design unit is a pixel and (0,0) is the
        // widget's top left.
        host.stage().setAlign(StageAlign::TopLeft);
        auto art = std::make_shared<Drawing>();
        art->beginFill(Qt::blue);
        art->drawRect(0, 0, 200, 150);
        art->endFill();
        art->beginFill(Qt::red);
        art->drawRect(10, 10, 50, 40);
        art->endFill();
        host.stage().top()->addChild(art);

        QWidget parent;
        parent.resize(300, 220);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, Qt::green);
        parent.setPalette(pal);
        parent.setAutoFillBackground(true);
        // Owned by parent, which is declared after host and so deletes the view while the stage
        // still exists.
        auto* view = new StageWidget(host.stage(), &parent);
        view->setGeometry(40, 30, 200, 150);
        host.stage().setOutputSize({200, 150});

        const QImage whole = parent.grab().toImage();
        // (70,55) in the parent is (30,25) in the view, inside the red.
        QCOMPARE(QColor(whole.pixel(40 + 30, 30 + 25)), QColor(Qt::red));
        QCOMPARE(QColor(whole.pixel(40 + 150, 30 + 100)), QColor(Qt::blue));
        // Left of and above the view. A stage painted at the parent's origin would put red here.
        QCOMPARE(QColor(whole.pixel(20, 15)), QColor(Qt::green));
        QCOMPARE(QColor(whole.pixel(40 + 5, 30 + 5)), QColor(Qt::blue));
        // A second widget on the same stage, with no parent and so no offset.
        StageWidget window(host.stage());
        window.resize(200, 150);
        const QImage alone = window.grab().toImage();
        QCOMPARE(QColor(alone.pixel(30, 25)), QColor(Qt::red));
        QCOMPARE(QColor(alone.pixel(5, 5)), QColor(Qt::blue));
        QCOMPARE(QColor(alone.pixel(150, 100)), QColor(Qt::blue));
        // One frame for each of the two grabs; a higher count would mean a paint that no grab
        // asked for.
        QCOMPARE(host.stage().framesPainted(), 2);
        host.stage().top()->removeChildren();
    }
};

QTEST_MAIN(StageWindowsTest)
#include "test_stage_windows.moc"
