// Colouring pages: bold dark outlines on white, drawn as vector paths in a
// 706 x 527 space. Every part is a closed shape filled white so parts in front
// hide the lines behind them.

#include "art.h"
#include "jobs.h"

#include <QtMath>

using namespace art;

namespace {

// Draws ten colouring pictures by index and queues two image jobs for each: a full page and a
// framed thumbnail. A queued job makes its own image and painter and calls drawLineArt, which
// picks one picture function and hands it a Pen holding that painter and the outline width. The
// picture functions paint from back to front, so the order of their calls decides which lines stay
// visible. Coordinates are fixed numbers with y growing downward; for another size the caller
// scales the painter first.
const QColor kLine(0x22, 0x1e, 0x2e);

// Holds the painter by reference, so a Pen must not outlive it; drawLineArt makes one on the stack
// per call. w is in picture units, before any scaling on the painter. The methods put the
// painter's state back, so no pen or brush carries over from one part to the next.
struct Pen {
    QPainter &p;
    qreal w;
    // The stroke is centred on the path, so at w = 10 it reaches 5 units beyond the given
    // coordinates. An open path is filled as if a straight line closed it, but that closing side
    // gets no stroke.
    void shape(const QPainterPath &path, const QColor &fill = Qt::white) const
    {
        p.save();
        p.setPen(QPen(kLine, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(path);
        p.restore();
    }
    // Leaves what lies underneath visible, as nothing is filled. scale is relative to the outline:
    // 0.5 at w = 10 gives 5 units, and the proportion holds when the thumbnail passes another
    // width.
    void line(const QPainterPath &path, qreal scale = 1.0) const
    {
        p.save();
        p.setPen(QPen(kLine, w * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.restore();
    }
    // With no pen the disc has exactly radius r, so pupils and whisker dots do not thicken when
    // the outline width changes.
    void dot(QPointF c, qreal r) const
    {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(kLine);
        p.drawEllipse(c, r, r);
        p.restore();
    }
    // An eye: white ball, dark pupil with a shine.
    void eye(QPointF c, qreal r) const
    {
        // Ball, pupil and shine must go on in this order, each on top of the last. For r = 20 the
        // pupil has radius 11, set 3 right and 2 down, and the shine has radius 3.6, set 6.4 right
        // and 2 up. The shine stays inside the pupil at any r: their centres are about 0.26 r
        // apart, and 0.26 + 0.18 is less than 0.55.
        shape(circle(c, r));
        dot(c + QPointF(r * 0.15, r * 0.1), r * 0.55);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(c + QPointF(r * 0.32, -r * 0.1), r * 0.18, r * 0.18);
        p.restore();
    }
};

// With close set, the last corner is joined like the others; with it off, both ends stay free,
// which suits Pen::line. An empty list gives an empty path.
QPainterPath poly(std::initializer_list<QPointF> pts, bool close = true)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    if (close)
        path.closeSubpath();
    return path;
}

// Takes the points in drawing order. The curve touches only a and b; c1 and c2 set its direction
// at the ends and pull it towards them.
QPainterPath curve(QPointF a, QPointF c1, QPointF c2, QPointF b)
{
    QPainterPath path;
    path.moveTo(a);
    path.cubicTo(c1, c2, b);
    return path;
}

// The middle of the curve lies halfway between the chord and c. The apple's ground line, with y
// values 505, 518 and 505, therefore dips only to 511.5.
QPainterPath quad(QPointF a, QPointF c, QPointF b)
{
    QPainterPath path;
    path.moveTo(a);
    path.quadTo(c, b);
    return path;
}

void apple(const Pen &d)
{
    QPainterPath body;
    // The outline goes down the right side and back up the left with mirrored points, x becoming
    // 706 - x: 570 on the right matches 136 on the left. Change both halves together to keep the
    // apple even.
    body.moveTo(353, 160);
    body.cubicTo(420, 100, 565, 120, 570, 265);
    body.cubicTo(575, 395, 480, 490, 415, 485);
    body.cubicTo(390, 483, 372, 470, 353, 472);
    body.cubicTo(334, 470, 316, 483, 291, 485);
    body.cubicTo(226, 490, 131, 395, 136, 265);
    body.cubicTo(141, 120, 286, 100, 353, 160);
    body.closeSubpath();
    // stem and leaf
    QPainterPath stem;
    stem.moveTo(343, 168);
    stem.cubicTo(340, 120, 350, 80, 372, 52);
    stem.lineTo(392, 64);
    stem.cubicTo(372, 92, 366, 125, 367, 168);
    stem.closeSubpath();
    // The stem goes first because its foot at y 168 lies below the dent in the apple's top at y
    // 160, and the body then covers it.
    d.shape(stem);
    d.shape(body);
    QPainterPath leaf;
    leaf.moveTo(382, 112);
    leaf.cubicTo(410, 58, 470, 42, 520, 58);
    leaf.cubicTo(498, 108, 440, 130, 382, 112);
    leaf.closeSubpath();
    d.shape(leaf);
    d.line(quad(QPointF(392, 108), QPointF(450, 82), QPointF(505, 64)), 0.6);
    // shine
    d.line(curve(QPointF(190, 300), QPointF(185, 240), QPointF(210, 200), QPointF(250, 180)), 0.8);
    // little ground line
    d.line(quad(QPointF(230, 505), QPointF(353, 518), QPointF(476, 505)), 0.8);
}

void cat(const Pen &d)
{
    // tail behind the body
    QPainterPath tail;
    // The tail starts at (450, 450), inside the area the body fills next, so its root is hidden
    // and it seems to come from behind.
    tail.moveTo(450, 450);
    tail.cubicTo(560, 470, 600, 380, 560, 300);
    tail.cubicTo(545, 270, 580, 250, 600, 270);
    d.shape(tube(tail, 38));
    // body
    QPainterPath body;
    body.moveTo(353, 285);
    body.cubicTo(450, 285, 490, 400, 478, 470);
    body.cubicTo(470, 505, 420, 508, 353, 508);
    body.cubicTo(286, 508, 236, 505, 228, 470);
    body.cubicTo(216, 400, 256, 285, 353, 285);
    body.closeSubpath();
    d.shape(body);
    // belly patch and paws
    d.shape(ellipse(QPointF(353, 430), 62, 70));
    d.shape(ellipse(QPointF(305, 498), 38, 22));
    d.shape(ellipse(QPointF(401, 498), 38, 22));
    // head with ears
    QPainterPath head;
    head.addEllipse(QPointF(353, 195), 128, 110);
    head.addPath(poly({{238, 160}, {236, 40}, {318, 100}}));
    head.addPath(poly({{468, 160}, {470, 40}, {388, 100}}));
    // The stroker adds a band 20 wide centred on the outline, so joining it to the head pushes the
    // edge out by 10 and the round joins blunt the ear tips. The ears are merged with the ellipse
    // first; otherwise their inner edges would be widened and kept as separate outlines.
    QPainterPathStroker st;
    st.setWidth(20);
    st.setJoinStyle(Qt::RoundJoin);
    head = unite(head);
    head = unite(head + st.createStroke(head));
    d.shape(head);
    d.line(poly({{252, 118}, {252, 68}, {296, 102}}, false), 0.7);
    d.line(poly({{454, 118}, {454, 68}, {410, 102}}, false), 0.7);
    // face
    d.eye(QPointF(305, 185), 24);
    d.eye(QPointF(401, 185), 24);
    d.shape(poly({{338, 228}, {368, 228}, {353, 246}}), Qt::white);
    d.line(curve(QPointF(353, 246), QPointF(353, 262), QPointF(330, 270), QPointF(318, 256)), 0.7);
    d.line(curve(QPointF(353, 246), QPointF(353, 262), QPointF(376, 270), QPointF(388, 256)), 0.7);
    // Three whiskers a side fan out from the face: their starts are 14 apart and their ends 26.
    // For i = -1 the line goes from y 226 to 214, for i = 1 from 254 to 266. The x values of the
    // two sides add up to 706.
    for (int i = -1; i <= 1; ++i) {
        d.line(quad(QPointF(290, 240 + i * 14), QPointF(250, 236 + i * 18), QPointF(200, 240 + i * 26)), 0.55);
        d.line(quad(QPointF(416, 240 + i * 14), QPointF(456, 236 + i * 18), QPointF(506, 240 + i * 26)), 0.55);
    }
}

void dog(const Pen &d)
{
    // wagging tail
    QPainterPath tail;
    tail.moveTo(450, 440);
    tail.cubicTo(520, 430, 560, 380, 555, 320);
    d.shape(tube(tail, 34));
    // body
    QPainterPath body;
    body.moveTo(353, 280);
    body.cubicTo(450, 280, 485, 400, 475, 470);
    body.cubicTo(468, 505, 420, 510, 353, 510);
    body.cubicTo(286, 510, 238, 505, 231, 470);
    body.cubicTo(221, 400, 256, 280, 353, 280);
    body.closeSubpath();
    d.shape(body);
    // front legs and paws
    d.shape(roundRect(QRectF(290, 380, 50, 118), 24));
    d.shape(roundRect(QRectF(366, 380, 50, 118), 24));
    d.shape(ellipse(QPointF(313, 498), 36, 18));
    d.shape(ellipse(QPointF(393, 498), 36, 18));
    // collar with a tag
    d.shape(roundRect(QRectF(270, 276, 166, 30), 14));
    // The tag's top, 318 - 17 = 301, overlaps the collar that ends at 306, so the two look joined.
    // The head follows and reaches down to y 287, covering the upper strip of the collar in the
    // middle.
    d.shape(circle(QPointF(353, 318), 17));
    // head
    d.shape(ellipse(QPointF(353, 175), 120, 112));
    // floppy ears
    QPainterPath earL;
    earL.moveTo(262, 100);
    earL.cubicTo(200, 110, 180, 230, 200, 285);
    earL.cubicTo(215, 320, 262, 300, 268, 250);
    earL.cubicTo(274, 200, 290, 140, 262, 100);
    earL.closeSubpath();
    d.shape(earL);
    // The scale acts on a point first and the shift second, so x becomes 706 - x and the ear point
    // at 262 lands at 444. With the two calls swapped the ear would land at negative x, off the
    // page.
    QTransform mirror;
    mirror.translate(706, 0);
    mirror.scale(-1, 1);
    d.shape(mirror.map(earL));
    // muzzle, nose, mouth, tongue
    QPainterPath tongue;
    tongue.moveTo(335, 255);
    tongue.lineTo(371, 255);
    tongue.cubicTo(374, 300, 332, 300, 335, 255);
    tongue.closeSubpath();
    // The muzzle drawn next reaches down to 228 + 44 = 272, so it hides the tongue's straight top
    // at 255 and leaves about 17 units hanging out below.
    d.shape(tongue);
    d.shape(ellipse(QPointF(353, 228), 70, 44));
    d.shape(ellipse(QPointF(353, 208), 26, 18), kLine);
    d.line(curve(QPointF(353, 226), QPointF(353, 246), QPointF(330, 252), QPointF(318, 240)), 0.7);
    d.line(curve(QPointF(353, 226), QPointF(353, 246), QPointF(376, 252), QPointF(388, 240)), 0.7);
    d.eye(QPointF(310, 150), 20);
    d.eye(QPointF(396, 150), 20);
    // a patch over one eye
    d.line(curve(QPointF(372, 125), QPointF(400, 105), QPointF(440, 130), QPointF(430, 170)), 0.7);
}

void elephant(const Pen &d)
{
    // far legs
    d.shape(roundRect(QRectF(300, 340, 58, 140), 20));
    // The far legs come before the body and end at y 480. The near legs come after it and reach
    // 495 and 490, which sets them in front.
    d.shape(roundRect(QRectF(470, 340, 58, 140), 20));
    // tail
    QPainterPath tail;
    tail.moveTo(560, 280);
    tail.quadTo(600, 320, 590, 370);
    d.line(tail, 0.9);
    d.shape(poly({{578, 362}, {602, 360}, {598, 392}, {582, 392}}));
    // body
    d.shape(ellipse(QPointF(430, 290), 150, 110));
    // near legs
    d.shape(roundRect(QRectF(340, 350, 64, 145), 22));
    d.shape(roundRect(QRectF(510, 350, 60, 140), 22));
    // f is the middle of a near foot, 13 units above its lower edge. Each pass draws two small toe
    // arcs, from 18 to 6 units left of f and the same on the right.
    for (const QPointF &f : {QPointF(372, 482), QPointF(540, 477)}) {
        d.line(quad(f + QPointF(-18, 0), f + QPointF(-12, -8), f + QPointF(-6, 0)), 0.5);
        d.line(quad(f + QPointF(6, 0), f + QPointF(12, -8), f + QPointF(18, 0)), 0.5);
    }
    // trunk
    QPainterPath trunk;
    // The top of the trunk begins inside the head's ellipse, so the head has to be drawn later to
    // hide where they join.
    trunk.moveTo(190, 230);
    trunk.cubicTo(140, 280, 140, 380, 160, 430);
    trunk.cubicTo(168, 450, 190, 448, 196, 432);
    d.shape(tube(trunk, 48));
    for (int i = 0; i < 4; ++i)
        d.line(quad(QPointF(140, 300 + i * 34), QPointF(155, 308 + i * 34), QPointF(170, 300 + i * 34)), 0.5);
    // head
    d.shape(ellipse(QPointF(245, 215), 100, 95));
    // tusk
    QPainterPath tusk;
    tusk.moveTo(205, 285);
    tusk.cubicTo(200, 320, 215, 340, 240, 345);
    tusk.cubicTo(232, 325, 232, 305, 235, 285);
    tusk.closeSubpath();
    d.shape(tusk);
    // big ear
    QPainterPath ear;
    ear.moveTo(290, 140);
    ear.cubicTo(360, 100, 420, 160, 410, 240);
    ear.cubicTo(400, 320, 330, 330, 300, 290);
    ear.cubicTo(280, 260, 270, 170, 290, 140);
    ear.closeSubpath();
    // The ear goes over the head and the body, covering much of the place where their outlines
    // cross. The eye is drawn after it.
    d.shape(ear);
    d.line(curve(QPointF(305, 170), QPointF(350, 165), QPointF(375, 220), QPointF(345, 270)), 0.55);
    d.eye(QPointF(220, 190), 16);
    d.line(quad(QPointF(232, 250), QPointF(255, 262), QPointF(275, 248)), 0.6);
}

void fish(const Pen &d)
{
    // tail
    QPainterPath tail;
    tail.moveTo(490, 268);
    tail.cubicTo(540, 220, 580, 170, 630, 150);
    tail.cubicTo(610, 220, 610, 320, 630, 390);
    tail.cubicTo(580, 370, 540, 320, 490, 268);
    tail.closeSubpath();
    d.shape(tail);
    d.line(quad(QPointF(520, 268), QPointF(565, 240), QPointF(600, 200)), 0.5);
    d.line(quad(QPointF(520, 268), QPointF(565, 300), QPointF(600, 340)), 0.5);
    // fins
    d.shape(curve(QPointF(290, 160), QPointF(320, 80), QPointF(400, 80), QPointF(440, 175)));
    // Both fins are open curves, so they are filled up to the straight line between their ends,
    // but no outline runs along the side that meets the body. The body is painted later for the
    // same reason.
    d.shape(curve(QPointF(330, 370), QPointF(340, 430), QPointF(400, 440), QPointF(420, 365)));
    // body
    QPainterPath body;
    body.moveTo(140, 270);
    body.cubicTo(200, 130, 420, 110, 515, 268);
    body.cubicTo(420, 420, 200, 410, 140, 270);
    body.closeSubpath();
    d.shape(body);
    // gill and scales
    d.line(quad(QPointF(270, 180), QPointF(305, 270), QPointF(270, 360)), 0.8);
    for (int col = 0; col < 3; ++col) {
        // The last column has one scale fewer. The middle column sits half a row lower, and
        // subtracting -10 moves the last one down by 10, giving centres at y 225, 271, 317, then
        // 248, 294, 340, then 235, 281.
        const int rows = col == 2 ? 2 : 3;
        for (int row = 0; row < rows; ++row) {
            const QPointF c(345 + col * 48, 225 + row * 46 + (col % 2) * 23 - (col == 2 ? -10 : 0));
            QPainterPath sc;
            // An arc starting at 90 degrees and sweeping by -180 runs clockwise from the top,
            // giving the right half of a circle of radius 20. arcMoveTo is needed because arcTo
            // alone would first draw a line from the path's origin.
            sc.arcMoveTo(QRectF(c.x() - 20, c.y() - 20, 40, 40), 90);
            sc.arcTo(QRectF(c.x() - 20, c.y() - 20, 40, 40), 90, -180);
            d.line(sc, 0.5);
        }
    }
    d.eye(QPointF(215, 245), 26);
    d.line(quad(QPointF(160, 292), QPointF(180, 310), QPointF(205, 300)), 0.6);
    // bubbles
    d.shape(circle(QPointF(105, 170), 20));
    d.shape(circle(QPointF(80, 112), 14));
    d.shape(circle(QPointF(115, 60), 10));
}

// A five-petal flower on a stem, standing on the ground at (x, groundY).
void flower(const Pen &d, qreal x, qreal groundY, qreal headY)
{
    // The stem stops 10 units below the head's centre, where the petals drawn next cover its end.
    d.line(poly({{x, groundY}, {x, headY + 10}}, false), 0.6);
    QPainterPath petals;
    for (int i = 0; i < 5; ++i) {
        const qreal a = qDegreesToRadians(-90 + 72.0 * i);
        petals.addEllipse(QPointF(x + std::cos(a) * 13, headY + std::sin(a) * 13), 10, 10);
    }
    // Neighbouring petal centres are about 15 apart, less than two radii of 10, so the petals
    // merge into one outline. They leave a small opening of radius 3 in the middle, which the disc
    // of radius 7 covers.
    d.shape(unite(petals));
    d.shape(circle(QPointF(x, headY), 7));
}

void house(const Pen &d)
{
    // sun in the corner
    for (int i = 0; i < 8; ++i) {
        // Rays run from 55 to 78 units from the sun's centre, leaving a gap around the disc of
        // radius 40. The first goes from (150, 85) to (173, 85).
        const qreal a = qDegreesToRadians(45.0 * i);
        d.line(poly({QPointF(95 + std::cos(a) * 55, 85 + std::sin(a) * 55),
                     QPointF(95 + std::cos(a) * 78, 85 + std::sin(a) * 78)}, false), 0.7);
    }
    d.shape(circle(QPointF(95, 85), 40));
    // ground
    d.line(quad(QPointF(40, 480), QPointF(353, 470), QPointF(666, 480)));
    // chimney, walls, roof
    d.shape(QPainterPath([] { QPainterPath c; c.addRect(QRectF(440, 110, 50, 100)); return c; }()));
    d.shape(QPainterPath([] { QPainterPath w; w.addRect(QRectF(195, 250, 316, 225)); return w; }()));
    QPainterPath roof = poly({{160, 268}, {353, 92}, {546, 268}});
    // Drawn after the walls so that its base at y 268 hides their top edge at 250. It overhangs
    // them by 35 units on both sides.
    d.shape(roof);
    d.shape(circle(QPointF(353, 200), 30));
    d.line(poly({{323, 200}, {383, 200}}, false), 0.6);
    d.line(poly({{353, 170}, {353, 230}}, false), 0.6);
    // door
    QPainterPath door;
    door.moveTo(315, 475);
    door.lineTo(315, 375);
    // The arc starts at 180 degrees, which is exactly the current point (315, 375), so no extra
    // line appears. It sweeps clockwise over the top at y 340 and ends at (391, 375), above the
    // right side of the door.
    door.arcTo(QRectF(315, 340, 76, 70), 180, -180);
    door.lineTo(391, 475);
    door.closeSubpath();
    d.shape(door);
    d.dot(QPointF(376, 425), 6);
    // windows
    for (qreal x : {220.0, 416.0}) {
        d.shape(roundRect(QRectF(x, 290, 72, 64), 6));
        d.line(poly({{x + 36, 290}, {x + 36, 354}}, false), 0.6);
        d.line(poly({{x, 322}, {x + 72, 322}}, false), 0.6);
    }
    // path and flowers
    d.line(poly({{320, 478}, {290, 520}}, false), 0.8);
    d.line(poly({{386, 478}, {416, 520}}, false), 0.8);
    for (qreal x : {100.0, 150.0, 560.0, 610.0}) flower(d, x, 478, 430);
}

void lion(const Pen &d)
{
    const QPointF c(353, 255);
    // scalloped mane
    QPainterPath mane;
    mane.addEllipse(c, 180, 180);
    // Centres of neighbouring bumps are about 79 apart, less than two radii of 50, so they overlap
    // without gaps. With fewer bumps or smaller ones the plain circle would show between them.
    const int bumps = 14;
    for (int i = 0; i < bumps; ++i) {
        const qreal a = qDegreesToRadians(360.0 * i / bumps);
        mane.addEllipse(c + QPointF(std::cos(a), std::sin(a)) * 178, 50, 50);
    }
    d.shape(unite(mane));
    for (int i = 0; i < bumps; ++i) {
        // The half step puts each strand on the notch between two bumps. The notches lie about 204
        // from the centre, so strands ending at 185 stay inside the mane.
        const qreal a = qDegreesToRadians(360.0 * (i + 0.5) / bumps);
        d.line(poly({c + QPointF(std::cos(a), std::sin(a)) * 140, c + QPointF(std::cos(a), std::sin(a)) * 185}, false), 0.55);
    }
    // ears
    d.shape(circle(QPointF(260, 140), 36));
    d.shape(circle(QPointF(446, 140), 36));
    // Positive sweeps run anticlockwise, over the top. This arc covers 30 to 180 degrees and the
    // next 0 to 150, which makes them mirror images.
    d.line(QPainterPath([] { QPainterPath a; a.arcMoveTo(QRectF(240, 120, 40, 40), 30); a.arcTo(QRectF(240, 120, 40, 40), 30, 150); return a; }()), 0.5);
    d.line(QPainterPath([] { QPainterPath a; a.arcMoveTo(QRectF(426, 120, 40, 40), 0); a.arcTo(QRectF(426, 120, 40, 40), 0, 150); return a; }()), 0.5);
    // face
    d.shape(ellipse(c + QPointF(0, 10), 128, 122));
    d.eye(QPointF(305, 225), 20);
    d.eye(QPointF(401, 225), 20);
    // muzzle
    d.shape(ellipse(QPointF(322, 300), 40, 32));
    d.shape(ellipse(QPointF(384, 300), 40, 32));
    // Painted after both muzzle pads because their outlines cross at about (353, 280), and the
    // nose, reaching down to y 292, hides that crossing.
    d.shape(QPainterPath([] {
        QPainterPath n;
        n.moveTo(328, 262);
        n.lineTo(378, 262);
        n.quadTo(378, 282, 353, 292);
        n.quadTo(328, 282, 328, 262);
        n.closeSubpath();
        return n;
    }()), kLine);
    d.line(quad(QPointF(333, 338), QPointF(353, 352), QPointF(373, 338)), 0.7);
    for (const QPointF &w : {QPointF(310, 300), QPointF(325, 312), QPointF(300, 314), QPointF(396, 300), QPointF(381, 312),
                             QPointF(406, 314)})
        d.dot(w, 4);
}

void rabbit(const Pen &d)
{
    // ears
    for (int side : {-1, 1}) {
        const QPointF ec(353 + side * 50, 105);
        // side flips the offset and the tilt together, so the ears mirror each other. The inner
        // ear sits 10 units lower but turns about the same centre ec, which keeps it in line with
        // the outer one. The head later covers the ear bases.
        const QPainterPath ear = rotated(ellipse(ec, 38, 100), ec, side * 10);
        d.shape(ear);
        d.line(rotated(ellipse(ec + QPointF(0, 10), 18, 70), ec, side * 10), 0.6);
    }
    // body and feet
    d.shape(ellipse(QPointF(353, 415), 118, 92));
    d.shape(circle(QPointF(470, 440), 28));  // fluffy tail
    d.shape(ellipse(QPointF(290, 495), 60, 24));
    d.shape(ellipse(QPointF(416, 495), 60, 24));
    d.shape(ellipse(QPointF(353, 420), 58, 60));
    // front paws
    d.shape(ellipse(QPointF(315, 375), 22, 30));
    d.shape(ellipse(QPointF(391, 375), 22, 30));
    // head
    d.shape(ellipse(QPointF(353, 245), 110, 96));
    d.eye(QPointF(312, 230), 19);
    d.eye(QPointF(394, 230), 19);
    // nose, mouth, teeth
    QPainterPath teeth;
    teeth.addRect(QRectF(341, 282, 24, 24));
    d.shape(teeth);
    d.line(poly({{353, 282}, {353, 306}}, false), 0.5);
    d.line(curve(QPointF(353, 272), QPointF(353, 288), QPointF(330, 292), QPointF(322, 280)), 0.7);
    d.line(curve(QPointF(353, 272), QPointF(353, 288), QPointF(376, 292), QPointF(384, 280)), 0.7);
    // Drawn after the mouth: the two mouth curves start at (353, 272), and the nose, whose tip is
    // at y 278, hides that start.
    d.shape(QPainterPath([] {
        QPainterPath n;
        n.moveTo(340, 262);
        n.lineTo(366, 262);
        n.quadTo(366, 274, 353, 278);
        n.quadTo(340, 274, 340, 262);
        n.closeSubpath();
        return n;
    }()), kLine);
    for (int i = -1; i <= 1; ++i) {
        d.line(quad(QPointF(300, 272 + i * 12), QPointF(262, 268 + i * 16), QPointF(222, 272 + i * 22)), 0.5);
        d.line(quad(QPointF(406, 272 + i * 12), QPointF(444, 268 + i * 16), QPointF(484, 272 + i * 22)), 0.5);
    }
}

void tree(const Pen &d)
{
    // grass
    d.line(quad(QPointF(40, 490), QPointF(353, 478), QPointF(666, 490)));
    // trunk with roots
    QPainterPath trunk;
    trunk.moveTo(270, 492);
    trunk.cubicTo(310, 470, 318, 430, 318, 330);
    trunk.lineTo(318, 250);
    trunk.lineTo(388, 250);
    trunk.lineTo(388, 330);
    trunk.cubicTo(388, 430, 396, 470, 436, 492);
    trunk.closeSubpath();
    // The trunk's flat top at y 250 lies well inside the crown, whose main ellipse reaches down to
    // 335, so the crown must follow.
    d.shape(trunk);
    d.shape(ellipse(QPointF(353, 390), 14, 20), kLine);
    d.line(quad(QPointF(335, 450), QPointF(340, 420), QPointF(332, 400)), 0.5);
    // leafy crown
    QPainterPath crown;
    const QPointF c(353, 205);
    crown.addEllipse(c, 175, 130);
    // Offsets from c. Each puff overlaps the main ellipse, so the union is a single outline. The
    // highest reaches y = 205 - 128 - 62 = 15, which leaves little room for moving it up.
    const QPointF puffs[] = {{-150, 40}, {-120, -70}, {-40, -125}, {60, -128}, {140, -70}, {165, 40}, {90, 110}, {-80, 110}};
    for (const QPointF &o : puffs)
        crown.addEllipse(c + o, 72, 62);
    d.shape(unite(crown));
    // apples
    for (const QPointF &a : {QPointF(270, 160), QPointF(420, 130), QPointF(460, 240), QPointF(250, 270), QPointF(355, 230)}) {
        d.shape(circle(a, 22));
        d.line(quad(a + QPointF(0, -22), a + QPointF(2, -32), a + QPointF(8, -36)), 0.6);
    }
    // two flowers in the grass
    for (qreal x : {110.0, 590.0}) flower(d, x, 488, 445);
}

void umbrella(const Pen &d)
{
    const qreal left = 120, right = 586, top = 70, edge = 290;
    const qreal cx = (left + right) / 2;
    // handle and shaft
    QPainterPath shaft;
    // Starts 10 units above the point where the two middle scallops meet, so no gap shows once the
    // canopy is painted over it.
    shaft.moveTo(cx, edge - 10);
    shaft.lineTo(cx, 445);
    shaft.cubicTo(cx, 500, cx - 70, 500, cx - 70, 455);
    d.shape(tube(shaft, 24));
    // canopy with a scalloped edge
    const int scallops = 4;
    const qreal sw = (right - left) / scallops;
    QPainterPath canopy;
    canopy.moveTo(left, edge);
    canopy.cubicTo(left, 150, cx - 150, top, cx, top);
    canopy.cubicTo(cx + 150, top, right, 150, right, edge);
    // Goes from right to left because the dome ends at the right edge and each curve begins where
    // the last one stopped. For i = 3 it runs from 586 to 469.5, its middle rising to y 265, half
    // of the 50 given to the control point.
    for (int i = scallops - 1; i >= 0; --i) {
        const qreal x0 = left + sw * (i + 1), x1 = left + sw * i;
        canopy.quadTo((x0 + x1) / 2, edge - 50, x1, edge);
    }
    canopy.closeSubpath();
    d.shape(canopy);
    // ribs
    for (int i = 1; i < scallops; ++i) {
        // The control point is pushed outwards by 0.35 of the distance to the centre, so the ribs
        // bow with the canopy: for i = 1, x is 236.5 and the control point about 254. For i = 2, x
        // equals cx and the rib is straight.
        const qreal x = left + sw * i;
        d.line(quad(QPointF(cx, top), QPointF((cx + x) / 2 + (x - cx) * 0.35, top + 80), QPointF(x, edge)), 0.7);
    }
    // tip
    d.shape(roundRect(QRectF(cx - 10, top - 36, 20, 38), 8));
    // rain drops
    auto drop = [&](QPointF c, qreal s) {
        QPainterPath dr;
        // s is the height of the tip above c; the drop is 1.4 s wide and ends about 0.69 s below
        // c. For s = 30 that is 30 up, 21 to either side and about 21 down.
        dr.moveTo(c + QPointF(0, -s));
        dr.cubicTo(c + QPointF(s * 0.2, -s * 0.4), c + QPointF(s * 0.7, 0), c + QPointF(s * 0.7, s * 0.35));
        dr.cubicTo(c + QPointF(s * 0.7, s * 0.8), c + QPointF(-s * 0.7, s * 0.8), c + QPointF(-s * 0.7, s * 0.35));
        dr.cubicTo(c + QPointF(-s * 0.7, 0), c + QPointF(-s * 0.2, -s * 0.4), c + QPointF(0, -s));
        dr.closeSubpath();
        d.shape(dr);
    };
    drop(QPointF(70, 120), 30);
    drop(QPointF(640, 110), 28);
    drop(QPointF(80, 380), 26);
    drop(QPointF(630, 360), 30);
    drop(QPointF(560, 470), 24);
    drop(QPointF(150, 480), 22);
}

} // namespace

// An index outside 1 to 10 draws nothing. The painter's transform is put back at the end, so
// callers can keep drawing in their own coordinates.
void drawLineArt(QPainter &p, int index, qreal penWidth)
{
    const Pen d{p, penWidth};
    p.save();
    // a little more room under the animals that sit on the bottom edge
    if (index == 2 || index == 3) {
        // The cat's paws reach y 520, and half of a 10-unit outline brings that to 525, just
        // inside the 527 limit. The shift leaves 14 units free.
        p.translate(0, -12);
    } else if (index == 8) {
        // Shrinks about (353, 264), which stays in place while other points move towards it: the
        // feet go from y 519 to about 501. The outline shrinks too, from 10 to 9.3.
        p.translate(353, 264);
        p.scale(0.93, 0.93);
        p.translate(-353, -264);
    }
    switch (index) {
    case 1: apple(d); break;
    case 2: cat(d); break;
    case 3: dog(d); break;
    case 4: elephant(d); break;
    case 5: fish(d); break;
    case 6: house(d); break;
    case 7: lion(d); break;
    case 8: rabbit(d); break;
    case 9: tree(d); break;
    case 10: umbrella(d); break;
    default: break;
    }
    p.restore();
}

void addLineArtJobs(Jobs &jobs)
{
    // Only queues work. The lambdas take i by value because they run after the loop has ended.
    // Every job has its own image and output path, so they can run in any order or at the same
    // time.
    for (int i = 1; i <= kLineArtCount; ++i) {
        // The page itself: opaque white, shown at 0.95 over the 670 x 500 canvas.
        jobs.push_back([i](Output &o) {
            QImage img = newImage(kLineArtW, kLineArtH, Qt::white);
            QPainter p(&img);
            setupPainter(p);
            drawLineArt(p, i, 10);
            // The painter has to let go of the image before it is read and saved.
            p.end();
            o.image(img, QStringLiteral("Painting_Menu/Painting/PaintingGallery/fpic_%1.png").arg(i));
        });
        // Its thumbnail in a rounded frame; lines redrawn thicker so they stay
        // bold. Shown at 0.7: 179 x 165, as wide as the gallery's columns allow.
        jobs.push_back([i](Output &o) {
            QImage img = newImage(256, 236);
            QPainter p(&img);
            setupPainter(p);
            const QRectF frame(4, 4, 248, 224);
            const QColor col = strong(i - 1);
            dropShadow(p, roundRect(frame, 28), QPointF(0, 4), 0.2);
            outlined(p, roundRect(frame.adjusted(0, 0, 0, -4), 28),
                     vgrad(frame.top(), frame.bottom(), shade(col, 0.3), shade(col, -0.05)), 6);
            // The bottom is cut by 16 instead of 12 because the visible frame ends 4 units above
            // frame's lower edge; the border is thus 12 on every side. The result is 224 x 196.
            const QRectF inner = frame.adjusted(12, 12, -12, -16);
            outlined(p, roundRect(inner, 18), kWhite, 4);
            // The smaller ratio keeps the whole page in view. Here 218 / 706, about 0.309, beats
            // 190 / 527, about 0.361, so the width decides and the picture is about 163 high.
            const qreal s = std::min((inner.width() - 6) / kLineArtW, (inner.height() - 6) / kLineArtH);
            p.save();
            // Set before the translate and scale, since a clip path is read in the coordinates
            // current at that moment.
            p.setClipPath(roundRect(inner.adjusted(2, 2, -2, -2), 16));
            p.translate(inner.center().x() - kLineArtW * s / 2, inner.center().y() - kLineArtH * s / 2);
            p.scale(s, s);
            // Dividing by s cancels the painter's scale, so lines come out 3.6 pixels wide. The
            // page's width of 10 would shrink to about 3.1.
            drawLineArt(p, i, 3.6 / s);
            p.restore();
            p.end();
            o.image(img, QStringLiteral("Painting_Menu/Painting/PaintingThumb/pic_%1.png").arg(i));
        });
    }
}
