#include "callart.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace peermap {

namespace {

const QColor kInk(0x2b, 0x24, 0x4a);
const QColor kScreen(0x1d, 0x1a, 0x33);
const QColor kBlue(0x2f, 0x8f, 0xff);
const QColor kRed(0xf0, 0x44, 0x3a);

std::shared_ptr<plat::TextField> label(const QString& name, double size, const QColor& colour, double w, double h,
                                       bool bold, Qt::Alignment align) {
    return plat::makeTextField(plat::textFormat(size, colour, bold, align), w, h, {}, name);
}

// A camera glyph, the promise of a picture on an empty screen.
void cameraGlyph(QPainter& p, QPointF c, double s, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(c.x() - 30 * s, c.y() - 20 * s, 44 * s, 40 * s), 9 * s, 9 * s);
    QPainterPath lens;
    lens.moveTo(c.x() + 18 * s, c.y() - 6 * s);
    lens.lineTo(c.x() + 34 * s, c.y() - 17 * s);
    lens.lineTo(c.x() + 34 * s, c.y() + 17 * s);
    lens.lineTo(c.x() + 18 * s, c.y() + 6 * s);
    lens.closeSubpath();
    p.drawPath(lens);
}

// A rectangle with its own radius at each corner.
QPainterPath roundedRect(const QRectF& r, double topLeft, double topRight, double bottomRight, double bottomLeft) {
    QPainterPath p;
    p.moveTo(r.left() + topLeft, r.top());
    p.arcTo(QRectF(r.right() - 2 * topRight, r.top(), 2 * topRight, 2 * topRight), 90, -90);
    p.arcTo(QRectF(r.right() - 2 * bottomRight, r.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0, -90);
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    p.arcTo(QRectF(r.left(), r.top(), 2 * topLeft, 2 * topLeft), 180, -90);
    p.closeSubpath();
    return p;
}

// The far side's video stands 3.8 and 3.3 px in from the screen's top-left
// corner, which is the card's: corners round enough for the rest of the
// card would leave the video's square corners sticking out of it.
constexpr double kScreenCorner = 10;

}  // namespace

void fitToBox(plat::TextField& t, double largest, double smallest) {
    plat::TextFormat f = t.format();
    for (f.size = largest; f.size > smallest; f.size -= 1) {
        t.setFormat(f);
        if (QFontMetricsF(t.qfont()).horizontalAdvance(t.text()) <= t.boxWidth()) return;
    }
    f.size = smallest;
    t.setFormat(f);
}

void BackBorder::paintBackdrop(QPainter& p) const {
    p.fillRect(localBounds(),
               plat::verticalGradient(0, backdropHeight(), QColor(0x2b, 0x24, 0x4a, 215), QColor(0x14, 0x3c, 0x6e, 215)));
}

void HolderAvatar::paintContent(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(QRectF(0, 3, 66, 66), 14, 14);
    p.setBrush(QColor(0xe6, 0xf3, 0xff));
    p.setPen(QPen(kBlue, 3));
    p.drawRoundedRect(QRectF(1.5, 1.5, 63, 63), 13, 13);
    // A face outline for when no picture has come.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9c, 0xc8, 0xf5));
    p.drawEllipse(QPointF(33, 26), 11, 11);
    p.drawRoundedRect(QRectF(15, 40, 36, 20), 10, 10);
}

void EndCallButton::paintContent(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = localBounds();
    plat::paintRaisedPanel(p, r, r.height() / 2, kRed, Qt::NoPen, kRed.darker(150), QPointF(0, 5));
    // The handset, hung up: a wide arc with its two ends.
    p.setBrush(Qt::white);
    QPainterPath set;
    const QPointF c(46, 28);
    set.moveTo(c + QPointF(-20, 4));
    set.cubicTo(c + QPointF(-12, -10), c + QPointF(12, -10), c + QPointF(20, 4));
    set.lineTo(c + QPointF(13, 8));
    set.lineTo(c + QPointF(9, 0));
    set.cubicTo(c + QPointF(3, -3), c + QPointF(-3, -3), c + QPointF(-9, 0));
    set.lineTo(c + QPointF(-13, 8));
    set.closeSubpath();
    p.drawPath(set);
    QFont f = p.font();
    f.setPixelSize(21);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(72, 0, r.width() - 88, r.height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("End call"));
}

VideoGroup::VideoGroup() {
    auto remote = std::make_shared<plat::Container>();
    remote->setName(QStringLiteral("remoteVideoHolder"));
    addChild(remote);

    auto holder = std::make_shared<HolderAvatar>();
    holder->setName(QStringLiteral("holder_mc"));
    holder->setPos(472, 14);
    addChild(holder);

    // Both texts end 12 px inside the card's right edge.
    addChild(label(QStringLiteral("username_txt"), kNameSize, kInk, 142, 30, true, Qt::AlignLeft | Qt::AlignVCenter));
    childByName(QStringLiteral("username_txt"))->setPos(546, 16);
    // Room for two lines of the place above the own camera's frame: a longer
    // place takes smaller type, then ends in "…", instead of going on behind
    // the frame.
    auto place = label(QStringLiteral("location_txt"), 14, QColor(0x6b, 0x66, 0x85), 142, 50, false,
                       Qt::AlignLeft | Qt::AlignTop);
    place->setWordWrap(true);
    place->setShrinkToFit(kPlaceSmallest);
    place->setPos(546, 48);
    addChild(place);

    auto local = std::make_shared<plat::Container>();
    local->setName(QStringLiteral("localVideoHolder"));
    local->setPos(kLocalFrame.x(), kLocalFrame.y());
    local->setScale(kLocalFrame.width() / 320.0);  // the 320 by 240 display, at half size
    addChild(local);

    auto time = label(QStringLiteral("time_txt"), 30, kInk, 220, 44, true, Qt::AlignHCenter | Qt::AlignVCenter);
    time->setPos(472, 222);
    addChild(time);

    auto end = std::make_shared<EndCallButton>();
    end->setName(QStringLiteral("endCallButton"));
    end->setPos(472, 272);
    addChild(end);
}

void VideoGroup::paintContent(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = localBounds();
    p.setPen(Qt::NoPen);
    const QPainterPath shape = roundedRect(card, kScreenCorner, 22, 22, kScreenCorner);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(shape.translated(0, 8));
    p.setBrush(Qt::white);
    p.drawPath(shape);

    // The far side's screen fills the card's left part, its top-left
    // corner the card's.
    p.setBrush(kScreen);
    p.drawPath(roundedRect(kRemoteScreen, kScreenCorner, kScreenCorner, kScreenCorner, kScreenCorner));
    cameraGlyph(p, kRemoteScreen.center(), 1.4, QColor(255, 255, 255, 45));

    // The own camera's frame.
    p.setBrush(kScreen);
    p.setPen(QPen(kBlue, 3));
    p.drawRoundedRect(kLocalFrame.adjusted(-3, -3, 3, 3), 8, 8);
    p.setPen(Qt::NoPen);
    cameraGlyph(p, kLocalFrame.center(), 0.6, QColor(255, 255, 255, 45));
}

}  // namespace peermap
