// Drawing kit shared by all the app's art: colours, outlined shapes, text,
// emoji stickers and scenery pieces. Everything draws with QPainter on QImage
// and is safe to call from worker threads.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace art {

// The dark outline every shape gets.
inline const QColor kInk(0x2b, 0x24, 0x4a);
inline const QColor kWhite(255, 255, 255);

// Strong button colours.
inline const QColor kOrange(0xff, 0x8a, 0x1f);
inline const QColor kRed(0xf2, 0x4b, 0x4b);
inline const QColor kBlue(0x2f, 0x8f, 0xff);
inline const QColor kGreen(0x3c, 0xc0, 0x4a);
inline const QColor kPurple(0x9b, 0x5d, 0xe5);
inline const QColor kPink(0xff, 0x5c, 0xa8);
inline const QColor kYellow(0xff, 0xcc, 0x1f);
inline const QColor kTeal(0x1f, 0xbf, 0xb8);

QColor mix(const QColor &a, const QColor &b, qreal t);  // t = 0 gives a
QColor shade(const QColor &c, qreal t);                 // t < 0 darker, t > 0 lighter
QColor pastel(int index);                               // soft card colours
QColor strong(int index);                               // strong accent colours

// Small deterministic random generator.
class Rng {
public:
    explicit Rng(uint32_t seed) : s(seed ? seed : 1u) {}
    uint32_t next() { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }
    qreal uniform(qreal lo, qreal hi) { return lo + (hi - lo) * (next() % 100000) / 100000.0; }
private:
    uint32_t s;
};

QImage newImage(int w, int h, const QColor &fill = Qt::transparent);
void setupPainter(QPainter &p);

// --- threads -------------------------------------------------------------
// Text is shaped on the main thread only: the Thai line breaker keeps
// per-thread state that is never given back on worker threads. Workers hand
// their text to the main thread, which serves them while they run.
void runOnMainThread(const std::function<void()> &fn);
// Called by the main thread: serves posted calls until done() is true.
void serveMainThread(const std::function<bool()> &done);
// Wakes the main thread so it re-checks done().
void wakeMainThread();

// --- fonts ---------------------------------------------------------------
enum class Face { English, EnglishRegular, Thai, ThaiRegular, Rounded };
// Registers the font files; returns false with *error when one is missing.
bool loadFonts(const QStringList &files, QString *error);
QFont font(Face face, qreal pixelSize);

// --- shapes --------------------------------------------------------------
QPen inkPen(qreal width, const QColor &c = kInk);
// Fills the path and draws the dark outline around it.
void outlined(QPainter &p, const QPainterPath &path, const QBrush &fill, qreal width = 6,
              const QColor &ink = kInk);
// A translucent white highlight.
void shine(QPainter &p, const QPainterPath &path, qreal alpha);
// A white symbol with a dark outline over its own shadow, `drop` lower, in a
// darker shade of the button colour `col`.
void raisedSymbol(QPainter &p, const QPainterPath &sym, const QColor &col, qreal drop, qreal outline);
// A flat shadow under a shape (offset copy, translucent ink).
void dropShadow(QPainter &p, const QPainterPath &path, QPointF offset, qreal alpha = 0.22);
QLinearGradient vgrad(qreal y0, qreal y1, const QColor &top, const QColor &bottom);
QRadialGradient rgrad(QPointF c, qreal r, const QColor &inner, const QColor &outer);
// Smooth curve through points (Catmull-Rom).
QPainterPath smoothPath(const std::vector<QPointF> &pts, bool closed = false);
QPainterPath roundRect(const QRectF &r, qreal radius);
QPainterPath circle(QPointF c, qreal r);
QPainterPath ellipse(QPointF c, qreal rx, qreal ry);
// A tube of the given width along a centre line, as a closed outline.
QPainterPath tube(const QPainterPath &centre, qreal width);
QPainterPath unite(const QPainterPath &path);   // merges overlapping parts
QPainterPath rotated(const QPainterPath &path, QPointF around, qreal degrees);

// --- text ----------------------------------------------------------------
struct TextStyle {
    Face face = Face::English;
    qreal size = 40;
    QColor fill = kWhite;
    qreal outline = 0;              // width of the dark rim around letters
    QColor outlineColor = kInk;
    qreal shadow = 0;               // drop shadow offset
    Qt::Alignment align = Qt::AlignCenter;
};
QPainterPath textPath(const QString &text, const QFont &font);
// Draws text inside box, shrunk if needed so it never gets clipped.
void text(QPainter &p, const QRectF &box, const QString &s, const TextStyle &st);
// Big playful title: each letter its own colour, gently tilted.
void rainbowTitle(QPainter &p, const QRectF &box, const QString &s, qreal size, qreal outline);

// --- emoji ---------------------------------------------------------------
// The emoji picture at the font's own resolution, cropped to its pixels.
QImage emoji(const QString &codePoints);
// The emoji with a white sticker rim and/or a dark outline around it.
QImage sticker(const QString &codePoints, int whiteRim, int inkRim);
// Draws an image inside box keeping its shape, smoothly scaled.
QRectF drawFit(QPainter &p, const QImage &img, const QRectF &box, Qt::Alignment a = Qt::AlignCenter);
// Convenience: emoji (optionally outlined) fitted into box.
QRectF drawEmoji(QPainter &p, const QString &cps, const QRectF &box, int whiteRim = 0, int inkRim = 0,
                 Qt::Alignment a = Qt::AlignCenter, bool mirrored = false);
// Soft oval shadow on the ground under a picture.
void groundShadow(QPainter &p, QPointF centre, qreal rx, qreal ry, qreal alpha = 0.18);
QString cp(char32_t c);                 // one code point as a string
QString cp2(char32_t a, char32_t b);

// --- scenery -------------------------------------------------------------
void sky(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom);
void sunburst(QPainter &p, QPointF c, qreal r0, qreal r1, int rays, const QColor &a, qreal alpha);
QPainterPath cloudPath(QPointF c, qreal w, qreal h, int seed = 0);
void cloud(QPainter &p, QPointF c, qreal w, qreal h, int seed = 0, qreal outline = 5);
void sun(QPainter &p, QPointF c, qreal r, bool face = true, qreal outline = 5);
// A hill: crest points from left to right, filled down to bottomY.
void hill(QPainter &p, const std::vector<QPointF> &crest, qreal bottomY, const QColor &c,
          qreal outline = 5);
void flower(QPainter &p, QPointF c, qreal r, const QColor &petals, qreal outline = 3);
void grassTuft(QPainter &p, QPointF base, qreal h, const QColor &c, qreal outline = 3);
void roundTree(QPainter &p, QPointF base, qreal h, const QColor &leaf, qreal outline = 5);
void pineTree(QPainter &p, QPointF base, qreal h, const QColor &leaf, qreal outline = 5);
void butterfly(QPainter &p, QPointF c, qreal s, const QColor &c1, qreal outline = 3);
void balloon(QPainter &p, QPointF c, qreal r, const QColor &col, qreal outline = 4);
void rainbow(QPainter &p, QPointF c, qreal r, qreal band, qreal outline = 5);
void waves(QPainter &p, qreal y, qreal width, qreal amp, qreal period, const QColor &c, qreal bottom,
           qreal outline = 5);
void star(QPainter &p, QPointF c, qreal r, const QColor &col, qreal outline = 3);
QPainterPath starPath(QPointF c, qreal r, qreal inner = 0.48, int points = 5, qreal rot = -90);

// --- buttons and cards ---------------------------------------------------
enum class Symbol { Back, Home, Play, Restart, New, None };
QPainterPath symbolPath(Symbol s, QPointF c, qreal size);
// Big round button with a raised lip, shine and a white symbol.
void roundButton(QPainter &p, QPointF c, qreal r, const QColor &col, Symbol s);
// Pill-shaped button with a white label.
void pillButton(QPainter &p, const QRectF &r, const QColor &col, const QString &label, qreal textSize,
                Symbol icon = Symbol::None);
// Rounded card with soft shading and a dark rim.
void card(QPainter &p, const QRectF &r, qreal radius, const QColor &col, qreal outline = 6,
          bool shadow = true);

} // namespace art
