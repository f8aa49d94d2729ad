// Vector drawings: line strokes with a line style, and filled shapes.
#pragma once

#include "display.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>

#include <optional>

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

// ---- art helpers ---------------------------------------------------------------
//
// What the screens drawn in code share: labels, raised panels with their
// shadows, the highlight along a button's top, gradients, and a backdrop
// that covers the stage.

// A text format of the default font unless `font` names another.
TextFormat textFormat(double size, QColor color, bool bold = false, Qt::Alignment align = Qt::AlignLeft,
                      const QString& font = {});
// A text field (a label: it takes no pointer) of `format` in a box of w x h.
std::shared_ptr<TextField> makeTextField(const TextFormat& format, double w, double h, const QString& text = {},
                                         const QString& name = {});

// A rounded rectangle as a path.
QPainterPath roundedRectPath(const QRectF& r, double radius);

// A rounded panel raised off the page: its shadow (the same shape moved by
// `drop`; none when fully clear), then its face, outlined when `outline` is
// a pen. Painted with `p`'s hints as they are; the face's pen and brush stay
// set.
void paintRaisedPanel(QPainter& p, const QRectF& r, double radius, const QBrush& face, const QPen& outline = Qt::NoPen,
                      const QColor& shadow = Qt::transparent, QPointF drop = {});
// A soft shadow under a rounded rectangle: `depth` faint layers, growing
// downwards.
void paintSoftShadow(QPainter& p, const QRectF& r, double radius, int depth);

// The same into a drawing, for any shape: the shadow (the shape moved by
// `drop`, in `shadow`'s colour and alpha; none when fully clear), then the
// face, outlined in `line` (round ends and joins) when `lineWidth` is above
// 0. The drawing is left with no fill and that line style (or none).
void drawRaised(Drawing& d, const QPainterPath& shape, QColor face, double lineWidth, QColor line, QColor shadow,
                QPointF drop);
// The pale highlight along the top of a button's face.
void drawGloss(Drawing& d, const QRectF& r, double radius, double alpha);

// A gradient from `top` (at y = y0) down to `bottom` (at y = y1).
QLinearGradient verticalGradient(double y0, double y1, const QColor& top, const QColor& bottom);

// A container as large as the stage whose art lies under its children. Its
// size follows setWidth/setHeight (no scaling): the stage follows the
// window, and so does the backdrop. Subclasses paint the art and may follow
// a new size in resized().
class Backdrop : public Container {
public:
    void setWidth(double w) override;
    void setHeight(double h) override;
    double backdropWidth() const { return w_; }
    double backdropHeight() const { return h_; }
    QRectF localBounds() const override { return QRectF(0, 0, w_, h_); }
    QRectF ownPaintBounds() const override { return localBounds(); }
    void paintContent(QPainter& p) const final;
    bool hitContent(QPointF local) const override { return takesPointer_ && localBounds().contains(local); }

protected:
    Backdrop() = default;
    // The art, in the backdrop's own coordinates.
    virtual void paintBackdrop(QPainter& p) const = 0;
    // After the size changed.
    virtual void resized() {}
    // Opaque art drawn once per size and copied after: a static screen then
    // costs a copy.
    void setKeptPerSize(bool on);
    // It takes the pointer everywhere, so nothing under it sees taps.
    void setTakesPointer(bool on) { takesPointer_ = on; }

private:
    void resize(double w, double h);
    double w_ = 1024, h_ = 768;
    bool keptPerSize_ = false;
    bool takesPointer_ = false;
    mutable QImage kept_;
};

}  // namespace plat
