/*
 * Draws the start screen and a few small panels entirely in code, with no picture files of its own
 * for the shapes. Helpers for clouds, globe, pins, labels and button faces come first, and the
 * classes below combine them. Background and the two panels paint themselves when asked, from
 * their current size, whereas LoginButton and SourceIcon are clips that rebuild their children
 * through a frame function whenever a frame's art is made. Choosing a frame is therefore all a
 * caller does to change their look.
 */
#include "StartArt.h"

#include "MapArt.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace peermap {

namespace {

const QColor kInk(0x2b, 0x24, 0x4a);
const QColor kSkyTop(0x4f, 0xc0, 0xf5);
const QColor kSkyLow(0xdf, 0xf6, 0xff);
const QColor kBlue(0x2f, 0x8f, 0xff);
const QColor kGreen(0x3c, 0xc0, 0x4a);
const QColor kOrange(0xff, 0x8a, 0x1f);

// Four overlapping ellipses placed around (x, y), with offsets and radii all multiplied by s. The
// cloud reaches from x - 74s to x + 82s and from y - 48s to y + 32s, so at scale 0.6 it is about
// 94 wide and 48 high.
void cloud(QPainter& p, double x, double y, double s) {
    QPainterPath c;
    c.addEllipse(QPointF(x, y), 46 * s, 30 * s);
    c.addEllipse(QPointF(x + 44 * s, y + 6 * s), 38 * s, 26 * s);
    c.addEllipse(QPointF(x - 42 * s, y + 8 * s), 32 * s, 22 * s);
    c.addEllipse(QPointF(x + 6 * s, y - 22 * s), 30 * s, 26 * s);
    c.setFillRule(Qt::WindingFill);  // the puffs overlap: one shape, no holes
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xfb, 0xff));
    p.drawPath(c.simplified());
}

// A globe of dotted meridians and parallels, the map's promise.
void dottedGlobe(QPainter& p, QPointF c, double r) {
    p.setBrush(QColor(255, 255, 255, 40));
    p.setPen(QPen(QColor(255, 255, 255, 110), 3));
    p.drawEllipse(c, r, r);
    QPen dots(QColor(255, 255, 255, 120), 3, Qt::DotLine, Qt::RoundCap);
    p.setPen(dots);
    p.setBrush(Qt::NoBrush);
    // Meridians 22.5 degrees apart, seen from the side: each keeps the full height and its
    // half-width is r times the sine of its angle, about 0.38r, 0.71r and 0.92r.
    for (int i = 1; i < 4; ++i) p.drawEllipse(c, r * std::sin(i * M_PI / 8), r);
    for (int i = -2; i <= 2; ++i) {
        const double y = c.y() + r * i / 3.0;
        // Half the chord of the circle at this height, by Pythagoras, so the parallels end exactly
        // on the rim: at i = 2 the line lies 2r/3 from the centre and half is about 0.75r. The max
        // keeps the root's argument from going negative, which would matter if the loop ran past
        // 3.
        const double half = std::sqrt(std::max(0.0, r * r - (y - c.y()) * (y - c.y())));
        p.drawLine(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
    }
}

// The tip is the anchor and the shape rises 24 * s above it, so callers give the spot that is
// pointed at.
void pin(QPainter& p, QPointF tip, double s, const QColor& fill) {
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(tip + QPointF(-4 * s, -6 * s), tip + QPointF(-9 * s, -10 * s), tip + QPointF(-9 * s, -15 * s));
    // The box is centred 15 * s above the tip with a radius of 9 * s. The arc starts at 180
    // degrees, the left side, where the first curve ended, and the negative sweep takes it
    // clockwise over the top to the right side, where the last curve begins. A positive sweep
    // would cut through the bottom of the head instead.
    path.arcTo(QRectF(tip.x() - 9 * s, tip.y() - 24 * s, 18 * s, 18 * s), 180, -180);
    path.cubicTo(tip + QPointF(9 * s, -10 * s), tip + QPointF(4 * s, -6 * s), tip);
    p.setPen(QPen(kInk, 2 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(tip.x(), tip.y() - 15 * s), 3.5 * s, 3.5 * s);
}

std::shared_ptr<plat::TextField> label(const QString& name, double size, const QColor& color, double w, double h,
                                       bool bold = true) {
    return plat::makeTextField(plat::textFormat(size, color, bold, Qt::AlignHCenter | Qt::AlignVCenter), w, h, {}, name);
}

// The face of a button: a raised pill with a symbol and a word.
std::shared_ptr<plat::Drawing> pillFace(const QColor& colour) {
    auto d = std::make_shared<plat::Drawing>();
    // The face is drawn around the origin, so a button's position is its centre and not its top
    // left corner.
    const double w = LoginButton::kWidth, h = LoginButton::kHeight;
    plat::drawRaised(*d, plat::roundedRectPath(QRectF(-w / 2, -h / 2, w, h), h), colour, 4, kInk,
                     colour.darker(150), QPointF(0, 6));
    plat::drawGloss(*d, QRectF(-w / 2 + 18, -h / 2 + 7, w - 36, h / 3), h / 3, 0.28);
    return d;
}

}  // namespace

// ---- Background -------------------------------------------------------------

Background::Background() {
    setName(QStringLiteral("background_mc"));
    setKeptPerSize(true);
    setTakesPointer(true);
    auto world = std::make_shared<WorldImage>();
    world->fit(backdropWidth(), backdropHeight());
    addChild(world);
}

void Background::resized() {
    // The image is found by name rather than through a kept pointer, and nothing happens if it is
    // no longer a child.
    if (auto world = plat::as<WorldImage>(childByName(QStringLiteral("worldImage_mc"))))
        world->fit(backdropWidth(), backdropHeight());
}

// Painted from back to front: sky, globe, clouds, hills, pins. The sky's items are placed by
// fractions of the size, while hills and pins keep fixed heights above the bottom edge and so stay
// together when the stage changes height.
void Background::paintBackdrop(QPainter& q) const {
    const double w = backdropWidth(), h = backdropHeight();
    q.setRenderHint(QPainter::Antialiasing);
    q.fillRect(QRectF(0, 0, w, h), plat::verticalGradient(0, h, kSkyTop, kSkyLow));
    // The globe may run over the edge: at 800 by 600 its centre is (96, 120) and its radius 108,
    // so 12 units are cut off at the left.
    dottedGlobe(q, QPointF(w * 0.12, h * 0.2), std::min(w, h) * 0.18);
    cloud(q, w * 0.18, h * 0.68, 1.1);
    cloud(q, w * 0.78, h * 0.16, 0.9);
    cloud(q, w * 0.5, h * 0.08, 0.6);
    // Soft hills along the bottom.
    QPainterPath hills;
    hills.moveTo(0, h);
    hills.lineTo(0, h - 70);
    // The control points on both sides of the joint at 0.55w mirror each other, 0.2w and 40 units
    // away, so the two curves meet without a kink. Moving one means moving the other.
    hills.cubicTo(w * 0.2, h - 130, w * 0.35, h - 40, w * 0.55, h - 80);
    hills.cubicTo(w * 0.75, h - 120, w * 0.9, h - 50, w, h - 90);
    hills.lineTo(w, h);
    hills.closeSubpath();
    q.setPen(Qt::NoPen);
    q.setBrush(QColor(0x8d, 0xd8, 0x6a));
    q.drawPath(hills);
    q.setBrush(QColor(0x6c, 0xc2, 0x4e));
    // The same outline 36 lower in a darker green leaves a light band of that height as the crest;
    // what falls below the bottom edge does not show.
    q.drawPath(hills.translated(0, 36));
    pin(q, QPointF(w * 0.3, h - 78), 1.6, kOrange);
    pin(q, QPointF(w * 0.66, h - 70), 1.3, QColor(0xff, 0x5c, 0xa8));
    pin(q, QPointF(w * 0.9, h - 60), 1.1, kBlue);
}

// ---- ConnectionPanel --------------------------------------------------------

ConnectionPanel::ConnectionPanel() {
    setName(QStringLiteral("connectionInfo_mc"));
    auto title = label(QStringLiteral("title"), 30, kInk, kWidth, 44);
    title->setText(QStringLiteral("Peer Map"));
    title->setPos(0, 26);
    title->setMouseEnabled(false);
    addChild(title);

    auto user = label(QStringLiteral("txtUsername"), 22, QColor(0x3a, 0x4a, 0x6b), kWidth - 40, 40);
    user->setText(QStringLiteral("Finding where you are..."));
    user->setPos(20, 92);
    addChild(user);

    auto button = std::make_shared<LoginButton>();
    // Half the panel's width centres the button, since its art spreads equally to both sides of
    // its origin.
    button->setPos(kWidth / 2, 190);
    addChild(button);

    auto place = label(QStringLiteral("location_statusText"), 18, QColor(0x4a, 0x5a, 0x78), kWidth - 80, 34, false);
    // The text starts at 56 to leave room for the pin painted with its tip at (44, 292): the head
    // reaches 9 to the right, and 54 with half the outline.
    place->setPos(56, 262);
    addChild(place);
}

// The whole rectangle counts as a hit, including the bits outside the rounded corners.
bool ConnectionPanel::hitContent(QPointF local) const { return localBounds().contains(local); }

void ConnectionPanel::paintContent(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    plat::paintRaisedPanel(p, localBounds(), 28, Qt::white, QPen(kInk, 4), QColor(0x2b, 0x24, 0x4a, 50), QPointF(0, 8));
    // A coloured band under the title.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xcc, 0x1f));
    // The band fills y 72 to 80, between the title's box, which ends at 70, and the user line,
    // which starts at 92.
    p.drawRoundedRect(QRectF(kWidth / 2 - 60, 72, 120, 8), 4, 4);
    // The place line's pin.
    pin(p, QPointF(44, 292), 1.0, kOrange);
    p.restore();
}

// ---- LoginButton ------------------------------------------------------------

LoginButton::LoginButton() : plat::Clip(2) {
    setName(QStringLiteral("loginButton"));
    setMouseChildren(false);
    setFrameArt([](plat::Clip& c, int frame) {
        // The old face must go first, or the new one would be laid over it. Frame 1 offers the
        // sign-in, frame 2 the way to the map.
        c.removeChildren();
        const bool signIn = frame == 1;
        c.addChild(pillFace(signIn ? kBlue : kGreen));
        auto word = label(QStringLiteral("face"), 22, Qt::white, kWidth - 78, kHeight);
        word->setText(signIn ? QStringLiteral("Sign in with Twitter") : QStringLiteral("Go to the map"));
        // The word's box starts 62 from the left edge and ends 16 before the right one, clear of
        // the symbol centred at 42: the bird reaches from 25 to 60.
        word->setPos(-kWidth / 2 + 62, -kHeight / 2 - 1);
        c.addChild(word);
        auto sym = std::make_shared<plat::Drawing>();
        sym->lineStyle(4, Qt::white);
        if (signIn) {
            // A little bird facing right: body, head and tail in white, a
            // yellow beak, the wing and the eye in the button's own colours.
            sym->noLine();
            // The outline is off for the filled parts. drawEllipse takes a box by its corner and
            // size, drawCircle a centre and radius.
            sym->beginFill(Qt::white);
            sym->drawEllipse(-11, -4, 20, 13);
            sym->drawCircle(7, -6, 6);
            QPainterPath tail;
            tail.moveTo(-8, 1);
            tail.lineTo(-17, -7);
            tail.lineTo(-14, 5);
            tail.closeSubpath();
            sym->drawPath(tail);
            sym->endFill();
            sym->beginFill(QColor(0xff, 0xcc, 0x1f));
            QPainterPath beak;
            beak.moveTo(12, -9);
            beak.lineTo(18, -6);
            beak.lineTo(12, -4);
            beak.closeSubpath();
            sym->drawPath(beak);
            sym->endFill();
            sym->beginFill(kInk);
            sym->drawCircle(8.5, -7.5, 1.6);
            sym->endFill();
            // The fill has ended, so the wing is a bare stroke in the button's blue and looks cut
            // out of the white body.
            sym->lineStyle(2.5, kBlue);
            QPainterPath wing;
            wing.moveTo(-6, 0);
            wing.quadTo(0, 7, 5, 0);
            sym->drawPath(wing);
        } else {
            sym->moveTo(-10, 0);
            sym->lineTo(10, 0);
            sym->moveTo(3, -8);
            sym->lineTo(11, 0);
            sym->lineTo(3, 8);
        }
        sym->setPos(-kWidth / 2 + 42, -1);
        c.addChild(sym);
    });
    // The art function has to be set before this, as it is what fills the first frame.
    gotoAndStop(1);
}

// ---- SourceIcon -------------------------------------------------------------

SourceIcon::SourceIcon() : plat::Clip(3) {
    setName(QStringLiteral("locationSourceIcon"));
    setFrameArt([](plat::Clip& c, int frame) {
        c.removeChildren();
        auto d = std::make_shared<plat::Drawing>();
        // Green and blue go with frames 2 and 3; the remaining frame is grey, for a source not yet
        // shown.
        const QColor fill = frame == 2 ? kGreen : frame == 3 ? kBlue : QColor(0xb8, 0xc2, 0xd0);
        d->lineStyle(3, kInk);
        d->beginFill(fill);
        d->drawCircle(15, 15, 14);
        d->endFill();
        d->lineStyle(2.5, Qt::white);
        if (frame == 2) {
            // Cross-hairs: a fix from the sensor.
            d->drawCircle(15, 15, 6);
            d->moveTo(15, 3);
            d->lineTo(15, 9);
            d->moveTo(15, 21);
            d->lineTo(15, 27);
            d->moveTo(3, 15);
            d->lineTo(9, 15);
            d->moveTo(21, 15);
            d->lineTo(27, 15);
        } else if (frame == 3) {
            // A globe: found through the network.
            d->drawEllipse(9, 3, 12, 24);
            d->moveTo(3, 15);
            d->lineTo(27, 15);
            d->moveTo(15, 2);
            d->lineTo(15, 28);
        } else {
            d->beginFill(Qt::white);
            // The white line style still applies, so the dot comes out at a radius of 3 + 1.25.
            d->drawCircle(15, 15, 3);
            d->endFill();
        }
        c.addChild(d);
    });
    gotoAndStop(1);
}

// ---- DebugPanel -------------------------------------------------------------

DebugPanel::DebugPanel() {
    setName(QStringLiteral("debugPanel"));
    // Pointer input is off for the panel and its text, so it does not take taps meant for what it
    // covers.
    setMouseChildren(false);
    setMouseEnabled(false);
    out = std::make_shared<plat::TextField>();
    out->setName(QStringLiteral("out"));
    plat::TextFormat f;
    f.size = 11;
    f.color = QColor(0xf0, 0xf4, 0xff);
    out->setFormat(f);
    out->setWordWrap(true);
    out->setBox(176, 60);
    out->setPos(8, 5);
    addChild(out);
}

void DebugPanel::paintContent(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Alpha 150 of 255 lets the screen behind show through at about two fifths.
    plat::paintRaisedPanel(p, localBounds(), 10, QColor(0x2b, 0x24, 0x4a, 150));
    p.restore();
}

}  // namespace peermap
