// Showing a stage in a widget window, for apps that put widgets of their own
// over the stage (the in-app web view): those become child widgets of this
// one, inside the same window, so they never take the focus away as a
// window of their own would.
#pragma once

#include "stage.h"

#include <QWidget>

#include <memory>

namespace plat {

class Host;
class RealTimeDriver;

class StageWidget : public QWidget {
public:
    explicit StageWidget(Stage& stage, QWidget* parent = nullptr);
    // Repaints what changed since the last frame.
    void frame();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

private:
    QPointF toDesign(QPointF p) const;
    Stage& stage_;
    bool pressed_ = false;
};

// Runs a host for real in a StageWidget of `size`: the frame beat advances
// playing clips and repaints, the clock follows real time.
class WidgetRun {
public:
    WidgetRun(Host& host, QSize size, const QString& title);
    ~WidgetRun();
    StageWidget& widget() { return *widget_; }

private:
    Host& host_;
    std::unique_ptr<StageWidget> widget_;
    std::unique_ptr<RealTimeDriver> driver_;
};

}  // namespace plat
