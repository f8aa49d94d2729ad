/*
 * Records vector art as a list of items and replays it through a QPainter. Each shape or stroke
 * copies the current line style and fill into an Item, so later style changes leave stored items
 * alone. Painting runs from paintContent() through paintCachedOrDirect() to paintItems(), which
 * draws the whole list or appends just the new items to a device-space bitmap; hit tests walk the
 * same list. The rest is helpers for labels, panels and shadows, and a backdrop that can keep its
 * art as a bitmap.
 */
#include "drawing.h"

#include "stage.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace plat {

// The device set before is kept and put back by the destructor, so nested instances must end in
// reverse order. For an object without a stage both ends do nothing. The stage is held by a plain
// pointer and has to outlive this object.
DirectPainting::DirectPainting(const DisplayObject& o, const QPaintDevice* into) : stage_(o.stage()) {
    if (stage_) {
        previous_ = stage_->directDevice();
        stage_->setDirectDevice(into);
    }
}

DirectPainting::~DirectPainting() {
    if (stage_) stage_->setDirectDevice(previous_);
}

bool DirectPainting::active(const DisplayObject& o, const QPaintDevice* device) {
    const Stage* s = o.stage();
    return s && device && s->directDevice() == device;
}

void Drawing::lineStyle(double width, QColor color, double alpha, bool roundEnds, bool roundJoins) {
    style_ = LineStyle{width, color, alpha, roundEnds, roundJoins};
}

void Drawing::noLine() { style_.reset(); }

// The style's alpha replaces the colour's own one. Without a style the result is a default pen,
// which drawPath() stores but paintItems() does not use, because hasPen is false.
QPen Drawing::currentPen() const {
    QPen pen;
    if (!style_) return pen;
    QColor c = style_->color;
    c.setAlphaF(std::clamp(style_->alpha, 0.0, 1.0));
    pen.setColor(c);
    pen.setWidthF(style_->width);
    pen.setCapStyle(style_->roundEnds ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(style_->roundJoins ? Qt::RoundJoin : Qt::MiterJoin);
    return pen;
}

// b takes in half the pen width on each side, and box adds the miter reach for shapes. With a pen
// 4 wide and a miter limit of 2, b grows by 2 and box by 4 more. Hit tests go by the union of b,
// culling by box.
void Drawing::add(Item it) {
    QRectF b = it.isLine ? QRectF(it.line.p1(), it.line.p2()).normalized() : it.path.boundingRect();
    if (it.hasPen) {
        const double h = it.qpen.widthF() / 2;
        b.adjust(-h, -h, h, h);
    }
    // Mitred corners reach out to the miter limit (2 widths by default).
    const double reach = it.hasPen && !it.isLine ? it.qpen.widthF() * it.qpen.miterLimit() / 2 : 0;
    it.box = b.adjusted(-reach, -reach, reach, reach);
    reach_ = reach_.isNull() ? it.box : reach_.united(it.box);
    bounds_ = bounds_.isNull() ? b : bounds_.united(b);
    items_.push_back(std::move(it));
    addDamage(*this, b);
}

void Drawing::moveTo(double x, double y) { pen_ = QPointF(x, y); }

void Drawing::lineTo(double x, double y) {
    const QPointF to(x, y);
    if (style_) {
        Item it;
        it.isLine = true;
        it.line = QLineF(pen_, to);
        it.hasPen = true;
        it.qpen = currentPen();
        add(std::move(it));
        ++segments_;
    }
    pen_ = to;
}

void Drawing::beginFill(QColor color, double alpha) {
    color.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    fill_ = color;
}

void Drawing::endFill() { fill_.reset(); }

// With neither line nor fill set, the shape is stored all the same and widens the bounds, though
// it neither paints nor takes hits.
void Drawing::drawPath(const QPainterPath& path) {
    Item it;
    it.path = path;
    it.hasPen = style_.has_value();
    it.qpen = currentPen();
    it.hasFill = fill_.has_value();
    if (fill_) it.fill = *fill_;
    add(std::move(it));
}

void Drawing::drawRect(double x, double y, double w, double h) {
    QPainterPath p;
    p.addRect(x, y, w, h);
    drawPath(p);
}

void Drawing::drawRoundRect(double x, double y, double w, double h, double r) {
    QPainterPath p;
    p.addRoundedRect(x, y, w, h, r, r);
    drawPath(p);
}

void Drawing::drawEllipse(double x, double y, double w, double h) {
    QPainterPath p;
    p.addEllipse(x, y, w, h);
    drawPath(p);
}

// The cache must go with the items, because cacheDrawn_ counts into items_: with 50 drawn before
// and 10 added after, a cache still marked valid would show none of the new ones. The pen position
// and the caching and live-stroke settings survive.
void Drawing::clear() {
    willChange();
    items_.clear();
    bounds_ = QRectF();
    reach_ = QRectF();
    style_.reset();
    fill_.reset();
    segments_ = 0;
    cacheValid_ = false;
    cache_ = QImage();
}

void Drawing::setCached(bool on) {
    cached_ = on;
    cacheValid_ = false;
    cache_ = QImage();
}

QRectF Drawing::localBounds() const {
    QRectF r = Container::localBounds();
    if (bounds_.isNull()) return r;
    return r.isNull() ? bounds_ : r.united(bounds_);
}

void Drawing::paintItems(QPainter& p, size_t from) const {
    for (size_t i = from; i < items_.size(); ++i) {
        const Item& it = items_[i];
        // Clear shapes (the games' hit areas) leave no mark.
        const bool penShows = it.hasPen && it.qpen.color().alpha() > 0;
        // Shapes skipped here still take hits, since hitContent() does not look at alpha.
        if (!penShows && (!it.hasFill || it.fill.alpha() == 0)) continue;
        if (outsidePaint(p, it.box)) continue;
        if (it.isLine) {
            p.setPen(it.qpen);
            // A stroke that went nowhere becomes a dot of the pen's width.
            if (it.line.p1() == it.line.p2()) {
                p.drawPoint(it.line.p1());
            } else {
                p.drawLine(it.line);
            }
            continue;
        }
        p.setPen(it.hasPen ? it.qpen : QPen(Qt::NoPen));
        p.setBrush(it.hasFill ? QBrush(it.fill) : QBrush(Qt::NoBrush));
        p.drawPath(it.path);
    }
    p.setBrush(Qt::NoBrush);
}

void Drawing::setLiveStrokes(bool on) {
    if (on == liveStrokes_) return;
    willChange();
    liveStrokes_ = on;
    cacheValid_ = false;
}

void Drawing::paintContent(QPainter& p) const {
    if (items_.empty()) return;
    if (outsidePaint(p, reach_)) return;
    const Stage* st = liveStrokes_ ? stage() : nullptr;
    if (st && st->quality() == Quality::Low && p.testRenderHint(QPainter::Antialiasing)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        paintCachedOrDirect(p);
        p.restore();
        return;
    }
    paintCachedOrDirect(p);
}

void Drawing::paintCachedOrDirect(QPainter& p) const {
    // These paints leave cache_ as it is, so the next ordinary frame can go on from cacheDrawn_.
    if (!cached_ || !p.device() || p.opacity() < 1.0 || DirectPainting::active(*this, p.device())) {
        paintItems(p, 0);
        return;
    }
    const QSize dev(p.device()->width(), p.device()->height());
    const QTransform t = p.transform();
    // The pixels fit one device size and one transform. Moving or scaling the drawing changes the
    // transform, and the items are then painted again from index 0.
    if (!cacheValid_ || cache_.size() != dev || cacheTransform_ != t) {
        cache_ = QImage(dev, QImage::Format_ARGB32_Premultiplied);
        cache_.fill(Qt::transparent);
        cacheTransform_ = t;
        cacheDrawn_ = 0;
        cacheValid_ = true;
    }
    if (cacheDrawn_ < items_.size()) {
        QPainter cp(&cache_);
        cp.setRenderHints(p.renderHints());
        cp.setTransform(t);
        paintItems(cp, cacheDrawn_);
        cacheDrawn_ = items_.size();
    }
    p.save();
    // The cache already holds device pixels; drawing it under t would apply the transform twice.
    p.resetTransform();
    // Only the part of the cache that holds strokes needs copying.
    const QRect area = t.mapRect(bounds_).toAlignedRect().adjusted(-2, -2, 2, 2).intersected(cache_.rect());
    p.drawImage(area.topLeft(), cache_, area);
    p.restore();
}

bool Drawing::hitContent(QPointF l) const {
    if (!bounds_.contains(l)) return false;
    for (const Item& it : items_) {
        if (it.isLine) {
            const QLineF& s = it.line;
            const QPointF d = s.p2() - s.p1();
            const double len2 = d.x() * d.x() + d.y() * d.y();
            // t is the point's place along the segment, clamped to its ends. From (0,0) to (10,0)
            // with width 4, the point (11,0) gives 1.1, becomes 1 and lies 1 from the end: a hit,
            // as the limit is 2. A zero-length segment takes 0, which avoids dividing by zero.
            double t = len2 > 0 ? ((l.x() - s.p1().x()) * d.x() + (l.y() - s.p1().y()) * d.y()) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const QPointF c = s.p1() + t * d;
            const double dx = l.x() - c.x(), dy = l.y() - c.y();
            const double r = it.qpen.widthF() / 2;
            if (dx * dx + dy * dy <= r * r) return true;
            continue;
        }
        if (it.hasFill && it.path.contains(l)) return true;
        if (it.hasPen) {
            QPainterPathStroker st(it.qpen);
            if (st.createStroke(it.path).contains(l)) return true;
        }
    }
    return false;
}

// ---- art helpers ---------------------------------------------------------------

TextFormat textFormat(double size, QColor color, bool bold, Qt::Alignment align, const QString& font) {
    TextFormat f;
    f.font = font;
    f.size = size;
    f.color = color;
    f.bold = bold;
    f.align = align;
    return f;
}

std::shared_ptr<TextField> makeTextField(const TextFormat& format, double w, double h, const QString& text,
                                         const QString& name) {
    auto t = std::make_shared<TextField>();
    if (!name.isEmpty()) t->setName(name);
    t->setFormat(format);
    t->setBox(w, h);
    if (!text.isEmpty()) t->setText(text);
    return t;
}

QPainterPath roundedRectPath(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

void paintRaisedPanel(QPainter& p, const QRectF& r, double radius, const QBrush& face, const QPen& outline,
                      const QColor& shadow, QPointF drop) {
    if (shadow.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(r.translated(drop), radius, radius);
    }
    p.setPen(outline);
    p.setBrush(face);
    p.drawRoundedRect(r, radius, radius);
}

void paintSoftShadow(QPainter& p, const QRectF& r, double radius, int depth) {
    p.setPen(Qt::NoPen);
    // The widest layer comes first, and the faint layers add up towards the middle. At depth 5 the
    // first one reaches 3 out at the sides and 5.5 below, while its top edge sits 2 lower. A depth
    // of 0 draws nothing.
    for (int i = depth; i > 0; --i) {
        p.setBrush(QColor(20, 24, 40, 6));
        p.drawRoundedRect(r.adjusted(-i * 0.6, i * 0.4, i * 0.6, i * 1.1), radius + i * 0.5, radius + i * 0.5);
    }
}

void drawRaised(Drawing& d, const QPainterPath& shape, QColor face, double lineWidth, QColor line, QColor shadow,
                QPointF drop) {
    if (shadow.alpha() > 0) {
        d.noLine();
        // beginFill() replaces the colour's alpha, so it is passed on explicitly to keep a
        // translucent shadow translucent.
        d.beginFill(shadow, shadow.alphaF());
        d.drawPath(shape.translated(drop));
        d.endFill();
    }
    if (lineWidth > 0)
        d.lineStyle(lineWidth, line);
    else
        d.noLine();
    d.beginFill(face, face.alphaF());
    d.drawPath(shape);
    d.endFill();
}

void drawGloss(Drawing& d, const QRectF& r, double radius, double alpha) {
    d.noLine();
    d.beginFill(Qt::white, alpha);
    d.drawRoundRect(r.x(), r.y(), r.width(), r.height(), radius);
    d.endFill();
}

QLinearGradient verticalGradient(double y0, double y1, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// ---- Backdrop ---------------------------------------------------------------------

void Backdrop::resize(double w, double h) {
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    if (w == w_ && h == h_) return;
    willChange();
    w_ = w;
    h_ = h;
    kept_ = QImage();
    resized();
}

void Backdrop::setWidth(double w) { resize(w, h_); }
void Backdrop::setHeight(double h) { resize(w_, h); }

void Backdrop::setKeptPerSize(bool on) {
    keptPerSize_ = on;
    kept_ = QImage();
}

void Backdrop::paintContent(QPainter& p) const {
    if (!keptPerSize_) {
        paintBackdrop(p);
        return;
    }
    // Rounded up and at least 1, since a painter cannot draw on an empty image: 100.2 x 0 becomes
    // 101 x 1.
    const QSize size(std::max(1, int(std::ceil(w_))), std::max(1, int(std::ceil(h_))));
    // Besides a new size, setKeptPerSize() renews the bitmap; art that changes at the same size
    // needs that call to show.
    if (kept_.size() != size) {
        // This format has no alpha and its pixels start undefined, so the art must cover the whole
        // area.
        kept_ = QImage(size, QImage::Format_RGB32);
        QPainter q(&kept_);
        paintBackdrop(q);
    }
    p.drawImage(QPointF(0, 0), kept_);
}

}  // namespace plat
