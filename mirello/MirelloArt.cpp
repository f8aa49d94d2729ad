/*
 * Paints the background, the button and the card in each object's own coordinates, and builds the
 * card's child objects once in its constructor. Bands, rings and marks are painted, while the
 * texts and the picture holder are children placed by separate fixed numbers, so a change of
 * layout has to be made in both places. A picture added to the holder is scaled and centred by
 * childAdded; the cut to the square comes from the clip rectangle the card sets.
 */
#include "MirelloArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace mirello {

namespace {

const QColor kInk(0x24, 0x2a, 0x3a);
const QColor kSoftInk(0x5d, 0x66, 0x7a);
const QColor kAccent(0x3b, 0x6c, 0xf0);
const QColor kAccentDeep(0x27, 0x4f, 0xc7);

// Adds the field to the parent at (x, y) in the parent's coordinates and returns it, so that the
// card can keep a handle for changing the text later.
std::shared_ptr<plat::TextField> text(plat::Container& parent, const QString& name, const QString& drawn, double x, double y,
                                      double w, double h, double size, QColor color, bool bold = false) {
    auto t = plat::makeTextField(plat::textFormat(size, color, bold), w, h, drawn, name);
    t->setPos(x, y);
    parent.addChild(t);
    return t;
}

}  // namespace

void MirelloBackground::paintBackdrop(QPainter& p) const {
    const double w = backdropWidth(), h = backdropHeight();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(0xfd, 0xe8, 0xd7));
    sky.setColorAt(0.55, QColor(0xf4, 0xd6, 0xe6));
    sky.setColorAt(1, QColor(0xd7, 0xdf, 0xfa));
    p.fillRect(QRectF(0, 0, w, h), sky);
    // Soft round glows, placed by proportion so they follow the window.
    const struct { double x, y, r; QColor c; } glows[] = {
        {0.12, 0.18, 0.32, QColor(255, 255, 255, 120)},
        {0.86, 0.82, 0.38, QColor(180, 196, 255, 110)},
        {0.78, 0.12, 0.18, QColor(255, 200, 170, 120)},
    };
    // The radius follows the shorter side, while the centre follows both sides. On a 1000 by 600
    // stage the first glow is centred at (120, 108) with a radius of 0.32 * 600 * 1.4 = 268.8.
    const double m = std::min(w, h);
    for (const auto& g : glows) {
        QRadialGradient rg(QPointF(g.x * w, g.y * h), g.r * m * 1.4);
        rg.setColorAt(0, g.c);
        // The outer stop keeps the glow's colour and drops only its alpha to 0. Past the radius
        // the gradient goes on with this last stop, so filling the whole stage leaves no visible
        // edge.
        rg.setColorAt(1, QColor(g.c.red(), g.c.green(), g.c.blue(), 0));
        p.fillRect(QRectF(0, 0, w, h), rg);
    }
}

void CreateMirelloButton::paintContent(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = localBounds();
    // A corner radius of half the height, 36, makes both ends half circles. The shadow comes first
    // so that the panel covers its middle.
    plat::paintSoftShadow(p, r, kHeight / 2, 8);
    plat::paintRaisedPanel(p, r, kHeight / 2, plat::verticalGradient(0, kHeight, kAccent, kAccentDeep));
    // A small card sign before the words.
    const QRectF icon(34, 24, 34, 24);
    p.setPen(QPen(Qt::white, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(icon, 4, 4);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(39, 29, 9, 9));
    p.drawRoundedRect(QRectF(52, 30, 11, 3), 1.5, 1.5);
    p.drawRoundedRect(QRectF(52, 37, 8, 3), 1.5, 1.5);
    QFont f = p.font();
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    // Text is drawn with the pen, which was switched off for the filled shapes above; without this
    // the words would not appear.
    p.setPen(Qt::white);
    p.drawText(QRectF(80, 0, kWidth - 100, kHeight), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Create my card"));
}

// The whole rectangle takes hits, including the four corners outside the rounded ends.
bool CreateMirelloButton::hitContent(QPointF local) const { return localBounds().contains(local); }

PictureHolder::PictureHolder() = default;

void PictureHolder::paintContent(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    plat::paintRaisedPanel(p, localBounds(), 22, QColor(0xe6, 0xea, 0xf5));
}

// Fits by the larger of the two ratios, so the shorter side fills the square and the longer one
// overhangs equally on both sides. A 200 by 100 picture has ratios 0.75 and 1.5: it is scaled by
// 1.5 to 300 by 150 and placed at x = (150 - 300) / 2 = -75, y = 0. The bounds are read at this
// call, so a child has to have its size when it is added.
void PictureHolder::childAdded(const plat::ObjectPtr& child) {
    const QRectF b = child->localBounds();
    // Empty bounds would mean dividing by zero below; such a child keeps its own scale and
    // position.
    if (b.isEmpty()) return;
    const double s = std::max(kSize / b.width(), kSize / b.height());
    child->setScale(s, s);
    // Subtracting the scaled origin of the bounds centres children whose content doesn't start at
    // (0, 0).
    child->setPos((kSize - b.width() * s) / 2 - b.x() * s, (kSize - b.height() * s) / 2 - b.y() * s);
}

const QString ProfileContainer::kDrawnName = QStringLiteral("Your Name");
const QString ProfileContainer::kDrawnEmail = QStringLiteral("e-mail not shared");
const QString ProfileContainer::kDrawnUrl = QStringLiteral("no website yet");
const QString ProfileContainer::kDrawnStatus = QStringLiteral("Hello! Nice to meet you.");
const QString ProfileContainer::kDrawnCompany = QStringLiteral("Independent");
const QString ProfileContainer::kDrawnJob = QStringLiteral("");

ProfileContainer::ProfileContainer() {
    profileImage = std::make_shared<PictureHolder>();
    profileImage->setName(QStringLiteral("profileImage"));
    // The clip below repeats this position, so the two must move together, along with the ring in
    // paintContent.
    profileImage->setPos(34, 54);
    // The clip is in the card's coordinates.
    profileImage->setClipRect(QRectF(34, 54, PictureHolder::kSize, PictureHolder::kSize));
    addChild(profileImage);
    // The text column is 560 - 216 - 30 = 314 wide and ends at x = 530. The e-mail and address
    // fields start 26 further right, leaving room for their marks, and are 26 narrower to keep the
    // same right edge.
    const double x = 216, w = kWidth - x - 30;
    userNameTxt = text(*this, QStringLiteral("userNameTxt"), kDrawnName, x, 50, w, 40, 26, kInk, true);
    statusInput = text(*this, QStringLiteral("statusInput"), kDrawnStatus, x, 92, w, 26, 14, kSoftInk);
    jobTxt = text(*this, QStringLiteral("jobTxt"), kDrawnJob, x, 140, w, 24, 15, kAccentDeep, true);
    companyTxt = text(*this, QStringLiteral("companyTxt"), kDrawnCompany, x, 164, w, 24, 15, kInk);
    emailTxt = text(*this, QStringLiteral("emailTxt"), kDrawnEmail, x + 26, 214, w - 26, 24, 13, kInk);
    urlTxt = text(*this, QStringLiteral("urlTxt"), kDrawnUrl, x + 26, 242, w - 26, 24, 13, kInk);
}

void ProfileContainer::paintContent(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = localBounds();
    plat::paintSoftShadow(p, r, 26, 14);
    plat::paintRaisedPanel(p, r, 26, Qt::white);
    // The coloured band on the left, under the picture.
    QPainterPath band;
    // Intersecting the card's outline with a plain 200-wide rectangle rounds the band's left
    // corners like the card's and leaves its right edge straight.
    band.addRoundedRect(r, 26, 26);
    QPainterPath left;
    left.addRect(QRectF(0, 0, 200, kHeight));
    QLinearGradient g(0, 0, 200, kHeight);
    g.setColorAt(0, QColor(0x6a, 0x8d, 0xff));
    g.setColorAt(1, QColor(0xb2, 0x7c, 0xf2));
    p.setBrush(g);
    p.drawPath(band.intersected(left));
    // A white ring round the picture. The picture is square: a corner
    // rounder than this would leave the picture's corners outside the ring.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(34 - 5, 54 - 5, PictureHolder::kSize + 10, PictureHolder::kSize + 10), 12, 12);
    // Divider and the small marks before the e-mail and the address.
    p.setBrush(QColor(0xe3, 0xe7, 0xf0));
    // Both dividers run from 216 to 530, the span of the text column. This one lies between the
    // status (ending at 118) and the job (from 140), the next between the company and the e-mail.
    p.drawRoundedRect(QRectF(216, 128, kWidth - 246, 2), 1, 1);
    p.drawRoundedRect(QRectF(216, 200, kWidth - 246, 2), 1, 1);
    p.setPen(QPen(kAccent, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(218, 219, 16, 12), 2, 2);
    p.drawLine(QPointF(218, 220), QPointF(226, 226));
    p.drawLine(QPointF(234, 220), QPointF(226, 226));
    p.drawEllipse(QRectF(218, 246, 16, 16));
    p.drawLine(QPointF(218, 254), QPointF(234, 254));
    p.drawEllipse(QRectF(222, 246, 8, 16));
    // The card's small label at the foot of the band.
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 220));
    // The rectangle is wider than the band on purpose of centring: its middle, x = 109, is also
    // the middle of the picture (34 + 75).
    p.drawText(QRectF(0, kHeight - 62, 218, 30), Qt::AlignCenter, QStringLiteral("MY CARD"));
}

}  // namespace mirello
