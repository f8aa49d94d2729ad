// Full-screen backgrounds, all 1024 x 768.

#include "art.h"
#include "jobs.h"

#include <QtMath>

using namespace art;

namespace {

// Scenes are laid out in raw pixels for this size, so changing W or H alone would leave the fixed
// positions behind. Hill crests run from x -20 to 1044, 20 past each side, which keeps the ends of
// the hills out of the picture.
constexpr int W = 1024;
constexpr int H = 768;

const QColor kGrass(0x6c, 0xd1, 0x4f);
const QColor kGrassFar(0xa6, 0xe3, 0x74);
const QColor kGrassDeep(0x45, 0xb0, 0x45);
const QColor kSkyTop(0x4f, 0xc0, 0xf5);
const QColor kSkyLow(0xcf, 0xf3, 0xff);

// Cuts x0..x1 into equal slots and puts one plant in each, so plants look scattered but keep their
// left-to-right order. The generator comes in by reference and is advanced here: an extra draw, or
// a changed order of draws, moves the plants that follow. With flowers at 0 the loop never runs,
// so the division is never reached.
void meadowStrip(QPainter &p, qreal y, Rng &rng, int flowers, qreal x0 = 0, qreal x1 = W)
{
    for (int i = 0; i < flowers; ++i) {
        // The plant lands between 15% and 85% of its slot. With 14 plants over 1024 the slots are
        // about 73 wide, so plant 0 falls between x 11 and 62 and cannot touch the slot's edge.
        const qreal x = x0 + (x1 - x0) * (i + rng.uniform(0.15, 0.85)) / flowers;
        const qreal yy = y + rng.uniform(-10, 14);
        // The middle one of each three is grass: with 14 plants that is i = 1, 4, 7, 10 and 13, so
        // 5 tufts and 9 flowers. A tuft is placed by its base and a flower by its centre, hence
        // the extra 14 downwards for the tuft.
        if (i % 3 == 1)
            grassTuft(p, QPointF(x, yy + 14), rng.uniform(22, 30), kGrassDeep);
        else
            flower(p, QPointF(x, yy), rng.uniform(10, 14), strong(int(rng.next() % 8)));
    }
}

// The cheerful sky-and-hills scene most screens start from.
void skyScene(QPainter &p, const QColor &top = kSkyTop, const QColor &low = kSkyLow)
{
    // Covers the whole canvas, so it has to come before anything else in a scene.
    sky(p, QRectF(0, 0, W, H), top, low);
}

// Painted back to front, with each layer covering the lower part of the one before: sky, rays,
// sun, clouds, far hills, middle hill, near meadow, title. Moving a call changes what hides what.
QImage mainMenu()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p);
    // Shares its centre with the sun below. The rays begin at radius 60, just outside the sun's
    // 56, so the two coordinates must be moved together.
    sunburst(p, QPointF(905, 105), 60, 700, 18, kWhite, 0.10);
    sun(p, QPointF(905, 105), 56);
    cloud(p, QPointF(115, 115), 190, 84, 0);
    cloud(p, QPointF(640, 252), 130, 56, 1, 4);
    cloud(p, QPointF(985, 300), 120, 54, 1, 4);

    // far hills with a few little trees
    hill(p, {{-20, 470}, {150, 405}, {360, 440}, {560, 395}, {780, 430}, {1044, 385}}, H, kGrassFar);
    // The pines stand at the far crest and are drawn before the middle hill, so that hill stays in
    // front of them.
    pineTree(p, QPointF(470, 420), 80, QColor(0x4c, 0xb8, 0x5a), 4);
    pineTree(p, QPointF(520, 412), 62, QColor(0x4c, 0xb8, 0x5a), 4);
    // the hill the mascot stands on (its feet at about y 530) and the one on the right
    hill(p, {{-20, 560}, {120, 538}, {240, 528}, {400, 530}, {560, 560}, {720, 540}, {880, 515}, {1044, 505}}, H,
         kGrass);
    // The base lies a little below the crest of the middle hill, which puts the trunk on the slope
    // and not on its edge.
    roundTree(p, QPointF(620, 572), 210, QColor(0x4c, 0xc2, 0x4a));
    butterfly(p, QPointF(505, 335), 40, kPink);
    butterfly(p, QPointF(690, 470), 30, kYellow);
    // near meadow
    hill(p, {{-20, 668}, {200, 650}, {512, 672}, {800, 648}, {1044, 660}}, H, kGrassDeep);
    // A fixed seed gives the same meadow on each run; another seed gives another arrangement.
    Rng rng(11);
    // Flower centres fall between y 695 and 719, below the near crest at about 650 to 670, so the
    // plants stay on the grass.
    meadowStrip(p, 705, rng, 14);

    // title
    rainbowTitle(p, QRectF(190, 22, 644, 118), QStringLiteral("My First Words"), 92, 6);
    const QRectF ribbon(352, 148, 320, 62);
    // Radius 31 is half the ribbon's height of 62, which turns the card into a pill. If the height
    // changes, the radius has to follow.
    card(p, ribbon, 31, kPink, 5);
    TextStyle th;
    th.face = Face::Thai;
    th.size = 40;
    th.fill = kWhite;
    th.outline = 3;
    th.outlineColor = shade(kPink, -0.55);
    // The text box is 16 narrower at each end to keep letters out of the round ends. Taking 2 off
    // the top and 4 off the bottom lifts the centre of the line by 1.
    text(p, ribbon.adjusted(16, 2, -16, -4), QStringLiteral("คำศัพท์แรกของหนู"), th);
    return img;
}

QImage gameMenu()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p, QColor(0x7a, 0xc8, 0xff), QColor(0xe0, 0xf6, 0xff));
    // With an inner radius of 0 the rays meet in a point in the open sky. The farthest corner is
    // about 660 away, so a length of 900 covers the whole picture.
    sunburst(p, QPointF(512, 420), 0, 900, 24, kWhite, 0.12);
    sun(p, QPointF(950, 80), 48);
    cloud(p, QPointF(140, 175), 160, 70, 1, 4);
    cloud(p, QPointF(930, 330), 130, 60, 0, 4);
    cloud(p, QPointF(700, 60), 150, 62, 2, 4);

    hill(p, {{-20, 600}, {180, 560}, {420, 590}, {640, 555}, {860, 585}, {1044, 550}}, H, kGrassFar);
    hill(p, {{-20, 680}, {240, 650}, {520, 690}, {800, 655}, {1044, 672}}, H, kGrass);
    // balloons in the free corner, bottom left
    balloon(p, QPointF(90, 600), 34, kRed);
    balloon(p, QPointF(170, 575), 38, kYellow);
    balloon(p, QPointF(250, 610), 32, kBlue);
    balloon(p, QPointF(340, 585), 36, kPurple);
    roundTree(p, QPointF(935, 640), 220, QColor(0x4c, 0xc2, 0x4a));
    Rng rng(23);
    meadowStrip(p, 720, rng, 13);
    star(p, QPointF(420, 30), 14, kYellow);
    return img;
}

QImage vocabMenu()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p, QColor(0x9a, 0xdc, 0xff), QColor(0xf0, 0xfb, 0xff));
    // The centre is below the bottom edge, so the rays fan upwards from behind the hills. The top
    // corners are about 1035 away, just within the 1100 reach.
    sunburst(p, QPointF(512, 900), 0, 1100, 28, kWhite, 0.18);
    cloud(p, QPointF(380, 55), 150, 60, 0, 4);
    cloud(p, QPointF(720, 45), 120, 52, 1, 4);
    sun(p, QPointF(960, 72), 44);
    hill(p, {{-20, 712}, {260, 690}, {512, 706}, {780, 688}, {1044, 702}}, H, kGrassFar, 4);
    hill(p, {{-20, 748}, {300, 735}, {700, 750}, {1044, 736}}, H, kGrass, 4);
    Rng rng(5);
    // Flowers are 118 apart from x 40 to 984 and shift by at most 10 either way, so neighbours
    // stay at least 98 apart.
    for (int i = 0; i < 9; ++i)
        flower(p, QPointF(40 + i * 118 + rng.uniform(-10, 10), 748 + rng.uniform(-2, 3)), 8, strong(i), 2.5);
    butterfly(p, QPointF(40, 620), 28, kYellow, 2.5);
    butterfly(p, QPointF(990, 560), 28, kPink, 2.5);
    return img;
}

// Draws in its own coordinates: the point is at the origin and the body runs along +x, so tipPos
// is where the crayon writes and angle (degrees, clockwise) is where its blunt end points. With
// tip (960, 30), angle 150 and len 120 the blunt end comes out near (856, 90), down and to the
// left.
void crayon(QPainter &p, QPointF tipPos, qreal angle, qreal len, const QColor &c)
{
    // The move and the turn must be undone at the end, or whatever the caller draws next would be
    // shifted and tilted too.
    p.save();
    p.translate(tipPos);
    p.rotate(angle);
    const qreal w = len * 0.2;
    QPainterPath tip;
    tip.moveTo(0, 0);
    tip.lineTo(len * 0.22, -w / 2);
    tip.lineTo(len * 0.22, w / 2);
    tip.closeSubpath();
    // The cone goes first. It ends at 0.22 of the length while the body starts at 0.20, so the
    // body covers the cone's base and no gap shows between them.
    outlined(p, tip, shade(c, -0.1), 3.5);
    outlined(p, roundRect(QRectF(len * 0.2, -w / 2, len * 0.8, w), w * 0.2),
             vgrad(-w / 2, w / 2, shade(c, 0.3), shade(c, -0.1)), 3.5);
    // The lambda is called on the spot, just to build a rectangle path inside the argument list.
    // The two bands cover 35% to 45% and 80% to 90% of the length.
    outlined(p, QPainterPath([&] { QPainterPath b; b.addRect(QRectF(len * 0.35, -w / 2, len * 0.1, w)); return b; }()),
             shade(c, -0.3), 2.5);
    outlined(p, QPainterPath([&] { QPainterPath b; b.addRect(QRectF(len * 0.8, -w / 2, len * 0.1, w)); return b; }()),
             shade(c, -0.3), 2.5);
    p.restore();
}

// Wall, bunting, floor, easel and swatch column are stacked in that order. The numbers for the
// canvas, the board and the column depend on each other, so moving one means moving its
// neighbours.
QImage paintingScreen()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    // warm wall with soft stripes
    p.fillRect(QRectF(0, 0, W, H), vgrad(0, 660, QColor(0xff, 0xf1, 0xc9), QColor(0xff, 0xe0, 0xa8)));
    // The missing pen and the stripe brush are set on the painter itself, so they are saved here
    // and put back after the loop.
    p.save();
    QColor stripe(0xff, 0xff, 0xff);
    stripe.setAlphaF(0.28);
    p.setPen(Qt::NoPen);
    p.setBrush(stripe);
    // Stripes 32 wide every 64 pixels give 16 of them, and they stop at y 660 where the floor
    // begins.
    for (int x = 0; x < W; x += 64)
        p.drawRect(QRectF(x, 0, 32, 660));
    p.restore();
    // bunting along the top
    QPainterPath line;
    line.moveTo(240, 16);
    // The middle point only pulls the curve and does not lie on it: halfway along, y is (16 + 2 *
    // 58 + 12) / 4 = 36. The string ends at x 1030, past the right edge.
    line.quadTo(600, 58, 1030, 12);
    p.save();
    p.setPen(inkPen(4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.restore();
    // Each flag hangs from two points 7% of the string apart, and the flags are spaced 1/11, about
    // 9%, so a gap of 2% remains. Flag 0 has t of about 0.045 and spans 0.010 to 0.080.
    for (int i = 0; i < 11; ++i) {
        const qreal t = (i + 0.5) / 11.0;
        // pointAtPercent accepts only 0 to 1. With 11 flags the limits are not reached; from 15
        // flags on, the first and last would go past the ends without them.
        const QPointF a = line.pointAtPercent(std::max(0.0, t - 0.035));
        const QPointF b = line.pointAtPercent(std::min(1.0, t + 0.035));
        const QPointF m = line.pointAtPercent(t) + QPointF(0, 44);
        QPainterPath flag;
        flag.moveTo(a);
        flag.lineTo(b);
        flag.lineTo(m);
        flag.closeSubpath();
        outlined(p, flag, strong(i), 3.5);
    }
    // floor
    p.fillRect(QRectF(0, 660, W, H - 660), vgrad(660, H, QColor(0xd9, 0x9a, 0x5e), QColor(0xb5, 0x74, 0x3e)));
    p.save();
    p.setPen(inkPen(4));
    p.drawLine(QPointF(0, 660), QPointF(W, 660));
    p.setPen(inkPen(2.5, shade(QColor(0xb5, 0x74, 0x3e), -0.25)));
    // Board seams start just under the floor line and lean 30 to the left on their way down, at x
    // 90, 260 and so on up to 940.
    for (int x = 90; x < W; x += 170)
        p.drawLine(QPointF(x, 662), QPointF(x - 30, H));
    p.restore();

    // easel legs and the board around the canvas (250,100)-(920,600)
    const QColor wood(0xc9, 0x86, 0x4b);
    // Draws one leg 26 thick between two points, shaded from light at the top to dark at the
    // bottom. It must be called before the board is drawn, because the board hides the upper ends.
    auto leg = [&](QPointF top, QPointF bottom) {
        const QPainterPath l = tube([&] { QPainterPath c; c.moveTo(top); c.lineTo(bottom); return c; }(), 26);
        outlined(p, l, vgrad(top.y(), bottom.y(), shade(wood, 0.15), shade(wood, -0.15)), 5);
    };
    leg(QPointF(585, 60), QPointF(585, 690));
    // This leg and the next mirror each other about x 585, the centre of the board: 420 + 750 and
    // 330 + 840 both make 1170.
    leg(QPointF(420, 560), QPointF(330, 735));
    leg(QPointF(750, 560), QPointF(840, 735));
    outlined(p, roundRect(QRectF(560, 30, 50, 50), 12), wood, 5);
    // The canvas grown by 16 on each side: 250 - 16 = 234, 100 - 16 = 84, 670 + 32 = 702 and 500 +
    // 32 = 532.
    const QRectF board(234, 84, 702, 532);
    dropShadow(p, roundRect(board, 18), QPointF(8, 10), 0.22);
    outlined(p, roundRect(board, 18), vgrad(board.top(), board.bottom(), shade(wood, 0.2), shade(wood, -0.1)), 6);
    outlined(p, roundRect(QRectF(230, 610, 710, 26), 10), shade(wood, -0.1), 5);   // the ledge
    p.fillRect(QRectF(250, 100, 670, 500), Qt::white);
    p.save();
    p.setPen(inkPen(4));
    p.setBrush(Qt::NoBrush);
    // The line is 4 wide and centred on a rectangle 2 outside the canvas, so it covers x 246 to
    // 250 on the left and takes nothing from the 670 x 500 white area.
    p.drawRect(QRectF(248, 98, 674, 504));
    p.restore();

    // the swatch column on the left, x 20..230
    const QRectF column(20, 118, 210, 632);
    card(p, column, 34, QColor(0xff, 0xff, 0xff), 6);
    outlined(p, roundRect(column.adjusted(12, 12, -12, -12), 26), QColor(0xf3, 0xf0, 0xff), 0);
    // crayons lying on the floor (round paint pots beside the swatches read
    // as buttons that do nothing)
    crayon(p, QPointF(960, 705), -12, 110, kGreen);
    crayon(p, QPointF(250, 700), 8, 120, kPurple);
    crayon(p, QPointF(640, 724), -4, 116, kOrange);
    return img;
}

// The dots are scattered over the whole picture and the panel is then laid on top, so they show
// only around it. The ribbon comes after the panel and its tails before the ribbon, which hides
// where they join.
QImage galleryPanel()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    p.fillRect(QRectF(0, 0, W, H), vgrad(0, H, QColor(0xc7, 0x9b, 0xff), QColor(0xff, 0xa8, 0xd4)));
    // confetti dots
    Rng rng(77);
    p.save();
    p.setPen(Qt::NoPen);
    // The dots are a quarter opaque, so where two overlap the white builds up to about 44%.
    for (int i = 0; i < 70; ++i) {
        QColor c = kWhite;
        c.setAlphaF(0.25);
        p.setBrush(c);
        const qreal r = rng.uniform(6, 16);
        p.drawEllipse(QPointF(rng.uniform(0, W), rng.uniform(0, H)), r, r);
    }
    p.restore();
    const QRectF panel(36, 128, 952, 612);
    card(p, panel, 44, QColor(0xff, 0xfd, 0xf5), 7);
    // title ribbon
    const QRectF ribbon(222, 14, 580, 104);
    QPainterPath tails;
    // Left tail with a notch cut into its end, at x 198 between two points at x 172. Its inner
    // edge reaches 30 under the ribbon, so no gap can show at the join.
    tails.moveTo(ribbon.left() + 30, ribbon.top() + 30);
    tails.lineTo(ribbon.left() - 50, ribbon.top() + 36);
    tails.lineTo(ribbon.left() - 24, ribbon.center().y() + 14);
    tails.lineTo(ribbon.left() - 50, ribbon.bottom() - 6);
    tails.lineTo(ribbon.left() + 30, ribbon.bottom() - 12);
    tails.closeSubpath();
    outlined(p, tails, shade(kOrange, -0.2), 6);
    QTransform mirror;
    // Flips x about the ribbon's centre. Qt applies the later call to the points first, so x is
    // negated and then moved: with the centre at 512, 172 becomes 1024 - 172 = 852. Swapping the
    // two calls would throw the tail off the picture.
    mirror.translate(ribbon.center().x() * 2, 0);
    mirror.scale(-1, 1);
    outlined(p, mirror.map(tails), shade(kOrange, -0.2), 6);
    card(p, ribbon, 30, kOrange, 7);
    TextStyle en;
    en.size = 54;
    en.outline = 4;
    en.outlineColor = shade(kOrange, -0.6);
    en.shadow = 3;
    text(p, QRectF(ribbon.left() + 20, ribbon.top() + 6, ribbon.width() - 40, 58), QStringLiteral("Choose a picture"), en);
    // Copied from the English style to keep the white fill and the rim colour; what follows
    // changes the face and scales size, rim and shadow down for the smaller second line.
    TextStyle th = en;
    th.face = Face::Thai;
    th.size = 30;
    th.outline = 3;
    th.shadow = 2;
    text(p, QRectF(ribbon.left() + 20, ribbon.top() + 62, ribbon.width() - 40, 38), QStringLiteral("เลือกภาพระบายสี"),
         th);
    // Nothing at the top left, where Back hangs.
    crayon(p, QPointF(960, 30), 150, 120, kGreen);
    star(p, QPointF(900, 100), 16, kYellow);
    return img;
}

QImage matchingBoard()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    p.fillRect(QRectF(0, 0, W, H), vgrad(0, H, QColor(0x5f, 0xd3, 0xc5), QColor(0x3b, 0x9c, 0xe0)));
    p.save();
    p.setPen(Qt::NoPen);
    // Odd rows start half a step further right, so the dots form a staggered pattern: row y = 48
    // begins at x 24, row y = 96 at 0. Both loops run on to the far edges, so no bare strip is
    // left there.
    for (int y = 0; y < H + 48; y += 48)
        for (int x = ((y / 48) % 2) * 24; x < W + 48; x += 48) {
            QColor c = kWhite;
            c.setAlphaF(0.12);
            p.setBrush(c);
            p.drawEllipse(QPointF(x, y), 7, 7);
        }
    p.restore();
    // soft frame
    QPainterPath frame;
    frame.addRect(QRectF(0, 0, W, H));
    frame.addRoundedRect(QRectF(16, 16, W - 32, H - 32), 40, 40);
    // Points inside both rectangles count twice and stay unfilled, which leaves a border 16 wide
    // with rounded inner corners. The dots under the border are covered, those inside remain.
    frame.setFillRule(Qt::OddEvenFill);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x7f, 0xc4));
    p.drawPath(frame);
    p.restore();
    p.save();
    p.setPen(inkPen(6));
    p.setBrush(Qt::NoBrush);
    // Same rectangle and radius as the hole above, so the line sits right on the edge of the
    // border. Change them together.
    p.drawRoundedRect(QRectF(16, 16, W - 32, H - 32), 40, 40);
    p.restore();
    // No star at the top left: Back and Home hang there.
    star(p, QPointF(W - 40, 40), 22, kPink, 4);
    star(p, QPointF(40, H - 40), 22, kOrange, 4);
    star(p, QPointF(W - 40, H - 40), 22, QColor(0xa8, 0xf0, 0x6a), 4);
    return img;
}

// Here r is the outer edge of the wood; the shadow falls outside it and the cream area starts 14
// inside. For a 324 picture at (80, 128) the caller passes (58, 106) and 368, a margin of 22: 14
// of wood, then 8 of cream.
void pinBoard(QPainter &p, const QRectF &r)
{
    const QColor wood(0xd9, 0x94, 0x55);
    dropShadow(p, roundRect(r, 26), QPointF(6, 8), 0.2);
    outlined(p, roundRect(r, 26), vgrad(r.top(), r.bottom(), shade(wood, 0.2), shade(wood, -0.1)), 6);
    outlined(p, roundRect(r.adjusted(14, 14, -14, -14), 16), QColor(0xf5, 0xe3, 0xc0), 4);
}

QImage fillWordMeadow()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p);
    sunburst(p, QPointF(940, 80), 50, 600, 16, kWhite, 0.12);
    sun(p, QPointF(940, 80), 48);
    cloud(p, QPointF(640, 90), 170, 74, 0);
    // Clear of the owl's board (drawn by the page), the title, Play, and of
    // the score page's card, which shows over this same background.
    cloud(p, QPointF(150, 508), 110, 48, 1, 4);
    hill(p, {{-20, 600}, {220, 560}, {500, 585}, {760, 545}, {1044, 575}}, H, kGrassFar);
    hill(p, {{-20, 690}, {300, 665}, {620, 692}, {1044, 662}}, H, kGrass);
    Rng rng(31);
    meadowStrip(p, 730, rng, 12);
    return img;
}

QImage fillWordBeach()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p, QColor(0x5a, 0xc8, 0xfa), QColor(0xe2, 0xf8, 0xff));
    // Sun and cloud keep to the strip of sky above the letter keys.
    sun(p, QPointF(988, 44), 30);
    cloud(p, QPointF(660, 58), 150, 56, 1);
    // sea and sand
    waves(p, 470, W, 10, 120, QColor(0x3c, 0xb4, 0xe6), H);
    waves(p, 520, W, 9, 150, QColor(0x2a, 0x96, 0xd6), H);
    hill(p, {{-20, 600}, {260, 585}, {560, 605}, {820, 580}, {1044, 596}}, H, QColor(0xff, 0xdc, 0x8f));
    // shells and a starfish on the sand
    Rng rng(8);
    // Odd turns give starfish and even ones shells, so 2 and 3. Steps of 90 with a shift of up to
    // 20 keep centres at least 50 apart, and y 650 to 720 stays below the sand's crest.
    for (int i = 0; i < 5; ++i) {
        const QPointF c(520 + i * 90 + rng.uniform(-20, 20), 680 + rng.uniform(-30, 40));
        if (i % 2)
            star(p, c, 18, QColor(0xff, 0x8c, 0x6b), 3.5);
        else
            outlined(p, ellipse(c, 16, 12), QColor(0xff, 0xc1, 0xd9), 3.5);
    }
    // A palm tree on the sand at the bottom right, clear of the picture, the
    // tray, the tiles and the keys.
    QPainterPath trunk;
    // The foot starts at y 770, just below the picture, so the trunk's lower end is not seen. The
    // other end, (935, 600), is the point the leaves grow from; keep it equal to base in the loop.
    trunk.moveTo(950, 770);
    trunk.cubicTo(945, 700, 965, 650, 935, 600);
    outlined(p, tube(trunk, 26), vgrad(600, 770, QColor(0xc4, 0x86, 0x4c), QColor(0x9a, 0x62, 0x33)), 5);
    for (int i = 0; i < 5; ++i) {
        // Five leaves at -170, -130, -90, -50 and -10 degrees. As y grows downwards, negative
        // angles point up, so they fan out over the top of the trunk.
        const qreal a = qDegreesToRadians(-170.0 + i * 40);
        const QPointF base(935, 600);
        QPainterPath leaf;
        // The added 0.45 lowers each tip by 36 so the leaves droop. The middle one ends at y 556,
        // still above the base at 600, while the first ends near (856, 622), below it.
        const QPointF tip = base + QPointF(std::cos(a), std::sin(a) + 0.45) * 80;
        leaf.moveTo(base);
        // Out to the tip on one curve and back on another: the control points lie at different
        // angles and distances, 60 and 38, and the space between the curves is the width of the
        // leaf.
        leaf.quadTo(base + QPointF(std::cos(a - 0.4), std::sin(a - 0.4)) * 60, tip);
        leaf.quadTo(base + QPointF(std::cos(a + 0.25), std::sin(a + 0.25)) * 38, base);
        outlined(p, leaf, QColor(0x4c, 0xc2, 0x4a), 4);
    }
    // The coconuts follow the leaves so that they hang in front of them, next to the point where
    // the leaves meet.
    outlined(p, circle(QPointF(928, 608), 10), QColor(0x8a, 0x5a, 0x2e), 3);
    outlined(p, circle(QPointF(944, 612), 10), QColor(0x8a, 0x5a, 0x2e), 3);
    // the picture goes at (80, 128), 324 x 324 (the page hangs it 48 lower)
    pinBoard(p, QRectF(58, 106, 368, 368));
    return img;
}

QImage quizScene()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p, QColor(0xff, 0xc3, 0x7a), QColor(0xff, 0xf1, 0xd6));
    sunburst(p, QPointF(512, 300), 0, 1000, 24, kWhite, 0.2);
    cloud(p, QPointF(120, 140), 170, 72, 0);
    cloud(p, QPointF(910, 170), 150, 64, 1);
    hill(p, {{-20, 640}, {220, 600}, {512, 625}, {800, 595}, {1044, 630}}, H, kGrassFar);
    hill(p, {{-20, 710}, {300, 690}, {700, 712}, {1044, 688}}, H, kGrass);
    Rng rng(41);
    meadowStrip(p, 740, rng, 12);
    balloon(p, QPointF(70, 440), 32, kBlue);
    balloon(p, QPointF(960, 430), 32, kPink);
    return img;
}

// Builds a square of side s around c with knobs on the right and top, a socket on the left and a
// plain bottom. The knobs stick out by 0.28 of s, about 20 for s = 70, so leave that much room
// beyond the square.
void puzzleShape(QPainter &p, QPointF c, qreal s, qreal angle, const QColor &col)
{
    QPainterPath piece;
    piece.addRoundedRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s), s * 0.08, s * 0.08);
    // The knob's centre is 0.1 of s outside the edge but its radius is 0.18, so it overlaps the
    // square and the two can merge.
    piece.addEllipse(QPointF(c.x() + s / 2 + s * 0.1, c.y()), s * 0.18, s * 0.18);
    piece.addEllipse(QPointF(c.x(), c.y() - s / 2 - s * 0.1), s * 0.18, s * 0.18);
    QPainterPath hole;
    hole.addEllipse(QPointF(c.x() - s / 2 + s * 0.08, c.y()), s * 0.18, s * 0.18);
    // The parts are merged first, or the outline would also run along the edges where knobs and
    // square overlap. The socket is cut afterwards; its circle crosses the left edge, so it opens
    // outwards.
    QPainterPath shape = unite(piece).subtracted(hole);
    // Turning about c keeps the square centred there. The shading below is set from c after the
    // turn, so the light comes from the upper left at any angle.
    shape = rotated(shape, c, angle);
    outlined(p, shape, rgrad(c - QPointF(s * 0.2, s * 0.2), s, shade(col, 0.35), col), 5);
}

QImage jigsawMain()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    skyScene(p, QColor(0x6e, 0xc6, 0xff), QColor(0xe4, 0xf7, 0xff));
    sunburst(p, QPointF(512, 380), 0, 900, 22, kWhite, 0.14);
    cloud(p, QPointF(160, 130), 170, 70, 0);
    cloud(p, QPointF(880, 110), 160, 66, 1);
    hill(p, {{-20, 650}, {240, 620}, {520, 645}, {800, 612}, {1044, 640}}, H, kGrassFar);
    hill(p, {{-20, 720}, {320, 700}, {680, 722}, {1044, 700}}, H, kGrass);
    // Pieces stay near the left and right edges and leave the middle of the screen free.
    puzzleShape(p, QPointF(70, 420), 70, -15, kOrange);
    puzzleShape(p, QPointF(960, 380), 64, 20, kPurple);
    puzzleShape(p, QPointF(90, 600), 56, 10, kBlue);
    puzzleShape(p, QPointF(950, 560), 52, -25, kPink);
    return img;
}

QImage jigsawTable()
{
    QImage img = newImage(W, H, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    // wooden table top
    const QColor wood(0xe0, 0xa4, 0x68);
    p.fillRect(QRectF(0, 0, W, H), vgrad(0, H, shade(wood, 0.12), shade(wood, -0.08)));
    p.save();
    // Planks are 96 high, so eight fill the 768; the ninth pass only adds the seam on the bottom
    // edge, as its grain falls outside the picture.
    for (int i = 0; i < 9; ++i) {
        const qreal y = i * 96;
        p.setPen(inkPen(3, shade(wood, -0.22)));
        p.drawLine(QPointF(0, y), QPointF(W, y));
        QColor grain = shade(wood, -0.12);
        grain.setAlphaF(0.5);
        p.setPen(QPen(grain, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < 3; ++k) {
            QPainterPath g;
            const qreal yy = y + 22 + k * 24;
            g.moveTo(0, yy);
            // Each piece of grain is 200 wide and bends the other way from the last. The control
            // point is 6 off the line, so the curve itself moves 3. Adding i and k flips the
            // pattern between neighbouring lines, and the last piece runs past the right edge.
            for (int x = 0; x < W; x += 200)
                g.quadTo(x + 100, yy + ((x / 200 + i + k) % 2 ? 6 : -6), x + 200, yy);
            p.drawPath(g);
        }
    }
    p.restore();

    // guide picture frame: the picture sits at (70,140), 300 x 225
    const QRectF guide(70, 140, 300, 225);
    // Grows the picture's rectangle by 10 on each side for a white border; the shadow and the
    // frame must use the same shape.
    dropShadow(p, roundRect(guide.adjusted(-10, -10, 10, 10), 12), QPointF(5, 7), 0.25);
    outlined(p, roundRect(guide.adjusted(-10, -10, 10, 10), 12), kWhite, 5);
    p.fillRect(guide, QColor(0xee, 0xee, 0xf4));
    // tape on the corners
    QColor tape(0xff, 0xf1, 0x9c);
    tape.setAlphaF(0.85);
    // Each strip turns about its own centre: 40 + 35 = 75 and 122 + 13 = 135. The two strips
    // mirror each other about the frame's centre at x 220.
    outlined(p, rotated(roundRect(QRectF(40, 122, 70, 26), 4), QPointF(75, 135), -30), tape, 3);
    outlined(p, rotated(roundRect(QRectF(330, 122, 70, 26), 4), QPointF(365, 135), 30), tape, 3);

    // tray for the loose pieces: they lie at x 27.5..387.7, y 385.4..660.6
    // (tray size, centred on their slots), and its rim stays outside them
    const QRectF tray(12, 378, 379, 290);
    dropShadow(p, roundRect(tray, 20), QPointF(5, 7), 0.25);
    outlined(p, roundRect(tray, 20), vgrad(tray.top(), tray.bottom(), QColor(0xd5, 0xef, 0xfc), QColor(0xb8, 0xe2, 0xfa)), 5);

    // board: 3 x 3 cells of about 201 x 151, x 399..1002, y 174..627; its
    // frame has no rim on the left, where the tray's pieces come within 11
    const QRectF board(399, 174, 603, 453);
    // Reaches 16 past the board at the top, right and bottom but 2 on the left. That puts its left
    // edge at 397, still clear of the tray, which ends at 391.
    const QRectF frame(board.left() - 2, board.top() - 16, board.width() + 18, board.height() + 32);
    dropShadow(p, roundRect(frame, 22), QPointF(6, 8), 0.25);
    outlined(p, roundRect(frame, 22), vgrad(frame.top(), frame.bottom(), QColor(0x9b, 0x6b, 0xf0), QColor(0x74, 0x48, 0xcc)), 6);
    p.fillRect(board, QColor(0xf6, 0xf1, 0xff));
    p.save();
    p.setPen(QPen(QColor(0xb9, 0xa6, 0xe8), 3, Qt::DashLine, Qt::RoundCap));
    // Only the inner lines are dashed, at x 600 and 801 and y 325 and 476. The solid rim is drawn
    // after them and covers their ends.
    for (int i = 1; i < 3; ++i) {
        const qreal x = board.left() + board.width() * i / 3.0;
        const qreal y = board.top() + board.height() * i / 3.0;
        p.drawLine(QPointF(x, board.top()), QPointF(x, board.bottom()));
        p.drawLine(QPointF(board.left(), y), QPointF(board.right(), y));
    }
    p.setPen(inkPen(4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(board);
    p.restore();
    // a faint piece in each cell shows where pieces go
    for (int k = 0; k < 9; ++k) {
        // k counts along the rows: k % 3 is the column and k / 3, a whole-number division, the
        // row. For k = 5 that is column 2, row 1, so the cell starts at (801, 325) and its centre
        // is (901.5, 400.5).
        const QRectF cell(board.left() + board.width() * (k % 3) / 3.0, board.top() + board.height() * (k / 3) / 3.0,
                          board.width() / 3.0, board.height() / 3.0);
        puzzleShape(p, cell.center(), 46, 0, QColor(0xe8, 0xdf, 0xfb));
    }
    return img;
}

} // namespace

// Only queues the work: a scene is painted when its job runs. Each scene function makes its own
// image, painter and, where needed, Rng, so the jobs do not depend on each other's order. The main
// menu and the gallery draw text, which art.h has worker threads pass to the main thread, so that
// thread must be serving calls while they run.
void addBackgroundJobs(Jobs &jobs)
{
    jobs.push_back([](Output &o) { o.image(mainMenu(), "MainMenu/bg_MainMenu.jpg"); });
    jobs.push_back([](Output &o) { o.image(gameMenu(), "Game_Menu/bg_GameMenu.jpg"); });
    jobs.push_back([](Output &o) { o.image(vocabMenu(), "Vocab_Menu/PIC_BG_VOCAB/bg_MainVocab1.jpg"); });
    jobs.push_back([](Output &o) { o.image(paintingScreen(), "Painting_Menu/Painting/BG/Painting1.png"); });
    jobs.push_back([](Output &o) { o.image(galleryPanel(), "Painting_Menu/Painting/BG/drawbg.jpg"); });
    jobs.push_back([](Output &o) { o.image(matchingBoard(), "Matching_Game/bgMatching2.jpg"); });
    jobs.push_back([](Output &o) { o.image(fillWordMeadow(), "FillWord_Game/FillWordBG/fillWord_bg_F1.jpg"); });
    jobs.push_back([](Output &o) { o.image(fillWordBeach(), "FillWord_Game/FillWordBG/fillWord_bg_F2.jpg"); });
    jobs.push_back([](Output &o) { o.image(quizScene(), "Quiz_Game/QuizBG/bgQuiz_Main.jpg"); });
    jobs.push_back([](Output &o) { o.image(jigsawMain(), "Jigsaw_Game/bgJigsawMain.jpg"); });
    jobs.push_back([](Output &o) { o.image(jigsawTable(), "Jigsaw_Game/bgJigsawTable.jpg"); });
}
