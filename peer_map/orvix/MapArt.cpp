#include "MapArt.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace peermap {

namespace {

const QColor kInk(0x2b, 0x24, 0x4a);
// A deeper green than the start screen's button: the call is another kind
// of button, and the two never read as one.
const QColor kGreen(0x1f, 0xb3, 0x5e);
const QColor kOrange(0xff, 0x8a, 0x1f);
const QColor kRed(0xe8, 0x3a, 0x3a);

// The panel with its tail: one outline, so that fill and stroke agree.
QPainterPath panelPath() {
    using namespace card;
    QPainterPath box;
    box.addRoundedRect(QRectF(kLeft, kTop, kWidth, kHeight), 18, 18);
    QPainterPath tail;
    tail.moveTo(-14, kBottom - 2);
    tail.lineTo(0, 0);
    tail.lineTo(14, kBottom - 2);
    tail.closeSubpath();
    return box.united(tail);
}

// A handset, drawn around (0, 0) in a box of about 20 by 20.
void handset(plat::Drawing& d, bool hangUp) {
    QPainterPath h;
    if (hangUp) {
        // Lying down: the receiver put back.
        h.moveTo(-11, 3);
        h.cubicTo(-11, -6, 11, -6, 11, 3);
        h.lineTo(7, 5);
        h.lineTo(5, 0);
        h.cubicTo(2, -1, -2, -1, -5, 0);
        h.lineTo(-7, 5);
        h.closeSubpath();
    } else {
        h.moveTo(-8, -10);
        h.lineTo(-3, -10);
        h.lineTo(-1, -4);
        h.lineTo(-4, -1);
        h.cubicTo(-2, 3, 1, 6, 5, 8);
        h.lineTo(7, 5);
        h.lineTo(11, 7);
        h.lineTo(10, 11);
        h.cubicTo(2, 12, -10, 1, -9, -9);
        h.closeSubpath();
    }
    d.noLine();
    d.beginFill(Qt::white);
    d.drawPath(h);
    d.endFill();
}

}  // namespace

// ---- CardShape ----------------------------------------------------------------

CardShape::CardShape(Kind kind) {
    setName(kind == Fill ? QStringLiteral("item_fill") : QStringLiteral("item_stroke"));
    const QPainterPath panel = panelPath();
    if (kind == Fill) {
        noLine();
        beginFill(Qt::white);
        drawPath(panel);
        endFill();
    } else {
        // A ring: the panel less a slightly smaller panel, so that the
        // outline is a shape of its own that a tint colours alone.
        QPainterPathStroker s;
        s.setWidth(5);
        s.setJoinStyle(Qt::RoundJoin);
        noLine();
        beginFill(Qt::white);
        drawPath(s.createStroke(panel));
        endFill();
    }
    setMouseChildren(false);
}

// ---- DeviceTypeIcon -----------------------------------------------------------

DeviceTypeIcon::DeviceTypeIcon() : plat::Clip(2) {
    setName(QStringLiteral("deviceIcon"));
    setMouseEnabled(false);
    setFrameArt([](plat::Clip& c, int frame) {
        c.removeChildren();
        auto d = std::make_shared<plat::Drawing>();
        d->lineStyle(2, Qt::white);
        if (frame == 1) {
            // A phone standing upright.
            d->beginFill(Qt::white, 0.18);
            d->drawRoundRect(4, 0, 12, 20, 4);
            d->endFill();
            d->moveTo(8, 16);
            d->lineTo(12, 16);
        } else {
            // A screen on a foot.
            d->beginFill(Qt::white, 0.18);
            d->drawRoundRect(0, 1, 20, 13, 3);
            d->endFill();
            d->moveTo(10, 14);
            d->lineTo(10, 18);
            d->moveTo(5, 19);
            d->lineTo(15, 19);
        }
        c.addChild(d);
    });
    gotoAndStop(1);
}

// ---- Avatar -------------------------------------------------------------------

Avatar::Avatar() {
    setName(QStringLiteral("avatar"));
    setMouseChildren(false);
    auto holder = std::make_shared<plat::Container>();
    holder->setName(QStringLiteral("holder"));
    holder->setPos(2, 2);
    addChild(holder);
}

void Avatar::paintContent(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    plat::paintRaisedPanel(p, localBounds(), 10, Qt::white, Qt::NoPen, QColor(0, 0, 0, 60), QPointF(0, 2));
    // A head and shoulders, until the picture comes.
    p.setBrush(QColor(0xc9, 0xd6, 0xe6));
    p.drawEllipse(QPointF(kSize / 2, 25), 11, 11);
    QPainterPath body;
    body.moveTo(12, 58);
    body.cubicTo(14, 38, 50, 38, 52, 58);
    body.closeSubpath();
    p.drawPath(body);
    p.restore();
}

// ---- MakeCallButton -----------------------------------------------------------

MakeCallButton::MakeCallButton() : plat::Clip(3) {
    setName(QStringLiteral("phoneButton"));
    setMouseChildren(false);
    auto word = plat::makeTextField(plat::textFormat(17, Qt::white, true, Qt::AlignHCenter | Qt::AlignVCenter), kWidth - 64,
                                    kHeight, {}, QStringLiteral("callState_txt"));
    word->setPos(-kWidth / 2 + 48, -kHeight / 2 - 1);
    word->setText(QStringLiteral("CALL"));
    setFrameArt([word](plat::Clip& c, int frame) {
        // Only the face changes; the word is the card's to set.
        if (auto old = c.childByName(QStringLiteral("face"))) c.removeChild(old);
        const QColor colour = frame == 2 ? kOrange : frame == 3 ? kRed : kGreen;
        auto face = std::make_shared<plat::Drawing>();
        face->setName(QStringLiteral("face"));
        plat::drawRaised(*face, plat::roundedRectPath(QRectF(-kWidth / 2, -kHeight / 2, kWidth, kHeight), kHeight), colour,
                         3, kInk, colour.darker(150), QPointF(0, 4));
        plat::drawGloss(*face, QRectF(-kWidth / 2 + 14, -kHeight / 2 + 5, kWidth - 28, kHeight / 3), kHeight / 3, 0.25);
        // The handset in a round badge at the left end.
        face->beginFill(colour.darker(125));
        face->drawCircle(-kWidth / 2 + 24, 0, 14);
        face->endFill();
        auto phone = std::make_shared<plat::Drawing>();
        handset(*phone, frame == 3);
        phone->setPos(-kWidth / 2 + 24, 0);
        face->addChild(phone);
        c.addChildAt(face, 0);
        if (!word->parent()) c.addChild(word);
    });
    gotoAndStop(1);
}

// ---- WorldImage ---------------------------------------------------------------

WorldImage::WorldImage() {
    setName(QStringLiteral("worldImage_mc"));
    setMouseEnabled(false);
}

void WorldImage::fit(double w, double h) {
    willChange();
    r_ = std::min(w, h) * 0.36;
    setPos(w * 0.82, h * 0.78);
}

// A globe of dotted meridians and parallels, the map's promise.
void WorldImage::paintContent(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double r = r_;
    p.setBrush(QColor(255, 255, 255, 40));
    p.setPen(QPen(QColor(255, 255, 255, 110), 3));
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setPen(QPen(QColor(255, 255, 255, 120), 3, Qt::DotLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i < 4; ++i) p.drawEllipse(QPointF(0, 0), r * std::sin(i * M_PI / 8), r);
    for (int i = -2; i <= 2; ++i) {
        const double y = r * i / 3.0;
        const double half = std::sqrt(std::max(0.0, r * r - y * y));
        p.drawLine(QPointF(-half, y), QPointF(half, y));
    }
    p.restore();
}

// ---- debug texts --------------------------------------------------------------

namespace {
// A log that only grows: the strip shows its last lines that fit, the text
// itself keeps them all.
class DebugStrip : public plat::TextField {
public:
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-5, -3, 5, 3); }
    void paintContent(QPainter& p) const override {
        if (text().isEmpty()) return;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = localBounds();
        plat::paintRaisedPanel(p, box.adjusted(-4, -2, 4, 2), 6, QColor(0x2b, 0x24, 0x4a, 140));
        QFont font = p.font();
        font.setPixelSize(10);
        p.setFont(font);
        p.setPen(QColor(0xf0, 0xf4, 0xff));
        const QStringList lines = text().split(u'\n', Qt::SkipEmptyParts);
        const double lineH = 12;
        const int fit = std::max(1, int(box.height() / lineH));
        const int from = std::max(0, int(lines.size()) - fit);
        for (int i = from; i < lines.size(); ++i)
            p.drawText(QRectF(box.left(), box.top() + (i - from) * lineH, box.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                       lines[i]);
        p.restore();
    }
};
}  // namespace

std::shared_ptr<plat::TextField> debugText(const QString& name, double w, double h) {
    auto t = std::make_shared<DebugStrip>();
    t->setName(name);
    plat::TextFormat f;
    f.size = 10;
    f.color = QColor(0xf0, 0xf4, 0xff);
    t->setFormat(f);
    t->setWordWrap(true);
    t->setBox(w, h);
    t->setMouseEnabled(false);
    return t;
}

}  // namespace peermap
