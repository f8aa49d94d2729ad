// Showing a stage in a widget window, for apps that put widgets of their own
// over the stage (the in-app web view): those become child widgets of this
// one, inside the same window, so they never take the focus away as a
// window of their own would. Input and painting are the plain window's
// (StageSurface); the host runs it as it runs that one.
#pragma once

#include "stage.h"
#include "stage_surface.h"

#include <QWidget>

namespace plat {

class Host;

class StageWidget : public QWidget {
public:
    explicit StageWidget(Stage& stage, QWidget* parent = nullptr);
    StageSurface& surface() { return surface_; }
    // Repaints what changed since the last frame.
    void frame() { surface_.frame(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override { surface_.mousePress(e); }
    void mouseMoveEvent(QMouseEvent* e) override { surface_.mouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { surface_.mouseRelease(e); }
    void keyReleaseEvent(QKeyEvent* e) override { surface_.keyRelease(e); }
    void keyPressEvent(QKeyEvent* e) override { surface_.keyPress(e); }
    void wheelEvent(QWheelEvent* e) override { surface_.wheel(e); }
    bool event(QEvent*) override;  // touches and the trackpad's native gestures

private:
    StageSurface surface_;
};

// Runs `host` for real in a StageWidget window of `size` titled `title`
// (Host::showWindow with this kind of window). The host owns it.
StageWidget& showWidgetWindow(Host& host, QSize size, const QString& title);

}  // namespace plat
