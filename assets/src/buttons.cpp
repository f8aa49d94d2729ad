// Menu cards and buttons (transparent PNGs).

#include "art.h"
#include "jobs.h"

using namespace art;

namespace {

// Builds the style shared by the card and tab labels, so their outline and shadow grow with the
// letters. A label of size 52 gets a 4.16 px outline and a 3.12 px shadow.
TextStyle labelStyle(const QColor &col, qreal size, Face face = Face::English)
{
    TextStyle st;
    st.face = face;
    st.size = size;
    st.fill = kWhite;
    // The floor of 3 takes over below size 37.5: the Thai label at 36 would otherwise get 2.88 px.
    st.outline = std::max<qreal>(3, size * 0.08);
    st.outlineColor = shade(col, -0.6);
    st.shadow = size * 0.06;
    return st;
}

// A white round badge holding a picture.
void badge(QPainter &p, QPointF c, qreal r, const QColor &col, const QString &emo)
{
    // The same disc goes down first, lower by 6% of the radius (3 px for r = 50), so a thin rim
    // stays visible below the disc drawn over it.
    outlined(p, circle(c + QPointF(0, r * 0.06), r), shade(col, -0.3), 5);
    outlined(p, circle(c, r), rgrad(c - QPointF(r * 0.3, r * 0.4), r * 1.4, kWhite, shade(col, 0.7)), 5);
    // The picture box is 1.56 r wide and centred on c, 78 px for r = 50. Its corners lie about 1.1
    // r from the centre, just past the disc, so artwork that fills its corners would stick out.
    drawEmoji(p, emo, QRectF(c.x() - r * 0.78, c.y() - r * 0.78, r * 1.56, r * 1.56), 0, 2);
}

// Main menu tab that slides in from the left edge (its left 20 px are off the stage).
QImage mainTab(const QColor &col, const QString &emo, const QString &en, const QString &th)
{
    QImage img = newImage(320, 150);
    QPainter p(&img);
    setupPainter(p);
    // The shape starts 50 px left of the image and the corner radius is 48, so both left corners
    // fall outside and the tab reaches the image edge with straight sides.
    const QRectF face(-50, 8, 342, 126);   // ends at x 292, clear of the mascot as far as it can
    const qreal rad = 48;
    // Paint order builds the depth: shadow, then a copy of the shape 7 px lower, then the face.
    // The face must come last or the copy would hide its lower part.
    dropShadow(p, roundRect(face, rad), QPointF(0, 10), 0.22);
    outlined(p, roundRect(face.translated(0, 7), rad), shade(col, -0.3), 6);
    outlined(p, roundRect(face, rad), vgrad(face.top(), face.bottom(), shade(col, 0.3), shade(col, -0.05)), 6);
    // shine
    shine(p, roundRect(QRectF(30, 16, 226, 20), 10), 0.3);
    // Centre y 71 is the middle of the face (8 + 126 / 2). The disc spans x 34 to 134, which
    // leaves 4 px before the text boxes at 138.
    badge(p, QPointF(84, 71), 50, col, emo);
    text(p, QRectF(138, 18, 146, 64), en, labelStyle(col, 52));
    text(p, QRectF(138, 80, 146, 48), th, labelStyle(col, 36, Face::Thai));
    return img;
}

// Draws the same layers as mainTab, but on a card that lies wholly inside its image and with the
// labels centred below the picture. The picture disc is drawn directly instead of through badge,
// as it holds two emoji.
QImage paintCard()
{
    const QColor col = kPink;
    QImage img = newImage(280, 260);
    QPainter p(&img);
    setupPainter(p);
    const QRectF face(8, 8, 264, 234);
    dropShadow(p, roundRect(face, 50), QPointF(0, 10), 0.22);
    outlined(p, roundRect(face.translated(0, 8), 50), shade(col, -0.3), 6);
    outlined(p, roundRect(face, 50), vgrad(face.top(), face.bottom(), shade(col, 0.3), shade(col, -0.05)), 6);
    shine(p, roundRect(QRectF(50, 16, 180, 18), 9), 0.3);
    outlined(p, circle(QPointF(140, 96), 70), rgrad(QPointF(120, 70), 95, kWhite, shade(col, 0.7)), 5);
    drawEmoji(p, cp(0x1F3A8), QRectF(84, 44, 112, 104), 0, 2);
    // The brush is drawn after the palette so that it lies on top, and its box runs to x 226, past
    // the disc's right edge at 210.
    drawEmoji(p, cp(0x1F58C), QRectF(160, 90, 66, 66), 0, 2);
    text(p, QRectF(24, 166, 232, 46), QStringLiteral("Paint"), labelStyle(col, 50));
    text(p, QRectF(24, 206, 232, 32), QStringLiteral("ระบายสี"), labelStyle(col, 28, Face::Thai));
    return img;
}

// Game menu card: a picture panel on top, the English and Thai names below.
struct GameCard {
    // Size of the whole PNG, including the margin for the lip and shadow; the visible face is 12
    // px narrower and 22 px shorter.
    QSize size;
    QColor col;
    QString en, th;
    // Paints the panel's contents in image coordinates, since the painter is not moved to the
    // panel. It must be set, because gameCard calls it without a check.
    std::function<void(QPainter &, const QRectF &)> picture;
};

// Lays out everything from g.size, so cards of different sizes keep the same proportions. For
// height 250 the face is 228 px high, the panel takes 114 px of it, and 100 px remain below for
// the two names.
QImage gameCard(const GameCard &g)
{
    QImage img = newImage(g.size.width(), g.size.height());
    QPainter p(&img);
    setupPainter(p);
    const qreal w = g.size.width(), h = g.size.height();
    // The bottom margin is 16 px against 6 at the top, leaving room for the lip 8 px lower and the
    // shadow offset by 12.
    const QRectF face(6, 6, w - 12, h - 22);
    const qreal rad = 40;
    dropShadow(p, roundRect(face, rad), QPointF(0, 12), 0.2);
    outlined(p, roundRect(face.translated(0, 8), rad), shade(g.col, -0.3), 6);
    outlined(p, roundRect(face, rad), vgrad(face.top(), face.bottom(), shade(g.col, 0.3), shade(g.col, -0.05)), 6);
    const QRectF panel(face.left() + 14, face.top() + 14, face.width() - 28, face.height() * 0.5);
    outlined(p, roundRect(panel, 28), rgrad(panel.center() - QPointF(0, panel.height() * 0.3), panel.width() * 0.7,
                                            kWhite, shade(g.col, 0.72)),
             5);
    p.save();
    // The clip keeps the picture inside the panel's outline: 2 px in on each side, with the radius
    // cut from 28 to 26 to match. The save and restore around it matter, as the names drawn next
    // would be clipped away otherwise.
    p.setClipPath(roundRect(panel.adjusted(2, 2, -2, -2), 26));
    g.picture(p, panel);
    p.restore();
    // The names share the space under the panel. With 100 px left, English gets 56 px starting 2
    // px down and Thai gets 42 px starting 54 px down, so the boxes overlap by 4 px.
    const qreal rest = face.bottom() - panel.bottom();
    text(p, QRectF(face.left() + 12, panel.bottom() + 2, face.width() - 24, rest * 0.56), g.en,
         labelStyle(g.col, 52));
    text(p, QRectF(face.left() + 12, panel.bottom() + rest * 0.54, face.width() - 24, rest * 0.46 - 4), g.th,
         labelStyle(g.col, 38, Face::Thai));
    return img;
}

// Draws a small playing card centred on c and turned by angle degrees. An empty emo gives the back
// of the card, with an inner frame and a star; any other value gives a white front with that
// picture.
void miniCard(QPainter &p, QPointF c, qreal w, qreal angle, const QColor &col, const QString &emo)
{
    p.save();
    p.translate(c);
    p.rotate(angle);
    // The rectangle is centred on the origin, so the rotation turns the card about its own middle.
    // Its height is 1.2 times its width.
    const QRectF r(-w / 2, -w * 0.6, w, w * 1.2);
    dropShadow(p, roundRect(r, w * 0.16), QPointF(3, 5), 0.2);
    outlined(p, roundRect(r, w * 0.16), emo.isEmpty() ? QBrush(col) : QBrush(kWhite), 4);
    if (emo.isEmpty()) {
        outlined(p, roundRect(r.adjusted(7, 7, -7, -7), w * 0.1), shade(col, 0.2), 2.5, shade(col, 0.5));
        star(p, QPointF(0, 0), w * 0.22, kYellow, 3);
    } else {
        drawEmoji(p, emo, r.adjusted(8, 8, -8, -8));
    }
    p.restore();
}

void letterTile(QPainter &p, const QRectF &r, const QString &ch, const QColor &col)
{
    dropShadow(p, roundRect(r, 10), QPointF(0, 4), 0.2);
    outlined(p, roundRect(r, 10), vgrad(r.top(), r.bottom(), shade(col, 0.3), col), 4);
    TextStyle st;
    // The letter scales with the tile, while the outline stays at 3 px. Style fields not set here
    // keep the TextStyle defaults.
    st.size = r.height() * 0.72;
    st.outline = 3;
    st.outlineColor = shade(col, -0.6);
    text(p, r.adjusted(2, 2, -2, -2), ch, st);
}

// Hanging round button: a strap from the top edge and the button in the
// lower part, as only the lower ~110 px show on the stage.
QImage hangingButton(const QColor &col, Symbol s)
{
    QImage img = newImage(120, 180);
    QPainter p(&img);
    setupPainter(p);
    // The strap starts 20 px above the image, so its rounded top is cut off and it seems to come
    // from the edge. It ends at y 90, behind the button that spans y 72 to 168, so the button has
    // to be drawn after it.
    const QPainterPath strap = roundRect(QRectF(46, -20, 28, 110), 10);
    outlined(p, strap, vgrad(0, 90, shade(col, -0.1), shade(col, -0.3)), 5);
    roundButton(p, QPointF(60, 120), 48, col, s);
    return img;
}

QImage pill(QSize size, const QColor &col, const QString &label, qreal textSize, Symbol icon)
{
    QImage img = newImage(size.width(), size.height());
    QPainter p(&img);
    setupPainter(p);
    // The 2 px inset on each side leaves room for the edge of the button inside the image.
    pillButton(p, QRectF(2, 2, size.width() - 4, size.height() - 4), col, label, textSize, icon);
    return img;
}

} // namespace

// Appends one job for each PNG. Nothing is painted here: the drawing happens when a job is called
// with its Output, so a job must not refer to locals of this function.
void addButtonJobs(Jobs &jobs)
{
    jobs.push_back([](Output &o) {
        o.image(mainTab(kOrange, cp(0x1F4DA), QStringLiteral("Words"), QStringLiteral("คำศัพท์")), "MainMenu/word_menu.png");
    });
    jobs.push_back([](Output &o) {
        o.image(mainTab(kGreen, cp(0x1F3AE), QStringLiteral("Games"), QStringLiteral("เกม")), "MainMenu/game_menu.png");
    });
    jobs.push_back([](Output &o) { o.image(paintCard(), "MainMenu/paint_menu.png"); });

    // Game menu cards. Sizes keep them apart on the stage: jigsaw at (250,60),
    // quiz at (500,150), spell at (80,300), memory at (480,470) shown at 0.8.
    jobs.push_back([](Output &o) {
        GameCard g{QSize(380, 250), kPurple, QStringLiteral("Memory"), QStringLiteral("จับคู่"),
                   [](QPainter &p, const QRectF &r) {
                       // The card width follows the panel height: 114 px gives cards about 71 wide
                       // and 85 high. The middle one is face down between two matching fronts
                       // tilted outwards.
                       const qreal cw = r.height() * 0.62;
                       miniCard(p, r.center() + QPointF(-r.width() * 0.28, 4), cw, -10, kPurple, cp(0x1F436));
                       miniCard(p, r.center() + QPointF(0, -2), cw, 0, kPurple, QString());
                       miniCard(p, r.center() + QPointF(r.width() * 0.28, 4), cw, 10, kPurple, cp(0x1F436));
                   }};
        o.image(gameCard(g), "Game_Menu/matching_menu.png");
    });
    jobs.push_back([](Output &o) {
        GameCard g{QSize(360, 236), kBlue, QStringLiteral("Spell"), QStringLiteral("เติมคำ"),
                   [](QPainter &p, const QRectF &r) {
                       drawEmoji(p, cp(0x1F431), QRectF(r.left() + 14, r.top() + 8, r.height() - 16, r.height() - 16), 0, 2);
                       const qreal t = r.height() * 0.46;
                       // The cat's box is a square based on the panel height, so the tiles start
                       // one panel height plus 4 px from the left. With a 320 by 107 panel, three
                       // 49 px tiles with 8 px gaps end about 45 px before the right edge.
                       const qreal x0 = r.left() + r.height() + 4;
                       const QString letters[] = {"C", "A", "T"};
                       const QColor cols[] = {kOrange, kGreen, kPink};
                       // The middle tile sits 10 px higher than its neighbours (-6 against +4),
                       // and the letters spell the animal shown beside them.
                       for (int i = 0; i < 3; ++i)
                           letterTile(p, QRectF(x0 + i * (t + 8), r.center().y() - t / 2 + (i == 1 ? -6 : 4), t, t),
                                      letters[i], cols[i]);
                   }};
        o.image(gameCard(g), "Game_Menu/fillword_menu.png");
    });
    jobs.push_back([](Output &o) {
        GameCard g{QSize(360, 250), kRed, QStringLiteral("Quiz"), QStringLiteral("ทายภาพ"),
                   [](QPainter &p, const QRectF &r) {
                       // The question mark fills 86% of the panel height, and the two side
                       // pictures are 0.6 of that, centred on the same line.
                       const qreal s = r.height() * 0.86;
                       drawEmoji(p, cp(0x1F34E), QRectF(r.left() + 16, r.center().y() - s * 0.3, s * 0.6, s * 0.6), 0, 2);
                       drawEmoji(p, cp(0x1F436), QRectF(r.right() - 16 - s * 0.6, r.center().y() - s * 0.3, s * 0.6, s * 0.6), 0, 2);
                       drawEmoji(p, cp(0x2753), QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), 0, 3);
                   }};
        o.image(gameCard(g), "Game_Menu/question_menu.png");
    });
    jobs.push_back([](Output &o) {
        GameCard g{QSize(244, 236), kTeal, QStringLiteral("Jigsaw"), QStringLiteral("จิ๊กซอว์"),
                   [](QPainter &p, const QRectF &r) {
                       // Sized from the height, the panel's shorter side here (107 against 204
                       // px), so the piece fits without being clipped.
                       const qreal s = r.height() * 0.84;
                       drawEmoji(p, cp(0x1F9E9), QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), 0, 3);
                   }};
        o.image(gameCard(g), "Game_Menu/jigsaw_menu.png");
    });

    struct Hanging { const char *path; QColor col; Symbol s; };
    const Hanging hanging[] = {
        {"Game_Menu/PIC_BUTTON/backGame_btn.png", kOrange, Symbol::Back},
        {"Game_Menu/PIC_BUTTON/homeGame_btn.png", kBlue, Symbol::Home},
        {"Vocab_Menu/PIC_BUTTON/backVocab_btn.png", kOrange, Symbol::Back},
        {"Vocab_Menu/PIC_BUTTON/homeVocab_btn.png", kBlue, Symbol::Home},
        {"Painting_Menu/backPaint_btn.png", kOrange, Symbol::Back},
    };
    // Each job captures its row by value, because the table is gone once this function returns.
    // The copied path pointer stays valid, as it points to a string literal.
    for (const Hanging &h : hanging)
        jobs.push_back([h](Output &o) { o.image(hangingButton(h.col, h.s), QString::fromLatin1(h.path)); });

    jobs.push_back([](Output &o) {
        o.image(pill(QSize(280, 100), kGreen, QStringLiteral("Start"), 50, Symbol::Play), "Game_Menu/PIC_BUTTON/start_game.png");
    });
    // Same image size as the Start button, but the longer word is set at 46 instead of 50.
    jobs.push_back([](Output &o) {
        o.image(pill(QSize(280, 100), kOrange, QStringLiteral("Restart"), 46, Symbol::Restart),
                "Game_Menu/PIC_BUTTON/restart_game.png");
    });
    jobs.push_back([](Output &o) {
        o.image(pill(QSize(126, 88), kGreen, QStringLiteral("Play"), 46, Symbol::None), "Game_Menu/PIC_BUTTON/playJigsaw_btn.png");
    });
    jobs.push_back([](Output &o) {
        o.image(pill(QSize(126, 88), kPurple, QStringLiteral("New"), 46, Symbol::None), "Game_Menu/PIC_BUTTON/newJigsaw_btn.png");
    });
}
