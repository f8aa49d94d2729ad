// Word pictures (cards, game pictures, library symbols) and the jigsaw
// pictures with their pieces.

#include "art.h"
#include "jobs.h"

#include <QtMath>

using namespace art;

namespace {

// Word numbers start at 1 while pastel is asked from 0 up, so word 1 gets pastel(0). The word card
// and the spelling picture both go through here with the plain number, which gives a word the same
// colour in the two places.
QColor cardColour(int number)
{
    return pastel(number - 1);
}

// 150 x 150 word card (JPEG, so the whole square is painted).
QImage vocabCard(const Word &w)
{
    const QColor col = cardColour(w.number);
    // A JPEG has no clear corners: they are the white of the card that the
    // picture lies on (the vocabulary card, the matching game's face), and
    // the card's own rim is the only frame.
    QImage img = newImage(150, 150, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    // Inset by 3 on each side (3 + 144 = 147), which leaves a thin margin of the white background
    // around the rounded face.
    const QRectF face(3, 3, 144, 144);
    outlined(p, roundRect(face, 22), rgrad(QPointF(75, 60), 100, kWhite, col), 0);
    // Centred at y 124, the lower edge of the emoji's box (18 + 106), and painted before the emoji
    // so that the emoji stands on it.
    groundShadow(p, QPointF(75, 124), 42, 9, 0.2);
    drawEmoji(p, w.emoji, QRectF(22, 18, 106, 106));
    return img;
}

// 360 x 360 picture for the spelling game.
QImage spellPicture(const Word &w)
{
    const QColor col = cardColour(w.number);
    QImage img = newImage(360, 360);
    QPainter p(&img);
    setupPainter(p);
    // The face ends at y 340 and leaves 20 pixels under it, because the shadow below is the same
    // shape moved down by 10 and has to fit in the image.
    const QRectF face(10, 10, 340, 330);
    dropShadow(p, roundRect(face, 44), QPointF(0, 10), 0.22);
    outlined(p, roundRect(face, 44), rgrad(QPointF(180, 150), 240, kWhite, col), 8);
    p.save();
    // The inset of 4 is half the outline's 8, and the corner radius shrinks by the same 4 (44 to
    // 40), so the rays stop along a curve parallel to the card's edge.
    p.setClipPath(roundRect(face.adjusted(4, 4, -4, -4), 40));
    sunburst(p, QPointF(180, 175), 40, 320, 16, kWhite, 0.45);
    // Drops the clip again; the ground shadow and the emoji are painted without it.
    p.restore();
    groundShadow(p, QPointF(180, 300), 100, 18, 0.18);
    drawEmoji(p, w.emoji, QRectF(50, 40, 260, 260), 0, 2);
    return img;
}

// 320 x 250 picture for the quiz.
QImage quizPicture(const Word &w)
{
    // Three steps further along than the word's other cards: word 1 asks for pastel(3) here, not
    // pastel(0).
    const QColor col = cardColour(w.number + 3);
    QImage img = newImage(320, 250);
    QPainter p(&img);
    setupPainter(p);
    const QRectF face(6, 6, 308, 232);
    dropShadow(p, roundRect(face, 34), QPointF(0, 7), 0.22);
    outlined(p, roundRect(face, 34), vgrad(face.top(), face.bottom(), shade(col, 0.5), col), 6);
    p.save();
    // Same rule as in the spelling picture: half the outline's 6 as the inset, and the radius down
    // from 34 to 31.
    p.setClipPath(roundRect(face.adjusted(3, 3, -3, -3), 31));
    sunburst(p, QPointF(160, 125), 30, 260, 18, kWhite, 0.45);
    // The hill runs from x -10 to 330 and down to y 260, past the card on both sides and below, so
    // that its ends are never seen. Only the clip keeps it inside the card, so it has to be drawn
    // before the restore.
    hill(p, {{-10, 215}, {100, 200}, {220, 208}, {330, 196}}, 260, QColor(0xa6, 0xe3, 0x74), 4);
    p.restore();
    p.save();
    // The card's rim is stroked a second time, with the same rectangle, radius and width as
    // before, so that it lies on top of the hill and the rays where they meet the edge.
    p.setPen(inkPen(6));
    // Without this the rectangle could be filled as well and hide the scene just painted in it.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(face, 34, 34);
    p.restore();
    groundShadow(p, QPointF(160, 212), 70, 12, 0.2);
    drawEmoji(p, w.emoji, QRectF(70, 22, 180, 186), 0, 2);
    return img;
}

// The word view shows this picture 336 pixels wide on a 1024-wide window
// (and more on larger ones): it is drawn that big, with the dark outline of
// the rest of the app's art, so that it is not scaled up soft at run time.
QImage librarySymbol(const Word &w)
{
    QImage img = newImage(400, 400);
    QPainter p(&img);
    setupPainter(p);
    // The box leaves 6 pixels free on each side (400 - 12 = 388). There is no card, rim or shadow
    // here, just the emoji.
    drawEmoji(p, w.emoji, QRectF(6, 6, 388, 388), 0, 2);
    return img;
}

// --- jigsaw pictures (600 x 450) ---------------------------------------------

constexpr int JW = 600, JH = 450;

// Places one emoji in a jigsaw scene. The scenes name their emoji by code point, where the cards
// use the word's own text, so cp converts it first. Each call paints over what is already there,
// so the order of the calls in a scene decides what stands in front.
void emo(QPainter &p, char32_t c, const QRectF &box, bool mirrored = false)
{
    drawEmoji(p, cp(c), box, 0, 3, Qt::AlignCenter, mirrored);
}

// Draws a picket fence whose tips are at y and whose posts end at y + 62. The two rails come
// first, so that the posts lie over them.
void fence(QPainter &p, qreal y, qreal x0, qreal x1)
{
    const QColor wood(0xf7, 0xe1, 0xb5);
    outlined(p, roundRect(QRectF(x0, y + 14, x1 - x0, 12), 4), wood, 3.5);
    outlined(p, roundRect(QRectF(x0, y + 36, x1 - x0, 12), 4), wood, 3.5);
    // The posts are 22 wide and start 42 apart, which leaves gaps of 20. The test looks at a
    // post's left edge, so the last one may reach past x1. In the farm, x runs 0, 42 and so on to
    // 588, and that last post ends exactly at 610.
    for (qreal x = x0 + 10; x < x1; x += 42) {
        QPainterPath post;
        post.moveTo(x, y + 62);
        post.lineTo(x, y + 8);
        post.lineTo(x + 11, y);
        post.lineTo(x + 22, y + 8);
        post.lineTo(x + 22, y + 62);
        post.closeSubpath();
        outlined(p, post, wood, 3.5);
    }
}

// Paints from back to front: sky, far hill, fence, near hill, then the emoji and flowers. The
// fence has to come between the two hills to stand behind the near one.
QImage farm()
{
    QImage img = newImage(JW, JH, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    sky(p, QRectF(0, 0, JW, JH), QColor(0x5c, 0xc2, 0xff), QColor(0xdb, 0xf5, 0xff));
    sun(p, QPointF(88, 78), 42, true, 4);
    cloud(p, QPointF(290, 62), 130, 56, 0, 4);
    cloud(p, QPointF(520, 52), 110, 48, 1, 4);
    // Hill lines start at x -10 and end at 610 in a picture 600 wide, so that the ends of the
    // outline fall outside it.
    hill(p, {{-10, 250}, {150, 215}, {330, 240}, {470, 205}, {610, 230}}, JH, QColor(0xa6, 0xe3, 0x74), 4);
    fence(p, 250, -10, 610);
    hill(p, {{-10, 330}, {200, 310}, {420, 325}, {610, 305}}, JH, QColor(0x6c, 0xd1, 0x4f), 4);
    emo(p, 0x1F333, QRectF(150, 100, 170, 200));     // tree
    emo(p, 0x1F3E1, QRectF(360, 118, 210, 200));     // house
    emo(p, 0x1F416, QRectF(40, 290, 220, 150));      // pig
    emo(p, 0x1F424, QRectF(470, 340, 80, 80));       // chick
    for (int i = 0; i < 4; ++i)
        flower(p, QPointF(300 + i * 44, 380 + (i % 2) * 30), 11, strong(i * 2), 3);
    return img;
}

// Paints from back to front, with the water in two layers over the sky and the sand over the
// water, before the plants and animals.
QImage sea()
{
    QImage img = newImage(JW, JH, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    // The sky stops at 140, a little below the y of 128 where the first waves are placed, so that
    // no white background shows between them.
    sky(p, QRectF(0, 0, JW, 140), QColor(0x7c, 0xd3, 0xff), QColor(0xe0, 0xf7, 0xff));
    sun(p, QPointF(530, 52), 32, true, 4);
    cloud(p, QPointF(120, 48), 120, 50, 0, 4);
    // The boat's box reaches down to y 150 and the waves at 128 are painted after it, so the water
    // covers its lower part. Drawn later, it would float in front of the sea.
    emo(p, 0x26F5, QRectF(230, 0, 150, 150));        // boat on the waves
    waves(p, 128, JW, 9, 90, QColor(0x3c, 0xb4, 0xe6), JH, 4);
    waves(p, 150, JW, 7, 120, QColor(0x2a, 0x8e, 0xd6), JH, 0);
    // sand and seaweed
    hill(p, {{-10, 410}, {160, 395}, {360, 412}, {610, 392}}, JH, QColor(0xff, 0xdc, 0x8f), 4);
    // Each point is the foot of a plant. The curve's control points lie 20 to the left and then 20
    // to the right, which bends the stem like an S, and the tip ends 110 above the foot.
    for (const QPointF &b : {QPointF(40, 420), QPointF(560, 410), QPointF(420, 418)}) {
        QPainterPath weed;
        weed.moveTo(b);
        weed.cubicTo(b + QPointF(-20, -40), b + QPointF(20, -70), b + QPointF(0, -110));
        // The path is only a line; tube makes a shape 16 wide of it, which can then be filled and
        // outlined.
        outlined(p, tube(weed, 16), QColor(0x3f, 0xb0, 0x4f), 3.5);
    }
    star(p, QPointF(500, 425), 16, QColor(0xff, 0x8c, 0x6b), 3);
    // bubbles
    p.save();
    p.setPen(inkPen(2.5, QColor(0xe8, 0xf8, 0xff)));
    // Keeps the bubbles as rings, with the water showing through them.
    p.setBrush(Qt::NoBrush);
    for (const QPointF &c : {QPointF(250, 230), QPointF(262, 200), QPointF(244, 176), QPointF(580, 250), QPointF(570, 220)})
        p.drawEllipse(c, 8, 8);
    p.restore();
    emo(p, 0x1F433, QRectF(10, 150, 220, 170), true);   // whale
    emo(p, 0x1F420, QRectF(320, 175, 120, 100));        // tropical fish
    emo(p, 0x1F41F, QRectF(430, 270, 120, 95), true);   // fish
    emo(p, 0x1F419, QRectF(200, 285, 150, 150));        // octopus
    emo(p, 0x1F41F, QRectF(460, 165, 80, 70));          // little fish
    return img;
}

QImage jungle()
{
    QImage img = newImage(JW, JH, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    sky(p, QRectF(0, 0, JW, JH), QColor(0xc8, 0xf2, 0xb0), QColor(0x7c, 0xcf, 0x6e));
    sun(p, QPointF(300, 50), 30, true, 4);
    pineTree(p, QPointF(560, 300), 230, QColor(0x3c, 0xa8, 0x4c), 4);
    // Starts at x -20, so the picture's left edge cuts into the palm's box.
    emo(p, 0x1F334, QRectF(-20, 40, 190, 240));      // palm tree
    emo(p, 0x1F333, QRectF(180, 90, 160, 190));      // tree
    emo(p, 0x1F334, QRectF(420, 70, 150, 210), true);
    hill(p, {{-10, 330}, {180, 300}, {400, 320}, {610, 295}}, JH, QColor(0x5c, 0xbd, 0x4a), 4);
    // hanging vine and the monkey on it
    QPainterPath vine;
    // The vine begins above the picture, at y -10, and ends at (468, 120), inside the monkey's box
    // (400 to 540 across, 90 to 230 down). The monkey is painted later, over that end.
    vine.moveTo(470, -10);
    vine.cubicTo(480, 40, 455, 80, 468, 120);
    p.save();
    // The vine is stroked twice along the same path: 9 wide in ink, then 4.5 wide in green. What
    // is left of the first stroke is a dark edge of 2.25 on each side.
    p.setPen(inkPen(9));
    p.drawPath(vine);
    p.setPen(inkPen(4.5, QColor(0x3f, 0x9a, 0x3a)));
    p.drawPath(vine);
    p.restore();
    for (const QPointF &l : {QPointF(478, 30), QPointF(460, 80)}) {
        outlined(p, rotated(ellipse(l, 16, 8), l, -30), QColor(0x5c, 0xc8, 0x4a), 3);
    }
    emo(p, 0x1F412, QRectF(400, 90, 140, 140));      // monkey
    emo(p, 0x1F981, QRectF(20, 250, 190, 190));      // lion
    emo(p, 0x1F418, QRectF(300, 230, 280, 210));     // elephant
    // ferns in front
    for (const QPointF &b : {QPointF(240, 455), QPointF(590, 455)}) {
        // Five leaves fan out from one foot at y 455, which is 5 below the picture. For k from -2
        // to 2 the tips lie at x -52, -26, 0, 26 and 52 from the foot and 50, 60, 70, 60 and 50
        // above it, so the middle leaf is the tallest.
        for (int k = -2; k <= 2; ++k) {
            QPainterPath leaf;
            leaf.moveTo(b);
            // One curve goes out to the tip and the next comes back, with control points 20 apart.
            // A quadratic curve gets halfway to its control point, so a leaf is about 10 wide at
            // its middle.
            leaf.quadTo(b + QPointF(k * 20 - 10, -40), b + QPointF(k * 26, -70 + std::abs(k) * 10));
            leaf.quadTo(b + QPointF(k * 20 + 10, -40), b);
            outlined(p, leaf, QColor(0x3c, 0xa8, 0x4c), 3);
        }
    }
    return img;
}

// The order makes the fruit look as if it lay in the basket: handle, then fruit, then the basket's
// front and rim over both. The loose fruit on the table comes last.
QImage fruitBasket()
{
    QImage img = newImage(JW, JH, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    // wall with dots, then a checked cloth on the table
    p.fillRect(QRectF(0, 0, JW, 300), vgrad(0, 300, QColor(0xff, 0xf4, 0xc4), QColor(0xff, 0xe2, 0x9c)));
    p.save();
    p.setPen(Qt::NoPen);
    QColor dot = kWhite;
    dot.setAlphaF(0.6);
    p.setBrush(dot);
    // The integer division gives the row's number (20 / 44 is 0, 64 / 44 is 1), and odd rows start
    // 22 further right, half a step, so the dots are staggered. The last row is at 284, and with a
    // radius of 6 it ends just where the cloth begins.
    for (int y = 20; y < 300; y += 44)
        for (int x = (y / 44 % 2) * 22 + 10; x < JW; x += 44)
            p.drawEllipse(QPointF(x, y), 6, 6);
    p.restore();
    // The cloth starts 10 above the wall's lower end, so there is no gap. It is solid white
    // because the red checks on it are partly clear.
    p.fillRect(QRectF(0, 290, JW, JH - 290), QColor(0xff, 0xff, 0xff));
    p.save();
    QColor check(0xf2, 0x4b, 0x4b);
    check.setAlphaF(0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(check);
    // Columns 30 wide and rows 20 high are laid over each other with the same partly clear red.
    // Where they cross, the red covers about 80 % (1 - 0.45 x 0.45), which gives the darker
    // squares of a woven check.
    for (int x = 0; x < JW; x += 60)
        p.drawRect(QRectF(x, 290, 30, JH - 290));
    for (int y = 290; y < JH; y += 40)
        p.drawRect(QRectF(0, y, JW, 20));
    p.setPen(inkPen(4));
    p.drawLine(QPointF(0, 290), QPointF(JW, 290));
    p.restore();

    const QColor straw(0xd9, 0x9a, 0x4e);
    // handle, behind the fruit
    QPainterPath handle;
    // Both ends of the handle are at y 250, where the rim (238 to 266) later covers them.
    handle.moveTo(150, 250);
    handle.cubicTo(160, 20, 440, 20, 450, 250);
    outlined(p, tube(handle, 24), straw, 4);
    // fruit piled up in the basket
    emo(p, 0x1F349, QRectF(130, 80, 165, 145));      // watermelon
    emo(p, 0x1F347, QRectF(325, 70, 140, 160));      // grapes
    emo(p, 0x1F34C, QRectF(225, 50, 150, 140));      // banana
    emo(p, 0x1F34A, QRectF(165, 150, 120, 110));     // orange
    // The boxes of the orange and the apple reach y 260, below the basket's top edge at 250, so
    // the basket's front hides their lowest part.
    emo(p, 0x1F34E, QRectF(300, 145, 120, 115));     // apple
    // basket front
    QPainterPath basket;
    basket.moveTo(120, 250);
    basket.lineTo(480, 250);
    basket.cubicTo(470, 330, 440, 390, 400, 400);
    basket.lineTo(200, 400);
    basket.cubicTo(160, 390, 130, 330, 120, 250);
    basket.closeSubpath();
    groundShadow(p, QPointF(300, 402), 190, 22, 0.25);
    outlined(p, basket, vgrad(250, 400, shade(straw, 0.1), shade(straw, -0.2)), 5);
    p.save();
    // The weave's lines are drawn longer than the basket is wide, from 100 to 500 across; this
    // clip trims them to its curved sides.
    p.setClipPath(basket);
    p.setPen(inkPen(3, shade(straw, -0.4)));
    for (int y = 280; y < 400; y += 30)
        p.drawLine(QPointF(100, y), QPointF(500, y));
    // The upright strands lean towards the middle, x 300, to follow the narrowing sides: the one
    // at 140 on top ends at 300 - 160 x 0.7 = 188 below.
    for (int x = 140; x < 480; x += 40)
        p.drawLine(QPointF(x, 250), QPointF(300 + (x - 300) * 0.7, 400));
    p.restore();
    outlined(p, roundRect(QRectF(108, 238, 384, 28), 14), shade(straw, 0.05), 5);   // rim
    // more fruit on the table
    emo(p, 0x1F34A, QRectF(480, 300, 90, 85));
    emo(p, 0x1F34E, QRectF(15, 330, 100, 100));
    emo(p, 0x1F347, QRectF(500, 380, 80, 66));
    return img;
}

QImage skyPicture()
{
    QImage img = newImage(JW, JH, Qt::white);
    QPainter p(&img);
    setupPainter(p);
    sky(p, QRectF(0, 0, JW, JH), QColor(0x3f, 0xaf, 0xf5), QColor(0xc6, 0xec, 0xff));
    // The centre lies at y 470, 20 below the picture's lower edge, so that only the arch is seen.
    // The clouds come after it, in front.
    rainbow(p, QPointF(300, 470), 320, 24, 5);
    sun(p, QPointF(520, 80), 44, true, 4);
    cloud(p, QPointF(70, 420), 190, 90, 0, 4);
    cloud(p, QPointF(540, 420), 190, 90, 1, 4);
    cloud(p, QPointF(170, 80), 140, 60, 1, 4);
    cloud(p, QPointF(330, 300), 100, 44, 0, 4);
    // kite with its string
    QPainterPath string;
    // The string starts inside the kite's box and ends at y 460, below the picture. The kite is
    // painted after it and covers its upper end.
    string.moveTo(425, 250);
    string.cubicTo(440, 320, 400, 360, 450, 460);
    p.save();
    p.setPen(inkPen(3));
    // Qt fills an open path as if it were closed, so a brush left set here would colour the space
    // beside the string.
    p.setBrush(Qt::NoBrush);
    p.drawPath(string);
    p.restore();
    emo(p, 0x1FA81, QRectF(330, 120, 140, 140));     // kite
    emo(p, 0x1F426, QRectF(60, 160, 100, 100));      // bird
    emo(p, 0x1F426, QRectF(200, 190, 70, 70), true);  // another bird
    return img;
}

} // namespace

// Only queues the work: three jobs for each word's four pictures, and one for each jigsaw. Nothing
// is drawn until a job is run, so the jobs hold copies of all they need and depend neither on
// words nor on this call's locals.
void addPictureJobs(Jobs &jobs, const QVector<Word> &words)
{
    for (const Word &w : words) {
        jobs.push_back([w](Output &o) {
            o.image(vocabCard(w), QStringLiteral("Vocab_Menu/PIC_VOCAB/vocab%1.jpg").arg(w.number));
            // The library's names pad the number to two digits and the vocabulary's do not: word 7
            // becomes word07.png here and vocab7.jpg above.
            o.image(librarySymbol(w), QStringLiteral("Library/words/word%1.png").arg(w.number, 2, 10, QLatin1Char('0')));
        });
        jobs.push_back([w](Output &o) {
            o.image(spellPicture(w), QStringLiteral("FillWord_Game/FillWordGallery/fpic_%1.png").arg(w.number));
        });
        jobs.push_back([w](Output &o) {
            o.image(quizPicture(w), QStringLiteral("Quiz_Game/QuizGallery/fpic_%1.png").arg(w.number));
        });
    }

    using Painter = QImage (*)();
    // The place in this list is the jigsaw's number: farm is 01 and skyPicture is 05. The loop's
    // limit of 5 has to match the length of the list.
    const Painter pictures[] = {farm, sea, jungle, fruitBasket, skyPicture};
    for (int n = 1; n <= 5; ++n) {
        // The function pointer is copied out because the array is gone by the time the job runs.
        const Painter draw = pictures[n - 1];
        jobs.push_back([n, draw](Output &o) {
            const QImage pic = draw();
            const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            o.image(pic, QStringLiteral("Jigsaw_Game/jigsawPic%1.jpg").arg(nn));
            // nine pieces, row by row from the top left
            for (int k = 0; k < 9; ++k) {
                // Three pieces of 200 by 150 each way make up exactly 600 x 450. For k = 5 the
                // column is 2 and the row 1, so the piece starts at (400, 150).
                const QImage piece = pic.copy((k % 3) * 200, (k / 3) * 150, 200, 150);
                // The first arg fills both places of %1, the second fills %2. Piece 6 of picture 2
                // becomes jigsawPic02/jigsawPic02_06.jpg; the 0 in front of %2 is fixed text,
                // which suits piece numbers up to 9.
                o.image(piece, QStringLiteral("Jigsaw_Game/jigsawPic%1/jigsawPic%1_0%2.jpg").arg(nn).arg(k + 1));
            }
        });
    }
}
