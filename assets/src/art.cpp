/*
 * Paints cartoon scenery, lettering, emoji and buttons through QPainter, built up from colour
 * helpers and QPainterPath shapes that are mostly filled and inked in one step. Painting may
 * happen on worker threads, but shaping text and drawing emoji are handed to the main thread
 * through a shared queue. A worker that needs either one blocks until the main thread is inside
 * serveMainThread(). The font family names are plain globals, so loadFonts() has to finish before
 * any drawing starts. Emoji pictures are kept in a cache behind its own mutex, then scaled,
 * sharpened and rimmed on the calling thread.
 */
#include "art.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QThread>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPathStroker>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace art {

// --- colours ---------------------------------------------------------------

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    // Clamping keeps the result between the two colours, so t = 1.4 gives b and not a channel
    // above 1, which fromRgbF() would reject. Alpha is blended like the other channels.
    t = std::clamp<qreal>(t, 0, 1);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The sign of t picks the direction: 0.25 goes a quarter of the way to white, -0.25 a quarter of
// the way to a dark purple. Going to purple instead of black keeps shadows coloured.
QColor shade(const QColor &c, qreal t)
{
    if (t >= 0)
        return mix(c, kWhite, t);
    QColor dark = QColor(0x1a, 0x10, 0x30);
    // mix() blends alpha too, so the dark colour first takes the alpha of c; otherwise darkening a
    // translucent colour would also make it more solid.
    dark.setAlphaF(c.alphaF());
    return mix(c, dark, -t);
}

// Any index is valid, since the list repeats.
QColor pastel(int i)
{
    static const QColor p[] = {
        QColor(0xff, 0xd6, 0xd6), QColor(0xff, 0xe8, 0xb8), QColor(0xff, 0xf5, 0xb0),
        QColor(0xd9, 0xf7, 0xc4), QColor(0xc8, 0xf0, 0xea), QColor(0xcc, 0xe8, 0xff),
        QColor(0xdc, 0xd6, 0xff), QColor(0xf5, 0xd6, 0xff), QColor(0xff, 0xd9, 0xec),
        QColor(0xe3, 0xf2, 0xd0),
    };
    // In C++ the remainder of a negative number is negative, so 10 is added before the second
    // remainder: -1 becomes 9, the last colour, and 12 becomes 2.
    return p[((i % 10) + 10) % 10];
}

// Wraps like pastel(), over 8 colours: 8 is red again and -1 is pink.
QColor strong(int i)
{
    static const QColor s[] = {kRed, kOrange, kYellow, kGreen, kTeal, kBlue, kPurple, kPink};
    return s[((i % 8) + 8) % 8];
}

QImage newImage(int w, int h, const QColor &fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be filled before anything is blended
    // onto it.
    img.fill(fill);
    return img;
}

// Render hints belong to one QPainter, so each new painter that draws shapes or text needs this
// call.
void setupPainter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// --- threads -----------------------------------------------------------------

namespace {
// One request to the main thread. It lives on the stack of the thread that waits for it, which is
// why plain pointers suffice: that thread does not return before finished is set. The finished
// flag is read and written under g_callMutex.
struct MainCall {
    const std::function<void()> *fn;
    bool finished = false;
};
std::mutex g_callMutex;
// One condition variable serves three events: a call was queued, a call finished, or the answer of
// done() may have changed. Waiters of different kinds share it, so notify_all() is needed;
// notify_one() could wake the wrong one.
std::condition_variable g_callCv;
std::deque<MainCall *> g_calls;

// Without an application object this is false on every thread, and runOnMainThread() then queues
// even from main().
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

// Returns after fn has run, so fn may capture the caller's locals by reference. From a worker it
// blocks until some thread runs serveMainThread().
void runOnMainThread(const std::function<void()> &fn)
{
    // The main thread must not queue for itself, as it would wait for a call that it alone serves.
    // Running directly also lets a queued function use helpers that call runOnMainThread() again.
    if (onMainThread()) {
        fn();
        return;
    }
    MainCall call{&fn};
    std::unique_lock<std::mutex> lock(g_callMutex);
    g_calls.push_back(&call);
    g_callCv.notify_all();
    // The wait releases the mutex, and the predicate sends the thread back to sleep when the
    // wake-up was meant for another caller.
    g_callCv.wait(lock, [&] { return call.finished; });
}

// Turns the calling thread into the server for queued calls until done() is true. done() is called
// with g_callMutex held, so it must be brief and must not call wakeMainThread(), which locks the
// same mutex.
void serveMainThread(const std::function<bool()> &done)
{
    std::unique_lock<std::mutex> lock(g_callMutex);
    for (;;) {
        while (!g_calls.empty()) {
            MainCall *call = g_calls.front();
            g_calls.pop_front();
            // The lock is dropped while the function runs so that other workers can queue their
            // calls meanwhile. It is taken again before finished is set, so the waiting thread
            // cannot miss the change between its test and its sleep.
            lock.unlock();
            (*call->fn)();
            lock.lock();
            call->finished = true;
            g_callCv.notify_all();
        }
        // Tested once the queue is empty, so calls that are already waiting are served before the
        // loop ends.
        if (done())
            return;
        // No predicate is needed here: after any wake-up, even a spurious one, the loop looks at
        // the queue and at done() again.
        g_callCv.wait(lock);
    }
}

// To be called after changing whatever done() looks at, for example when the last worker ends with
// nothing queued. Taking the mutex keeps the notification from falling between the test of done()
// and the wait, where it would be lost.
void wakeMainThread()
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    g_callCv.notify_all();
}

// --- fonts -------------------------------------------------------------------

namespace {
// These family names hold until loadFonts() replaces them with the names found in the files. They
// have no lock, so they must not change while other threads draw.
QString g_english = QStringLiteral("Andika");
QString g_thai = QStringLiteral("Loma");
QString g_rounded = QStringLiteral("Quicksand");
QString g_emoji = QStringLiteral("Noto Color Emoji");
} // namespace

// Works in two passes: first it checks that each needed file name is in the list, then it
// registers the files. It stops at the first failure with the reason in *error, which must not be
// null. Fonts registered before a failure stay registered.
bool loadFonts(const QStringList &files, QString *error)
{
    const QStringList needed{QStringLiteral("NotoColorEmoji.ttf"), QStringLiteral("Andika-Bold.ttf"),
                             QStringLiteral("Andika-Regular.ttf"), QStringLiteral("Loma.ttf"),
                             QStringLiteral("Loma-Bold.ttf"), QStringLiteral("Quicksand-Bold.ttf")};
    for (const QString &n : needed) {
        bool found = false;
        for (const QString &f : files)
            found = found || QFileInfo(f).fileName() == n;
        if (!found) {
            *error = QStringLiteral("font %1 was not given (use --font PATH)").arg(n);
            return false;
        }
    }
    for (const QString &f : files) {
        if (!QFileInfo(f).isFile()) {
            *error = QStringLiteral("font file %1 is missing").arg(f);
            return false;
        }
        const int id = QFontDatabase::addApplicationFont(f);
        const QStringList fams = QFontDatabase::applicationFontFamilies(id);
        // addApplicationFont() gives -1 for a file it cannot use. The family list is tested as
        // well because its first entry is read below.
        if (id < 0 || fams.isEmpty()) {
            *error = QStringLiteral("font file %1 could not be loaded").arg(f);
            return false;
        }
        // The family is taken from inside the font, as it need not match the file name. Regular
        // and bold files share a prefix and set the same variable, the later one winning; font()
        // tells them apart by weight. A file with another prefix is registered but changes no
        // family.
        const QString name = QFileInfo(f).fileName();
        if (name.startsWith(QLatin1String("NotoColorEmoji")))
            g_emoji = fams.first();
        else if (name.startsWith(QLatin1String("Andika")))
            g_english = fams.first();
        else if (name.startsWith(QLatin1String("Loma")))
            g_thai = fams.first();
        else if (name.startsWith(QLatin1String("Quicksand")))
            g_rounded = fams.first();
    }
    return true;
}

QFont font(Face face, qreal px)
{
    QFont f;
    switch (face) {
    case Face::English: f = QFont(g_english); f.setWeight(QFont::Bold); break;
    case Face::EnglishRegular: f = QFont(g_english); f.setWeight(QFont::Normal); break;
    case Face::Thai: f = QFont(g_thai); f.setWeight(QFont::Bold); break;
    case Face::ThaiRegular: f = QFont(g_thai); f.setWeight(QFont::Normal); break;
    case Face::Rounded: f = QFont(g_rounded); f.setWeight(QFont::Bold); break;
    }
    // Set after the switch because each case replaces the whole font. Sizes are in pixels, so
    // pictures do not depend on screen resolution, and at least 1 because Qt refuses 0: a px of
    // 0.3 would round to that.
    f.setPixelSize(std::max(1, qRound(px)));
    f.setStyleStrategy(QFont::PreferAntialias);
    // Hinting would shift the letter shapes to fit a pixel grid, which is unwanted for outlines
    // that are scaled and tilted afterwards.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// --- shapes ------------------------------------------------------------------

QPen inkPen(qreal width, const QColor &c)
{
    // Round joins keep sharp corners, such as ray tips, from growing long spikes when they are
    // stroked.
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// The stroke is centred on the path, so half of width lies outside the shape and half covers the
// fill. A shape therefore takes up width / 2 more room on each side than its path.
void outlined(QPainter &p, const QPainterPath &path, const QBrush &fill, qreal width, const QColor &ink)
{
    p.save();
    p.setBrush(fill);
    // A pen of width 0 would still draw a one-pixel line in Qt, so no outline has to mean no pen.
    if (width > 0)
        p.setPen(inkPen(width, ink));
    else
        p.setPen(Qt::NoPen);
    p.drawPath(path);
    p.restore();
}

void shine(QPainter &p, const QPainterPath &path, qreal alpha)
{
    p.save();
    QColor hl = kWhite;
    hl.setAlphaF(alpha);
    p.setPen(Qt::NoPen);
    p.setBrush(hl);
    p.drawPath(path);
    p.restore();
}

// The look of relief comes from two layers: a translucent dark copy moved down by drop, then the
// white symbol over it, edged in a dark shade of the button's own colour.
void raisedSymbol(QPainter &p, const QPainterPath &sym, const QColor &col, qreal drop, qreal outline)
{
    QColor sh = shade(col, -0.5);
    sh.setAlphaF(0.45);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(sh);
    p.drawPath(sym.translated(0, drop));
    p.restore();
    outlined(p, sym, kWhite, outline, shade(col, -0.55));
}

// The shadow is a flat, unblurred copy of the path, so it has to be drawn before the shape that is
// to cover it.
void dropShadow(QPainter &p, const QPainterPath &path, QPointF offset, qreal alpha)
{
    p.save();
    QColor c = kInk;
    c.setAlphaF(alpha);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path.translated(offset));
    p.restore();
}

// y0 and y1 are positions in the painter's coordinates, not fractions of a shape, so callers pass
// the top and bottom of what they fill. Past the ends the end colours continue.
QLinearGradient vgrad(qreal y0, qreal y1, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QRadialGradient rgrad(QPointF c, qreal r, const QColor &inner, const QColor &outer)
{
    QRadialGradient g(c, r);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    return g;
}

// Draws a curve through all the points (Catmull-Rom, written as Béziers). At each point the curve
// runs parallel to the line between its two neighbours, so the segments join without a kink.
QPainterPath smoothPath(const std::vector<QPointF> &pts, bool closed)
{
    QPainterPath path;
    const int n = int(pts.size());
    if (n == 0)
        return path;
    path.moveTo(pts[0]);
    if (n == 1)
        return path;
    // Supplies neighbours past the ends: a closed curve wraps, so with 4 points index -1 is point
    // 3, while an open one repeats its end point.
    auto at = [&](int i) {
        if (closed)
            return pts[((i % n) + n) % n];
        return pts[std::clamp(i, 0, n - 1)];
    };
    // A closed curve has one segment more, leading from the last point back to the first.
    const int segs = closed ? n : n - 1;
    for (int i = 0; i < segs; ++i) {
        // For an open curve through (0,0), (6,0), (12,6), the first segment has p0 = p1 = (0,0).
        // Its control points are (0,0) + (6,0)/6 = (1,0) and (6,0) - (12,6)/6 = (4,-1).
        const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath roundRect(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath circle(QPointF c, qreal r)
{
    QPainterPath path;
    path.addEllipse(c, r, r);
    return path;
}

QPainterPath ellipse(QPointF c, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    return path;
}

// Turns a line into a closed shape of the given full width, so that it can be filled and outlined
// like any other. simplified() drops the inner edges where the stroke overlaps itself, which would
// otherwise be inked.
QPainterPath tube(const QPainterPath &centre, qreal width)
{
    QPainterPathStroker st;
    st.setWidth(width);
    st.setCapStyle(Qt::RoundCap);
    st.setJoinStyle(Qt::RoundJoin);
    return st.createStroke(centre).simplified();
}

// Merges overlapping parts into one silhouette. Under the default odd-even rule the area where two
// circles overlap counts as outside and would become a hole; the winding rule counts it as inside,
// and simplified() then removes the edges within.
QPainterPath unite(const QPainterPath &path)
{
    QPainterPath p = path;
    p.setFillRule(Qt::WindingFill);
    return p.simplified();
}

QPainterPath rotated(const QPainterPath &path, QPointF around, qreal degrees)
{
    // Each QTransform call is applied before the earlier ones, so points are moved to the origin,
    // turned, then moved back. As y grows downwards, positive degrees turn clockwise on the
    // screen.
    QTransform t;
    t.translate(around.x(), around.y());
    t.rotate(degrees);
    t.translate(-around.x(), -around.y());
    return t.map(path);
}

// --- text --------------------------------------------------------------------

QPainterPath textPath(const QString &s, const QFont &f)
{
    // The text starts at 0,0 on its baseline, so most of each letter has negative y. Callers move
    // the path to its final place.
    QPainterPath path;
    runOnMainThread([&] { path.addText(QPointF(0, 0), f, s); });
    // The font's letters are built of overlapping contours (the bar of a "t"
    // over its stem): under the odd-even rule the overlaps would drop out.
    path.setFillRule(Qt::WindingFill);
    return path;
}

namespace {
// Tests for the absence of Thai characters, so digits, punctuation and an empty string count as
// Latin, and a mixed label counts as Thai.
bool isLatin(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x0E00 && c.unicode() <= 0x0E7F)
            return false;
    return true;
}

// Paints from back to front: shadow, outline, fill. The pen is twice the outline width because its
// inner half is covered by the fill, leaving exactly outline visible around the letters.
void paintTextPath(QPainter &p, const QPainterPath &path, const TextStyle &st, qreal outline, qreal shadow)
{
    p.save();
    if (shadow > 0) {
        QColor sc = st.outlineColor;
        sc.setAlphaF(0.35);
        p.setPen(outline > 0 ? inkPen(outline * 2, sc) : Qt::NoPen);
        p.setBrush(sc);
        p.drawPath(path.translated(0, shadow));
    }
    if (outline > 0) {
        p.setPen(inkPen(outline * 2, st.outlineColor));
        p.setBrush(st.outlineColor);
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(st.fill);
    p.drawPath(path);
    p.restore();
}
} // namespace

// Shrinks the text when it does not fit, but does not enlarge it beyond st.size. The box must be
// larger than twice the outline plus the shadow, since the scale is worked out from the room left
// over.
void text(QPainter &p, const QRectF &box, const QString &s, const TextStyle &st)
{
    if (s.isEmpty())
        return;
    const QFont f = font(st.face, st.size);
    QPainterPath path = textPath(s, f);
    const QRectF tight = path.boundingRect();
    // Vertical extent used to place the text: caps-to-baseline for English so
    // labels with and without descenders sit alike; the inked extent for Thai.
    QRectF placeRect = tight;
    if (isLatin(s)) {
        qreal cap = 0;
        runOnMainThread([&] { cap = QFontMetricsF(f).capHeight(); });
        // The baseline is y = 0, so capitals reach from -cap up to it. Placing by this rectangle
        // puts "cat" and "dog" on the same baseline, although only one has a descender.
        placeRect = QRectF(tight.left(), -cap, tight.width(), cap);
    }
    const qreal pad = st.outline;
    const qreal availW = box.width() - 2 * pad;
    const qreal availH = box.height() - 2 * pad - st.shadow;
    // Fit against both the placing extent and the inked extent so nothing is clipped.
    qreal scale = 1.0;
    if (tight.width() > availW)
        scale = std::min(scale, availW / tight.width());
    // For Latin text this amounts to testing the capital height alone. With capitals 70, ink 90
    // and availH 80 the test is 90 > 80 + 20, so a descender causes no shrinking here.
    if (tight.height() > availH + (isLatin(s) ? (tight.height() - placeRect.height()) : 0))
        scale = std::min(scale, availH / tight.height());
    // The second test does count descenders, but lets them use the shadow's room. With ink 90 and
    // a box of 84 after padding, the scale becomes 84 / 90, about 0.93.
    if (tight.height() * scale > box.height() - 2 * pad)
        scale = std::min(scale, (box.height() - 2 * pad) / tight.height());
    // The path is scaled, not the painter, so outline and shadow keep the width asked for even
    // when the letters shrink.
    QTransform sc;
    sc.scale(scale, scale);
    path = sc.map(path);
    const QRectF pr = sc.mapRect(placeRect);
    const QRectF tr = sc.mapRect(tight);

    qreal x;
    if (st.align & Qt::AlignLeft)
        x = box.left() + pad - tr.left();
    else if (st.align & Qt::AlignRight)
        x = box.right() - pad - tr.right();
    else
        x = box.center().x() - tr.center().x();
    // Height goes by the placing rectangle, while x goes by the ink. Centred in a box from 0 to
    // 100 with a shadow of 4, capitals 60 high give y = 50 - 2 + 30 = 78, so they span 18 to 78.
    qreal y;
    if (st.align & Qt::AlignTop)
        y = box.top() + pad - pr.top();
    else if (st.align & Qt::AlignBottom)
        y = box.bottom() - pad - st.shadow - pr.bottom();
    else
        y = box.center().y() - st.shadow / 2 - pr.center().y();
    // Keep the inked extent inside the box.
    if (tr.top() + y < box.top() + pad)
        y = box.top() + pad - tr.top();
    // Lifts text whose descenders hang too low, but not past the top edge; if both cannot be met,
    // the top wins. With the box 0 to 100, shadow 4, no padding and y = 78, a descender of 20 ends
    // at 98, so y becomes 76.
    if (tr.bottom() + y > box.bottom() - pad - st.shadow)
        y = std::max(box.top() + pad - tr.top(), box.bottom() - pad - st.shadow - tr.bottom());
    paintTextPath(p, path.translated(x, y), st, st.outline, st.shadow);
}

void rainbowTitle(QPainter &p, const QRectF &box, const QString &s, qreal size, qreal outline)
{
    // A worker makes one trip for the whole title rather than several for each letter. The nested
    // call sees the main thread and goes straight to the painting below.
    if (!onMainThread()) {
        // measure and shape on the main thread, paint here
        QImage layer;
        // The worker is blocked meanwhile, so reading its painter from the main thread does not
        // clash with its own use.
        runOnMainThread([&] {
            layer = QImage(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            setupPainter(lp);
            // The layer has the size and transform of the target, so each pixel already sits where
            // it belongs. That is why the painter's transform is reset before the layer is copied
            // to 0,0; it would otherwise apply twice.
            lp.setTransform(p.transform());
            rainbowTitle(lp, box, s, size, outline);
        });
        p.save();
        p.resetTransform();
        p.drawImage(0, 0, layer);
        p.restore();
        return;
    }
    static const QColor cols[] = {kRed, kOrange, kYellow, kGreen, kTeal, kBlue, kPurple, kPink};
    QFont f = font(Face::English, size);
    QFontMetricsF fm(f);
    qreal total = fm.horizontalAdvance(s);
    const qreal cap = fm.capHeight();
    // Leaves two outline widths free on each side. For size 100, text 800 wide, a box 640 wide and
    // outline 10, the scale is 600 / 800 = 0.75 and the font becomes 75 px.
    qreal scale = std::min<qreal>(1.0, (box.width() - 4 * outline) / total);
    scale = std::min(scale, (box.height() - 4 * outline) / (fm.ascent() + fm.descent() * 0.5));
    f.setPixelSize(std::max(1, qRound(size * scale)));
    // Measured again because the pixel size was rounded, so the old widths times scale would not
    // match the letters.
    fm = QFontMetricsF(f);
    total = fm.horizontalAdvance(s);
    const qreal capS = fm.capHeight();
    Q_UNUSED(cap);
    const qreal x0 = box.center().x() - total / 2;
    const qreal baseline = box.center().y() + capS / 2;
    // Counted apart from i so that spaces use up no colour: in "A B" the letters are red and
    // orange.
    int colourIndex = 0;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i].isSpace())
            continue;
        // Measured from the start of the text, so the spacing matches the text as a whole. Each
        // QChar is drawn by itself, which requires letters that fit in one UTF-16 unit.
        const qreal x = x0 + fm.horizontalAdvance(s.left(i));
        QPainterPath g = textPath(QString(s[i]), f);
        const QRectF gb = g.boundingRect();
        // The tilt alternates in sign and varies in size, repeating after six characters: -5, 6,
        // -7, 5, -6, 7 degrees. bob lifts even ones and lowers odd ones by 5% of the capital
        // height.
        const qreal tilt = (i % 2 == 0 ? -5.0 : 5.0) * (1 + (i % 3) * 0.2);
        const qreal bob = (i % 2 == 0 ? -1.0 : 1.0) * capS * 0.05;
        g = rotated(g, gb.center(), tilt).translated(x, baseline + bob);
        const QColor c = cols[colourIndex++ % 8];
        p.save();
        QColor sh = kInk;
        sh.setAlphaF(0.35);
        p.setPen(inkPen(outline * 2, sh));
        p.setBrush(sh);
        p.drawPath(g.translated(0, outline * 1.2));
        p.setPen(inkPen(outline * 2, kInk));
        p.setBrush(kInk);
        p.drawPath(g);
        // Taken after the letter was moved, because the gradient needs its position on the
        // picture.
        const QRectF b = g.boundingRect();
        p.setPen(Qt::NoPen);
        p.setBrush(vgrad(b.top(), b.bottom(), shade(c, 0.35), shade(c, -0.05)));
        p.drawPath(g);
        p.restore();
    }
}

// --- emoji -------------------------------------------------------------------

QString cp(char32_t c)
{
    // Code points above U+FFFF, as many emoji are, take two QChars, so a single QChar could not
    // hold them.
    return QString::fromUcs4(&c, 1);
}

QString cp2(char32_t a, char32_t b)
{
    const char32_t s[2] = {a, b};
    return QString::fromUcs4(s, 2);
}

namespace {
// Guards the cache below, which maps a code point string to its cropped picture.
std::mutex g_emojiMutex;
QHash<QString, QImage> g_emojiCache;

// Cuts off the margin so that later scaling is relative to the visible picture. Pixels with alpha
// 8 or less count as empty, so a faint fringe does not widen it. The image must have 32-bit QRgb
// pixels.
QImage cropToPixels(const QImage &img)
{
    int minX = img.width(), minY = img.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) > 8) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // maxX stays at -1 when no pixel passed the test, and the null image tells callers that there
    // is nothing to draw.
    if (maxX < 0)
        return {};
    return img.copy(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// Grows the alpha of img by a disc of radius r.
QVector<float> dilate(const QImage &img, float r)
{
    const int w = img.width(), h = img.height();
    QVector<float> a(w * h), out(w * h);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[y * w + x] = qAlpha(line[x]) / 255.0f;
    }
    // The disc is worked out once as a list of offsets and weights, then applied to each pixel.
    // The cost grows with the picture's area times the disc's area.
    std::vector<std::pair<int, int>> offs;
    std::vector<float> weight;
    const int ri = int(std::ceil(r)) + 1;
    for (int dy = -ri; dy <= ri; ++dy)
        for (int dx = -ri; dx <= ri; ++dx) {
            const float d = std::sqrt(float(dx * dx + dy * dy));
            // For r = 2, a pixel at distance 1 counts fully, one at distance 2 by half and one at
            // distance 3 not at all, which gives the rim a smooth edge.
            const float wgt = std::clamp(r + 0.5f - d, 0.0f, 1.0f);  // soft disc edge
            if (wgt > 0) {
                offs.emplace_back(dx, dy);
                weight.push_back(wgt);
            }
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float m = 0;
            for (size_t k = 0; k < offs.size(); ++k) {
                const int sx = x + offs[k].first, sy = y + offs[k].second;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                // Taking the strongest neighbour instead of a sum keeps the result within 0 to 1,
                // and allows stopping once 1 is reached. Neighbours outside the picture are
                // skipped, so growth ends at its edge and callers must leave a margin.
                m = std::max(m, a[sy * w + sx] * weight[k]);
                if (m >= 1.0f)
                    break;
            }
            out[y * w + x] = m;
        }
    return out;
}

QImage colourLayer(const QVector<float> &alpha, int w, int h, const QColor &c)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = alpha[y * w + x];
            // The image format stores colours already multiplied by alpha, hence qPremultiply().
            // The alpha of c itself is not used.
            line[x] = qPremultiply(qRgba(c.red(), c.green(), c.blue(), qRound(a * 255)));
        }
    }
    return img;
}
} // namespace

QImage emoji(const QString &codePoints)
{
    // Held while the picture is drawn, so two threads asking for the same emoji do not draw it
    // twice. A worker thus waits for the main thread with this lock held, so functions queued with
    // runOnMainThread() must not call emoji().
    std::lock_guard<std::mutex> lock(g_emojiMutex);
    auto it = g_emojiCache.find(codePoints);
    if (it != g_emojiCache.end())
        return *it;
    // 109 px is the size the colour bitmaps are made for; draw there and let
    // the callers scale the picture smoothly.
    QImage img = newImage(240, 240);
    runOnMainThread([&] {
        QPainter p(&img);
        setupPainter(p);
        QFont f(g_emoji);
        f.setPixelSize(109);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, 240, 240), Qt::AlignCenter, codePoints);
    });
    QImage cropped = cropToPixels(img);
    // An empty result is stored too, so an emoji that left no pixels is not drawn again on each
    // request.
    g_emojiCache.insert(codePoints, cropped);
    return cropped;
}

namespace {
// Puts a white and/or dark rim (radii in pixels of img) around a picture.
QImage withRims(const QImage &src, float whiteRim, float inkRim)
{
    // Makes room for both rims plus 2 pixels for the soft edge, as dilate() cannot grow past the
    // image. Rims of 6 and 3 give a margin of 11 on each side.
    const int pad = int(std::ceil(whiteRim + inkRim)) + 2;
    QImage base = newImage(src.width() + 2 * pad, src.height() + 2 * pad);
    {
        QPainter p(&base);
        p.drawImage(pad, pad, src);
    }
    QImage out = newImage(base.width(), base.height());
    QPainter p(&out);
    // The largest layer goes first. The dark one reaches whiteRim + inkRim outwards, the white one
    // then covers all but the outer inkRim of it, and the picture goes on top.
    if (inkRim > 0)
        p.drawImage(0, 0, colourLayer(dilate(base, whiteRim + inkRim), base.width(), base.height(), kInk));
    if (whiteRim > 0)
        p.drawImage(0, 0, colourLayer(dilate(base, whiteRim), base.width(), base.height(), kWhite));
    p.drawImage(0, 0, base);
    return out;
}
QImage enlarge(const QImage &src, QSize size);
} // namespace

// The rims are in pixels of the unscaled emoji bitmap, so they grow or shrink with the sticker.
// drawEmoji() instead adds them after scaling.
QImage sticker(const QString &codePoints, int whiteRim, int inkRim)
{
    const QImage src = emoji(codePoints);
    if (src.isNull())
        return src;
    return withRims(src, whiteRim, inkRim);
}

namespace {

// Separable resampling of premultiplied RGBA floats with a Catmull-Rom kernel.
struct Planes {
    int w = 0, h = 0;
    std::vector<float> v;   // 4 floats per pixel
    // The widening to size_t keeps the index from overflowing int in large pictures. There is no
    // range check, so callers clamp x and y first.
    float *at(int x, int y) { return &v[(size_t(y) * w + x) * 4]; }
};

// Weight of a sample at distance x: 1 at 0, and 0 at 1 and from 2 on. Halfway between samples the
// four weights are -0.0625, 0.5625, 0.5625 and -0.0625. The negative ones keep edges crisp but can
// overshoot the source range, so enlarge() clamps.
float catmullRom(float x)
{
    x = std::abs(x);
    if (x < 1)
        return 1.5f * x * x * x - 2.5f * x * x + 1;
    if (x < 2)
        return -0.5f * x * x * x + 2.5f * x * x - 4 * x + 2;
    return 0;
}

Planes toPlanes(const QImage &src)
{
    // The conversion makes reading the rows as QRgb valid for any input. Working on premultiplied
    // values keeps the colour of transparent pixels from bleeding into the edges.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Planes pl{img.width(), img.height(), std::vector<float>(size_t(img.width()) * img.height() * 4)};
    for (int y = 0; y < pl.h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < pl.w; ++x) {
            float *d = pl.at(x, y);
            d[0] = qRed(line[x]);
            d[1] = qGreen(line[x]);
            d[2] = qBlue(line[x]);
            d[3] = qAlpha(line[x]);
        }
    }
    return pl;
}

// Resizes along one axis; two calls, one for each axis, do the whole picture with 4 + 4 samples
// per pixel instead of 16. Four samples are enough for enlarging, but would skip source pixels in
// a strong reduction. newLen must be above 0.
Planes resample1D(Planes &src, int newLen, bool horizontal)
{
    const int oldLen = horizontal ? src.w : src.h;
    const int other = horizontal ? src.h : src.w;
    Planes out{horizontal ? newLen : src.w, horizontal ? src.h : newLen, {}};
    out.v.assign(size_t(out.w) * out.h * 4, 0.0f);
    const float scale = float(oldLen) / newLen;
    for (int i = 0; i < newLen; ++i) {
        // Maps the middle of a new pixel to source coordinates. Going from 4 to 8, pixel 3 gives
        // 3.5 * 0.5 - 0.5 = 1.25, so the samples are 0 to 3. Pixel 0 gives -0.25 and samples -2 to
        // 1, where the clamp repeats the edge pixel.
        const float centre = (i + 0.5f) * scale - 0.5f;
        const int first = int(std::floor(centre)) - 1;
        float wts[4];
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            wts[k] = catmullRom(centre - (first + k));
            sum += wts[k];
        }
        for (int j = 0; j < other; ++j) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const int s = std::clamp(first + k, 0, oldLen - 1);
                const float *px = horizontal ? src.at(s, j) : src.at(j, s);
                for (int c = 0; c < 4; ++c)
                    acc[c] += px[c] * wts[k];
            }
            float *d = horizontal ? out.at(i, j) : out.at(j, i);
            // Dividing by the sum removes rounding error in the weights, so flat areas keep their
            // exact value.
            for (int c = 0; c < 4; ++c)
                d[c] = acc[c] / sum;
        }
    }
    return out;
}

// Gaussian blur in two passes, rows then columns, which costs far less than a square kernel. sigma
// must be above 0, as it is a divisor. The kernel reaches 2.5 sigma: sigma 2 gives r = 5 and 11
// weights.
Planes blurred(Planes &src, float sigma)
{
    const int r = std::max(1, int(std::ceil(sigma * 2.5f)));
    std::vector<float> k(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i) {
        k[i + r] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += k[i + r];
    }
    // Makes the weights add up to 1 so that blurring leaves the overall brightness alone.
    for (float &x : k)
        x /= sum;
    // Each pass needs its own target, because a pixel still has to read neighbours that have not
    // been blurred in that direction.
    Planes tmp = src, out = src;
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                const float *px = src.at(std::clamp(x + i, 0, src.w - 1), y);
                for (int c = 0; c < 4; ++c)
                    acc[c] += px[c] * k[i + r];
            }
            std::copy(acc, acc + 4, tmp.at(x, y));
        }
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int i = -r; i <= r; ++i) {
                const float *px = tmp.at(x, std::clamp(y + i, 0, src.h - 1));
                for (int c = 0; c < 4; ++c)
                    acc[c] += px[c] * k[i + r];
            }
            std::copy(acc, acc + 4, out.at(x, y));
        }
    return out;
}

} // namespace

namespace {
// Enlarges a bitmap picture (the emoji come as ~136 px bitmaps) and restores
// some edge crispness with an unsharp mask.
QImage enlarge(const QImage &src, QSize size)
{
    Planes pl = toPlanes(src);
    Planes h = resample1D(pl, size.width(), true);
    Planes up = resample1D(h, size.height(), false);
    const float factor = std::min(float(size.width()) / src.width(), float(size.height()) / src.height());
    // The blur widens with the enlargement, as the softness to be undone does: a factor of 4 gives
    // sigma 2.2, while 1.2 would give 0.66 and is raised to 0.8.
    Planes soft = blurred(up, std::max(0.8f, factor * 0.55f));
    const float amount = 0.7f;
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < up.h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < up.w; ++x) {
            const float *u = up.at(x, y);
            const float *b = soft.at(x, y);
            float px[4];
            // Pushes each value away from its blurred surroundings: 200 over a blurred 180 becomes
            // 200 + 0.7 * 20 = 214. Flat areas stay the same.
            for (int c = 0; c < 4; ++c)
                px[c] = u[c] + amount * (u[c] - b[c]);
            const float a = std::clamp(px[3], 0.0f, 255.0f);
            const int ai = qRound(a);
            // A premultiplied channel may not exceed its alpha, and sharpening can break that.
            // With alpha 100, a red of 112 is cut to 100.
            auto ch = [&](float v) { return std::clamp(qRound(v), 0, ai); };
            line[x] = qRgba(ch(px[0]), ch(px[1]), ch(px[2]), ai);
        }
    }
    return out;
}

} // namespace

// Fits the picture inside the box without distorting it and returns the area covered, in the
// painter's coordinates. The result is empty when nothing was drawn. An image of 100 x 100 in a
// box of 200 x 100 keeps its size and is centred unless a says otherwise.
QRectF drawFit(QPainter &p, const QImage &img, const QRectF &box, Qt::Alignment a)
{
    if (img.isNull() || box.isEmpty())
        return {};
    const qreal s = std::min(box.width() / img.width(), box.height() / img.height());
    const QSizeF sz(img.width() * s, img.height() * s);
    qreal x = box.center().x() - sz.width() / 2;
    qreal y = box.center().y() - sz.height() / 2;
    if (a & Qt::AlignLeft) x = box.left();
    if (a & Qt::AlignRight) x = box.right() - sz.width();
    if (a & Qt::AlignTop) y = box.top();
    if (a & Qt::AlignBottom) y = box.bottom() - sz.height();
    // The size in device pixels is read from m11 and m22, the horizontal and vertical scale, so
    // this counts on a painter that is neither turned nor mirrored.
    const QRectF target(QPointF(x, y), sz);
    // Pre-scale with Qt's area-averaging scaler so large reductions stay clean.
    const QSize px(std::max(1, qRound(sz.width() * p.transform().m11())),
                   std::max(1, qRound(sz.height() * p.transform().m22())));
    const bool growing = px.width() > img.width() * 1.1 || px.height() > img.height() * 1.1;
    QImage scaled;
    // A picture that is already within 2 pixels of the wanted size is left alone, since resampling
    // it again would only soften it. This suits the pictures that drawEmoji() has scaled
    // beforehand.
    if (std::abs(px.width() - img.width()) <= 2 && std::abs(px.height() - img.height()) <= 2)
        scaled = img;
    else if (growing)
        scaled = enlarge(img, px);
    else
        scaled = img.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, scaled);
    p.restore();
    return target;
}

QRectF drawEmoji(QPainter &p, const QString &cps, const QRectF &box, int whiteRim, int inkRim, Qt::Alignment a,
                 bool mirrored)
{
    QImage src = emoji(cps);
    if (src.isNull())
        return {};
    // Flips left to right. src is this function's own copy, so the cached picture stays as it was.
    if (mirrored)
        src = src.mirrored(true, false);
    if (!whiteRim && !inkRim)
        return drawFit(p, src, box, a);
    // Scale the picture to its final pixel size first, then grow the rims
    // there, so the outline stays as crisp as the vector art around it.
    const qreal dev = std::max<qreal>(1e-3, p.transform().m11());
    // The same margin that withRims() adds, here in pixels of the unscaled emoji, so that the rims
    // are counted when fitting into the box.
    const int pad = whiteRim + inkRim + 2;
    // s is device pixels per emoji pixel. An emoji of 136 x 128 with rims 6 and 3 has a margin of
    // 11 and measures 158 x 150; in a box of 316 x 316 at scale 1, s is 2. The emoji becomes 272 x
    // 256 with rims of 12 and 6.
    const qreal s = std::min(box.width() / (src.width() + 2 * pad), box.height() / (src.height() + 2 * pad)) * dev;
    const QSize px(std::max(1, qRound(src.width() * s)), std::max(1, qRound(src.height() * s)));
    const QImage scaled = s > 1.1 ? enlarge(src, px) : src.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return drawFit(p, withRims(scaled, whiteRim * s, inkRim * s), box, a);
}

// A radial gradient is round, so a circle of radius rx is drawn and the painter is squashed by ry
// / rx around c. With rx 100 and ry 20 the factor is 0.2. rx must not be 0.
void groundShadow(QPainter &p, QPointF c, qreal rx, qreal ry, qreal alpha)
{
    p.save();
    QRadialGradient g(c, rx);
    QColor in = kInk;
    in.setAlphaF(alpha);
    QColor out = kInk;
    out.setAlphaF(0);
    g.setColorAt(0, in);
    // The shadow stays at full strength out to 60% of the radius and then fades to nothing.
    g.setColorAt(0.6, in);
    g.setColorAt(1, out);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.translate(c);
    p.scale(1, ry / rx);
    p.translate(-c);
    p.drawEllipse(c, rx, rx);
    p.restore();
}

// --- scenery -----------------------------------------------------------------

void sky(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    p.fillRect(r, vgrad(r.top(), r.bottom(), top, bottom));
}

void sunburst(QPainter &p, QPointF c, qreal r0, qreal r1, int rays, const QColor &a, qreal alpha)
{
    p.save();
    QColor col = a;
    col.setAlphaF(alpha);
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    for (int i = 0; i < rays; ++i) {
        const qreal a0 = qDegreesToRadians(360.0 * i / rays);
        // Each ray fills half of its step: with 12 rays they start 30 degrees apart and are 15
        // wide, leaving equal gaps.
        const qreal a1 = qDegreesToRadians(360.0 * (i + 0.5) / rays);
        QPainterPath w;
        w.moveTo(c + QPointF(std::cos(a0), std::sin(a0)) * r0);
        w.lineTo(c + QPointF(std::cos(a0), std::sin(a0)) * r1);
        w.lineTo(c + QPointF(std::cos(a1), std::sin(a1)) * r1);
        w.lineTo(c + QPointF(std::cos(a1), std::sin(a1)) * r0);
        w.closeSubpath();
        p.drawPath(w);
    }
    p.restore();
}

QPainterPath cloudPath(QPointF c, qreal w, qreal h, int seed)
{
    QPainterPath path;
    const qreal bottom = c.y() + h / 2;
    // A flat-bottomed base plus round puffs on top.
    path.addRoundedRect(QRectF(c.x() - w / 2, bottom - h * 0.5, w, h * 0.5), h * 0.25, h * 0.25);
    // The seed varies the cloud without randomness, so the same seed gives the same cloud: here
    // the number of puffs, below their sizes.
    const int puffs = 3 + (seed % 2);
    for (int i = 0; i < puffs; ++i) {
        const qreal t = (i + 0.5) / puffs;
        const qreal x = c.x() - w / 2 + w * (0.12 + 0.76 * t);
        // Makes the middle puffs the largest. With three puffs t is 1/6, 1/2 and 5/6, so middle is
        // about 0.57, 1 and 0.57, and the radii are about 0.43h, 0.54h and 0.43h before the 8%
        // variation.
        const qreal middle = 1.0 - std::abs(t - 0.5) * 1.3;
        const qreal r = h * (0.28 + 0.26 * middle) * (1 + 0.08 * ((seed + i) % 3 - 1));
        path.addEllipse(QPointF(x, bottom - h * 0.35 - r * 0.6), r, r);
    }
    return unite(path);
}

void cloud(QPainter &p, QPointF c, qreal w, qreal h, int seed, qreal outline)
{
    const QPainterPath path = cloudPath(c, w, h, seed);
    // The puffs rise higher than h above the base, so the gradient takes its range from the real
    // bounds.
    const QRectF b = path.boundingRect();
    outlined(p, path, vgrad(b.top(), b.bottom(), kWhite, QColor(0xdd, 0xee, 0xff)), outline);
}

void sun(QPainter &p, QPointF c, qreal r, bool face, qreal outline)
{
    // rays
    QPainterPath rays;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const qreal a = qDegreesToRadians(360.0 * i / n);
        // Half the width of a ray: 22% of the 30 degree step is 6.6, so a ray is 13.2 degrees wide
        // at its foot and leaves a gap to the next.
        const qreal aw = qDegreesToRadians(360.0 / n * 0.22);
        QPainterPath ray;
        ray.moveTo(c + QPointF(std::cos(a - aw), std::sin(a - aw)) * r * 1.05);
        ray.lineTo(c + QPointF(std::cos(a), std::sin(a)) * r * 1.5);
        ray.lineTo(c + QPointF(std::cos(a + aw), std::sin(a + aw)) * r * 1.05);
        ray.closeSubpath();
        rays.addPath(ray);
    }
    outlined(p, unite(rays), QColor(0xff, 0xb3, 0x1f), outline);
    outlined(p, circle(c, r), rgrad(c - QPointF(r * 0.3, r * 0.3), r * 1.3, QColor(0xff, 0xf2, 0x8a),
                                    QColor(0xff, 0xc2, 0x1a)),
             outline);
    if (!face)
        return;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(c + QPointF(-r * 0.32, -r * 0.15), r * 0.09, r * 0.13);
    p.drawEllipse(c + QPointF(r * 0.32, -r * 0.15), r * 0.09, r * 0.13);
    QColor cheek(0xff, 0x7a, 0x7a);
    cheek.setAlphaF(0.55);
    p.setBrush(cheek);
    p.drawEllipse(c + QPointF(-r * 0.52, r * 0.15), r * 0.14, r * 0.09);
    p.drawEllipse(c + QPointF(r * 0.52, r * 0.15), r * 0.14, r * 0.09);
    p.setBrush(Qt::NoBrush);
    p.setPen(inkPen(std::max<qreal>(2, r * 0.07)));
    QPainterPath smile;
    smile.moveTo(c + QPointF(-r * 0.3, r * 0.15));
    smile.quadTo(c + QPointF(0, r * 0.55), c + QPointF(r * 0.3, r * 0.15));
    p.drawPath(smile);
    p.restore();
}

// crest runs from one side to the other and must hold at least one point, as its ends are used to
// close the shape.
void hill(QPainter &p, const std::vector<QPointF> &crest, qreal bottomY, const QColor &c, qreal outline)
{
    QPainterPath path = smoothPath(crest);
    // The shape goes on two outline widths below bottomY, so when that is the picture's lower edge
    // the bottom outline falls outside it.
    path.lineTo(crest.back().x(), bottomY + outline * 2);
    path.lineTo(crest.front().x(), bottomY + outline * 2);
    path.closeSubpath();
    qreal top = bottomY;
    for (const QPointF &pt : crest)
        top = std::min(top, pt.y());
    outlined(p, path, vgrad(top, bottomY, shade(c, 0.18), shade(c, -0.12)), outline);
    // a soft light band along the crest
    p.save();
    // The clip keeps the light band from spilling over the sides of the hill. The band lies 0.7 to
    // 2.9 outline widths below the crest, just clear of the outline's inner half.
    p.setClipPath(path);
    QPen band(shade(c, 0.35), outline * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    QColor bc = band.color();
    bc.setAlphaF(0.55);
    band.setColor(bc);
    p.setPen(band);
    p.setBrush(Qt::NoBrush);
    p.drawPath(smoothPath(crest).translated(0, outline * 1.8));
    p.restore();
}

void flower(QPainter &p, QPointF c, qreal r, const QColor &petals, qreal outline)
{
    QPainterPath stem;
    stem.moveTo(c);
    stem.lineTo(c + QPointF(0, r * 2.4));
    p.save();
    // A line has no fill to outline, so the stem is stroked twice. The green stroke is narrower
    // and leaves 0.7 outline widths of ink on each side.
    p.setPen(inkPen(outline * 2.6));
    p.drawPath(stem);
    p.setPen(inkPen(outline * 1.2, QColor(0x3f, 0xa3, 0x3c)));
    p.drawPath(stem);
    p.restore();
    QPainterPath pet;
    for (int i = 0; i < 5; ++i) {
        // Starts at -90 degrees, so one petal points straight up and the other four follow at 72
        // degree steps.
        const qreal a = qDegreesToRadians(-90 + 72.0 * i);
        pet.addEllipse(c + QPointF(std::cos(a), std::sin(a)) * r * 0.62, r * 0.5, r * 0.5);
    }
    outlined(p, unite(pet), petals, outline);
    outlined(p, circle(c, r * 0.36), QColor(0xff, 0xd3, 0x3b), outline);
}

// b is the middle of the foot and the three blades go up from there, with the tallest reaching h.
void grassTuft(QPainter &p, QPointF b, qreal h, const QColor &c, qreal outline)
{
    QPainterPath t;
    t.moveTo(b + QPointF(-h * 0.45, 0));
    t.quadTo(b + QPointF(-h * 0.35, -h * 0.5), b + QPointF(-h * 0.55, -h * 0.85));
    t.quadTo(b + QPointF(-h * 0.1, -h * 0.5), b + QPointF(-h * 0.08, -h * 0.35));
    t.quadTo(b + QPointF(-h * 0.05, -h * 0.8), b + QPointF(0, -h));
    t.quadTo(b + QPointF(h * 0.1, -h * 0.6), b + QPointF(h * 0.12, -h * 0.35));
    t.quadTo(b + QPointF(h * 0.25, -h * 0.6), b + QPointF(h * 0.55, -h * 0.8));
    t.quadTo(b + QPointF(h * 0.38, -h * 0.4), b + QPointF(h * 0.45, 0));
    t.closeSubpath();
    outlined(p, t, c, outline);
}

// b is the foot of the trunk and h the approximate full height. The trunk is drawn first and
// reaches into the crown, which then hides its flat top.
void roundTree(QPainter &p, QPointF b, qreal h, const QColor &leaf, qreal outline)
{
    const qreal tw = h * 0.16;
    QPainterPath trunk;
    trunk.moveTo(b + QPointF(-tw * 0.8, 0));
    trunk.quadTo(b + QPointF(-tw * 0.45, -h * 0.2), b + QPointF(-tw * 0.5, -h * 0.55));
    trunk.lineTo(b + QPointF(tw * 0.5, -h * 0.55));
    trunk.quadTo(b + QPointF(tw * 0.45, -h * 0.2), b + QPointF(tw * 0.8, 0));
    trunk.closeSubpath();
    outlined(p, trunk, vgrad(b.y() - h * 0.55, b.y(), QColor(0xb0, 0x72, 0x3e), QColor(0x8a, 0x55, 0x2c)),
             outline);
    const QPointF cc = b + QPointF(0, -h * 0.66);
    QPainterPath crown;
    crown.addEllipse(cc, h * 0.34, h * 0.3);
    crown.addEllipse(cc + QPointF(-h * 0.2, h * 0.06), h * 0.2, h * 0.2);
    crown.addEllipse(cc + QPointF(h * 0.2, h * 0.06), h * 0.2, h * 0.2);
    crown.addEllipse(cc + QPointF(0, -h * 0.14), h * 0.22, h * 0.2);
    crown = unite(crown);
    outlined(p, crown, rgrad(cc - QPointF(h * 0.12, h * 0.16), h * 0.45, shade(leaf, 0.25), shade(leaf, -0.15)),
             outline);
}

void pineTree(QPainter &p, QPointF b, qreal h, const QColor &leaf, qreal outline)
{
    outlined(p, roundRect(QRectF(b.x() - h * 0.06, b.y() - h * 0.25, h * 0.12, h * 0.25), h * 0.02),
             QColor(0x9a, 0x60, 0x33), outline);
    // three tiers, the widest at the bottom, each drawn over the one below
    for (int i = 2; i >= 0; --i) {
        // Measured upwards from the foot, the bottom tier (i = 2) spans 0.2h to 0.6h, the middle
        // one 0.4h to 0.8h and the top one 0.6h to h. The half widths are 0.33h, 0.25h and 0.17h,
        // so each tier overlaps half of the one below.
        const qreal top = b.y() - h + i * h * 0.2;
        const qreal bot = b.y() - h * 0.2 - (2 - i) * h * 0.2;
        const qreal half = h * (0.17 + i * 0.08);
        QPainterPath t;
        t.moveTo(b.x(), top);
        t.quadTo(b.x() + half * 0.5, (top + bot) / 2, b.x() + half, bot);
        t.quadTo(b.x(), bot + h * 0.06, b.x() - half, bot);
        t.quadTo(b.x() - half * 0.5, (top + bot) / 2, b.x(), top);
        t.closeSubpath();
        outlined(p, t, vgrad(top, bot, shade(leaf, 0.25), shade(leaf, -0.1)), outline);
    }
}

void butterfly(QPainter &p, QPointF c, qreal s, const QColor &c1, qreal outline)
{
    QPainterPath wings;
    wings.addEllipse(c + QPointF(-s * 0.32, -s * 0.2), s * 0.32, s * 0.26);
    wings.addEllipse(c + QPointF(s * 0.32, -s * 0.2), s * 0.32, s * 0.26);
    wings.addEllipse(c + QPointF(-s * 0.24, s * 0.2), s * 0.22, s * 0.18);
    wings.addEllipse(c + QPointF(s * 0.24, s * 0.2), s * 0.22, s * 0.18);
    outlined(p, unite(wings), c1, outline);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(shade(c1, 0.5));
    p.drawEllipse(c + QPointF(-s * 0.34, -s * 0.22), s * 0.1, s * 0.1);
    p.drawEllipse(c + QPointF(s * 0.34, -s * 0.22), s * 0.1, s * 0.1);
    p.restore();
    outlined(p, ellipse(c, s * 0.07, s * 0.34), kInk, 0);
    p.save();
    p.setPen(inkPen(outline * 0.8));
    p.drawLine(c + QPointF(0, -s * 0.3), c + QPointF(-s * 0.15, -s * 0.5));
    p.drawLine(c + QPointF(0, -s * 0.3), c + QPointF(s * 0.15, -s * 0.5));
    p.restore();
}

// c is the centre of the body; string and knot hang below it, down to 2.8r. They are drawn first
// so that the body covers the upper tip of the knot.
void balloon(QPainter &p, QPointF c, qreal r, const QColor &col, qreal outline)
{
    p.save();
    p.setPen(inkPen(outline * 0.6));
    QPainterPath str;
    str.moveTo(c + QPointF(0, r * 1.25));
    str.cubicTo(c + QPointF(-r * 0.3, r * 1.8), c + QPointF(r * 0.3, r * 2.2), c + QPointF(0, r * 2.8));
    p.drawPath(str);
    p.restore();
    QPainterPath knot;
    knot.moveTo(c + QPointF(0, r * 1.12));
    knot.lineTo(c + QPointF(-r * 0.14, r * 1.3));
    knot.lineTo(c + QPointF(r * 0.14, r * 1.3));
    knot.closeSubpath();
    outlined(p, knot, shade(col, -0.2), outline * 0.7);
    QPainterPath body;
    body.moveTo(c + QPointF(0, r * 1.15));
    body.cubicTo(c + QPointF(-r * 1.2, r * 0.6), c + QPointF(-r * 1.05, -r * 1.1), c + QPointF(0, -r * 1.1));
    body.cubicTo(c + QPointF(r * 1.05, -r * 1.1), c + QPointF(r * 1.2, r * 0.6), c + QPointF(0, r * 1.15));
    outlined(p, body, rgrad(c - QPointF(r * 0.35, r * 0.45), r * 1.5, shade(col, 0.4), shade(col, -0.1)),
             outline);
    shine(p, rotated(ellipse(c + QPointF(-r * 0.42, -r * 0.45), r * 0.14, r * 0.3), c + QPointF(-r * 0.42, -r * 0.45), 25), 0.7);
}

void rainbow(QPainter &p, QPointF c, qreal r, qreal band, qreal outline)
{
    static const QColor cols[] = {QColor(0xff, 0x52, 0x52), QColor(0xff, 0x9d, 0x2e), QColor(0xff, 0xe0, 0x3d),
                                  QColor(0x5c, 0xd6, 0x5c), QColor(0x3d, 0xa5, 0xff), QColor(0x9b, 0x6b, 0xf0)};
    const int n = 6;
    for (int i = 0; i < n; ++i) {
        // Bands are laid inwards from r: with r 100 and band 10 the first spans 100 to 90 and the
        // last 50 to 40. r must therefore be more than 6 bands.
        const qreal ro = r - i * band;
        const qreal ri = ro - band;
        QPainterPath arc;
        arc.moveTo(c.x() - ro, c.y());
        // Goes over the top from left to right, and the inner arc comes back from right to left,
        // which closes the band as a half ring.
        arc.arcTo(QRectF(c.x() - ro, c.y() - ro, 2 * ro, 2 * ro), 180, -180);
        arc.lineTo(c.x() + ri, c.y());
        arc.arcTo(QRectF(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri), 0, 180);
        arc.closeSubpath();
        outlined(p, arc, cols[i], i == 0 || i == n - 1 ? 0 : 0);
    }
    // one dark rim around the whole bow and thin lines between bands
    QPainterPath outer;
    const qreal ri = r - n * band;
    outer.moveTo(c.x() - r, c.y());
    outer.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 180, -180);
    outer.lineTo(c.x() + ri, c.y());
    outer.arcTo(QRectF(c.x() - ri, c.y() - ri, 2 * ri, 2 * ri), 0, 180);
    outer.closeSubpath();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(inkPen(outline * 0.45, shade(kInk, 0.25)));
    for (int i = 1; i < n; ++i) {
        const qreal rr = r - i * band;
        // drawArc() counts in sixteenths of a degree, hence the 16; arcTo() above takes whole
        // degrees.
        p.drawArc(QRectF(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr), 0, 180 * 16);
    }
    p.setPen(inkPen(outline));
    p.drawPath(outer);
    p.restore();
}

// Expects a picture whose left edge is x = 0. The water starts left of it and ends at least one
// period past width, so the outlines of its sides stay out of view. period must be above 0, or the
// loop would not end.
void waves(QPainter &p, qreal y, qreal width, qreal amp, qreal period, const QColor &c, qreal bottom, qreal outline)
{
    QPainterPath w;
    w.moveTo(-outline * 2, y);
    for (qreal x = -outline * 2; x < width + period; x += period) {
        // One period is a crest of control height amp, then a trough of 0.6 amp, which makes the
        // tops look fuller than the dips.
        w.cubicTo(x + period * 0.25, y - amp, x + period * 0.5, y - amp, x + period * 0.5, y);
        w.cubicTo(x + period * 0.75, y + amp * 0.6, x + period, y + amp * 0.6, x + period, y);
    }
    w.lineTo(width + period, bottom + outline * 2);
    w.lineTo(-outline * 2, bottom + outline * 2);
    w.closeSubpath();
    outlined(p, w, vgrad(y - amp, bottom, shade(c, 0.15), shade(c, -0.2)), outline);
}

QPainterPath starPath(QPointF c, qreal r, qreal inner, int points, qreal rot)
{
    std::vector<QPointF> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Tips and notches alternate in equal steps: with 5 points there are 10 corners, 36
        // degrees apart, the even ones at r and the odd ones at r * inner.
        const qreal a = qDegreesToRadians(rot + 180.0 * i / points);
        const qreal rr = (i % 2 == 0) ? r : r * inner;
        pts.push_back(c + QPointF(std::cos(a), std::sin(a)) * rr);
    }
    QPainterPath s;
    s.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i)
        s.lineTo(pts[i]);
    s.closeSubpath();
    QPainterPathStroker st;
    // Adding a stroke with round joins rounds the tips. Half of its width lies outside, so the
    // star reaches 0.08r beyond r.
    st.setWidth(r * 0.16);
    st.setJoinStyle(Qt::RoundJoin);
    return unite(s + st.createStroke(s));
}

void star(QPainter &p, QPointF c, qreal r, const QColor &col, qreal outline)
{
    const QPainterPath s = starPath(c, r);
    outlined(p, s, rgrad(c - QPointF(r * 0.2, r * 0.3), r * 1.2, shade(col, 0.45), col), outline);
}

// --- buttons -----------------------------------------------------------------

QPainterPath symbolPath(Symbol s, QPointF c, qreal size)
{
    QPainterPath raw;
    // Width of the stroke that rounds the corners at the end. Half of it lies outside, so a symbol
    // grows by 5% of size on each side.
    qreal round = size * 0.1;
    switch (s) {
    case Symbol::Back: {
        QPainterPath head;
        head.moveTo(c + QPointF(-size * 0.42, 0));
        head.lineTo(c + QPointF(-size * 0.02, -size * 0.36));
        head.lineTo(c + QPointF(-size * 0.02, size * 0.36));
        head.closeSubpath();
        raw.addPath(head);
        raw.addRect(QRectF(c + QPointF(-size * 0.08, -size * 0.13), c + QPointF(size * 0.38, size * 0.13)));
        break;
    }
    case Symbol::Home: {
        QPainterPath roof;
        roof.moveTo(c + QPointF(0, -size * 0.44));
        roof.lineTo(c + QPointF(size * 0.46, -size * 0.04));
        roof.lineTo(c + QPointF(-size * 0.46, -size * 0.04));
        roof.closeSubpath();
        raw.addPath(roof);
        raw.addRect(QRectF(c + QPointF(-size * 0.3, -size * 0.12), c + QPointF(size * 0.3, size * 0.38)));
        raw.addRect(QRectF(c + QPointF(size * 0.16, -size * 0.38), c + QPointF(size * 0.27, -size * 0.14)));
        break;
    }
    case Symbol::Play: {
        QPainterPath t;
        t.moveTo(c + QPointF(-size * 0.26, -size * 0.36));
        t.lineTo(c + QPointF(size * 0.38, 0));
        t.lineTo(c + QPointF(-size * 0.26, size * 0.36));
        t.closeSubpath();
        raw.addPath(t);
        break;
    }
    case Symbol::Restart: {
        QPainterPath arc;
        const qreal r = size * 0.3;
        arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 60);
        // Runs 270 degrees counter-clockwise from 60 to 330 degrees, leaving a quarter open. The
        // arrow head sits at the start of the arc.
        arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 60, 270);
        raw.addPath(tube(arc, size * 0.14));
        const qreal a = qDegreesToRadians(60.0);
        // Qt measures arc angles upwards while y grows downwards, hence the minus before the sine.
        const QPointF tip = c + QPointF(std::cos(a) * r, -std::sin(a) * r);
        QPainterPath head;
        head.moveTo(tip + QPointF(-size * 0.04, -size * 0.22));
        head.lineTo(tip + QPointF(size * 0.22, size * 0.06));
        head.lineTo(tip + QPointF(-size * 0.14, size * 0.14));
        head.closeSubpath();
        raw.addPath(head);
        // Rounds less than for the other symbols, so the gap beside the arrow head stays open.
        round = size * 0.05;
        break;
    }
    case Symbol::New:
        // Returns at once because starPath() has already rounded its corners.
        return starPath(c, size * 0.42);
    case Symbol::None:
        return {};
    }
    raw = unite(raw);
    QPainterPathStroker st;
    st.setWidth(round);
    st.setJoinStyle(Qt::RoundJoin);
    QPainterPath out = unite(raw + st.createStroke(raw));
    // The door is cut after the rounding, since the stroke would have narrowed it. It reaches down
    // to 0.45, past the wall's rounded lower edge at 0.38 + 0.05 = 0.43, so the opening runs right
    // through the bottom.
    if (s == Symbol::Home) {
        QPainterPath door;
        door.addRoundedRect(QRectF(c + QPointF(-size * 0.09, size * 0.1), c + QPointF(size * 0.09, size * 0.45)),
                            size * 0.05, size * 0.05);
        out = out.subtracted(door);
    }
    return out;
}

// r is the radius of the face alone. The darker lip below it and half of the outline come on top:
// with r 50 the button reaches 50 + 6 + 2.75 = 58.75 below c.
void roundButton(QPainter &p, QPointF c, qreal r, const QColor &col, Symbol s)
{
    const qreal ow = std::max<qreal>(4, r * 0.11);
    const qreal lip = r * 0.12;
    outlined(p, circle(c + QPointF(0, lip), r), shade(col, -0.35), ow);
    outlined(p, circle(c, r), rgrad(c - QPointF(r * 0.3, r * 0.45), r * 1.5, shade(col, 0.3), shade(col, -0.08)),
             ow);
    const QPointF hc = c + QPointF(-r * 0.22, -r * 0.55);
    shine(p, rotated(ellipse(hc, r * 0.42, r * 0.17), hc, -18), 0.38);
    if (s == Symbol::None)
        return;
    raisedSymbol(p, symbolPath(s, c + QPointF(0, r * 0.03), r * 1.15), col, r * 0.07, std::max<qreal>(2.5, r * 0.05));
}

void pillButton(QPainter &p, const QRectF &r, const QColor &col, const QString &label, qreal textSize, Symbol icon)
{
    const qreal ow = std::max<qreal>(4, r.height() * 0.07);
    const qreal lip = r.height() * 0.09;
    // Unlike the round button, everything stays inside r. For a height of 100 the outline is 7 and
    // the lip 9, so the face runs from 3.5 to 87.5 and the lip's outline ends exactly at 100.
    const QRectF face = r.adjusted(ow / 2, ow / 2, -ow / 2, -ow / 2 - lip);
    const qreal rad = face.height() / 2;
    outlined(p, roundRect(face.translated(0, lip), rad), shade(col, -0.35), ow);
    outlined(p, roundRect(face, rad), vgrad(face.top(), face.bottom(), shade(col, 0.28), shade(col, -0.06)), ow);
    shine(p, roundRect(QRectF(face.left() + rad * 0.6, face.top() + face.height() * 0.1,
                                face.width() - rad * 1.2, face.height() * 0.22),
                         face.height() * 0.11), 0.35);
    QRectF textBox = face.adjusted(rad * 0.45, 0, -rad * 0.45, 0);
    if (icon != Symbol::None) {
        const qreal is = face.height() * 0.62;
        const QPointF ic(face.left() + rad * 0.5 + is * 0.55, face.center().y());
        raisedSymbol(p, symbolPath(icon, ic, is), col, is * 0.06, std::max<qreal>(2, is * 0.05));
        // The label is centred in what remains to the right of the icon, not on the whole button,
        // so the two do not overlap. text() shrinks a label that is too long.
        textBox.setLeft(ic.x() + is * 0.55);
    }
    TextStyle st;
    st.face = Face::English;
    st.size = textSize;
    st.fill = kWhite;
    st.outline = std::max<qreal>(2.5, textSize * 0.07);
    st.outlineColor = shade(col, -0.55);
    st.shadow = textSize * 0.06;
    text(p, textBox, label, st);
}

// The outline is centred on the edge of r and the shadow falls 1.1 outline widths lower, so the
// surroundings need that much free room.
void card(QPainter &p, const QRectF &r, qreal radius, const QColor &col, qreal outline, bool shadow)
{
    const QPainterPath path = roundRect(r, radius);
    if (shadow)
        dropShadow(p, path, QPointF(0, outline * 1.1), 0.25);
    outlined(p, path, vgrad(r.top(), r.bottom(), shade(col, 0.25), shade(col, -0.06)), outline);
}

} // namespace art
