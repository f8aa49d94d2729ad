// Vector drawings: line strokes with a line style, and filled shapes.
#pragma once

#include "display.h"

#include <QPainterPath>
#include <QPen>

namespace plat {

struct LineStyle {
    double width = 1;
    QColor color = Qt::black;
    double alpha = 1;
    bool roundEnds = true;
    bool roundJoins = true;
};

// A drawing is a container that draws vector art beneath its children. It
// counts for the pointer over its drawn parts only.
//
// Strokes made of many segments stay cheap to show: with caching on, the
// drawing keeps a device-space bitmap and paints only the segments added
// since the last frame onto it.
class Drawing : public Container {
public:
    Drawing() = default;

    void lineStyle(double width, QColor color, double alpha = 1, bool roundEnds = true, bool roundJoins = true);
    void noLine();
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void beginFill(QColor color, double alpha = 1);
    void endFill();
    void drawRect(double x, double y, double w, double h);
    void drawRoundRect(double x, double y, double w, double h, double radius);
    void drawEllipse(double x, double y, double w, double h);
    void drawCircle(double cx, double cy, double r) { drawEllipse(cx - r, cy - r, 2 * r, 2 * r); }
    void drawPath(const QPainterPath& path);  // filled with the current fill, outlined with the line style
    void clear();

    // Keep a bitmap of the drawing in device space (for long-lived strokes).
    void setCached(bool on);

    // Strokes drawn as they come, under the finger: the only vector art that
    // the stage's low quality draws without smoothing.
    void setLiveStrokes(bool on);
    bool liveStrokes() const { return liveStrokes_; }

    int segmentCount() const { return segments_; }
    QPointF pen() const { return pen_; }

    QRectF localBounds() const override;
    QRectF ownPaintBounds() const override { return bounds_; }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override;

private:
    struct Item {
        QRectF box;         // what it covers, its line included
        QPainterPath path;  // for shapes
        QLineF line;        // for segments
        bool isLine = false;
        bool hasPen = false;
        QPen qpen;
        bool hasFill = false;
        QColor fill;
    };
    void add(Item it);
    QPen currentPen() const;
    void paintItems(QPainter& p, size_t from) const;
    void paintCachedOrDirect(QPainter& p) const;

    std::vector<Item> items_;
    QRectF bounds_;
    QRectF reach_;  // what painting may touch: the items' boxes
    std::optional<LineStyle> style_;
    std::optional<QColor> fill_;
    QPointF pen_;
    int segments_ = 0;

    bool cached_ = false;
    bool liveStrokes_ = false;
    mutable QImage cache_;
    mutable QTransform cacheTransform_;
    mutable size_t cacheDrawn_ = 0;
    mutable bool cacheValid_ = false;
};

// While one of these is alive, cached drawings paint their items directly and
// leave their caches as they are: for one-off paints into another bitmap (a
// snapshot) that would otherwise throw away the screen's cache twice.
// The stage of `o` remembers the device painted into.
class DirectPainting {
public:
    DirectPainting(const DisplayObject& o, const QPaintDevice* into);
    ~DirectPainting();
    DirectPainting(const DirectPainting&) = delete;
    DirectPainting& operator=(const DirectPainting&) = delete;
    static bool active(const DisplayObject& o, const QPaintDevice* device);

private:
    Stage* stage_;
    const QPaintDevice* previous_ = nullptr;
};

}  // namespace plat
