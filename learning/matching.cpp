/*
 * Runs a memory card game from start page to result page and on into new rounds. script() prepares
 * a visit; the start tap opens a face-up preview whose last tick calls playStart(), and from there
 * card taps and a one-second clock drive the game until the last pair goes or time runs out. One
 * index rule carries it all: cards 2p and 2p + 1 of backCards and thumbMathGame form pair p, and
 * shuffling moves cards on screen without reordering those lists. Timers and turn delays hang on
 * gameScope_, so closing it ends what is pending.
 */
#include "matching.h"

#include "app.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace learning {

namespace {

const QString kScene = scenes::kMatchingGame;
const QString kBackground = QStringLiteral("Matching_Game/bgMatching2.jpg");
const QString kStartPicture = QStringLiteral("Game_Menu/PIC_BUTTON/start_game.png");
const QString kRestartPicture = QStringLiteral("Game_Menu/PIC_BUTTON/restart_game.png");
const QString kBackPicture = QStringLiteral("Game_Menu/PIC_BUTTON/backGame_btn.png");
const QString kHomePicture = QStringLiteral("Game_Menu/PIC_BUTTON/homeGame_btn.png");

// Milliseconds that an opened pair stays in view before disappearTime() or giveBack() acts on it.
// Taps are off for that long, so these values also set the pace of the game.
constexpr plat::Ms kHitDelay = 1200;
constexpr plat::Ms kMissDelay = 1000;


// ---- Art of the placed objects ---------------------------------------------

// Where the twelve cards lie in the layout: four columns, three rows, under
// the clock board. A card's origin is the centre of its face.
QPointF cardHome(int i) {
    // Cards fill the grid row by row. Card 6 gets column 2 and row 1, so its centre is (227 + 380,
    // 248 + 188) = (607, 436). The steps of 190 and 188 leave about 30 units between cards 159
    // wide.
    const int col = i % 4, row = i / 4;
    return {227.0 + col * 190.0, 248.0 + row * 188.0};
}

// The square a card covers, around the face picture (-70..65).
const QRectF kCardRect(-82, -82, 159, 159);

std::shared_ptr<plat::TextField> artText(const QString& text, double size, QColor color, double w, double h,
                                         const QString& font = {}) {
    return makeLabel(text, size, color, w, h, Qt::AlignHCenter, font);
}

void drawStar(plat::Drawing& d, double cx, double cy, double r, QColor fill) {
    d.lineStyle(4, kInk);
    d.beginFill(fill);
    d.drawPath(starPath(cx, cy, r, r * 0.48));
    d.endFill();
}

// A rounded panel with a soft shadow and a thick dark outline.
void drawPanel(plat::Drawing& d, const QRectF& r, double radius, QColor fill, double line = 6) {
    // The shadow goes first, shifted by (4, 8), so that the panel then covers all but its lower
    // right rim. The line is switched off because the same drawing may still carry the outline of
    // an earlier shape.
    d.noLine();
    d.beginFill(QColor(0, 0, 0), 0.18);
    d.drawRoundRect(r.x() + 4, r.y() + 8, r.width(), r.height(), radius);
    d.endFill();
    d.lineStyle(line, kInk);
    d.beginFill(fill);
    d.drawRoundRect(r.x(), r.y(), r.width(), r.height(), radius);
    d.endFill();
}

// The face side of a card: a white card, the white of the picture's corners;
// the picture of its pair goes on top of it.
ContainerPtr makeFaceHolder() {
    auto holder = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    drawPanel(*d, kCardRect, 22, QColor(0xFF, 0xFF, 0xFF));
    holder->addChild(d);
    return holder;
}

// The back of a card: a purple playing-card back with a diamond pattern and a
// big question mark. It covers its face and takes the tap as one object.
ContainerPtr makeCardBack() {
    auto back = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    drawPanel(*d, kCardRect, 22, QColor(0x7B, 0x5C, 0xD6));
    // Twelve units in from the card's edge, this is exactly the area of the face picture, -70 to
    // 65 both ways.
    const QRectF inner = kCardRect.adjusted(12, 12, -12, -12);
    d->noLine();
    d->beginFill(QColor(0x95, 0x7B, 0xE8));
    // Rows of diamonds lie 22 apart, and the odd rows start 11 further right. With the inner area
    // running from -70 to 65, y takes six values from -60 to 50; even rows hold six diamonds and
    // odd rows five, because x must stay below 61.
    for (double y = inner.top() + 10; y < inner.bottom() - 4; y += 22)
        for (double x = inner.left() + 10 + (static_cast<int>((y - inner.top()) / 22) % 2) * 11; x < inner.right() - 4;
             x += 22) {
            QPainterPath dia;
            dia.moveTo(x, y - 6);
            dia.lineTo(x + 6, y);
            dia.lineTo(x, y + 6);
            dia.lineTo(x - 6, y);
            dia.closeSubpath();
            d->drawPath(dia);
        }
    d->endFill();
    d->lineStyle(4, QColor(0xFF, 0xFF, 0xFF), 0.85);
    d->drawRoundRect(inner.x(), inner.y(), inner.width(), inner.height(), 14);
    const QPointF c = kCardRect.center();
    d->lineStyle(5, kInk);
    d->beginFill(QColor(0xFF, 0xD2, 0x4D));
    d->drawCircle(c.x(), c.y(), 44);
    d->endFill();
    back->addChild(d);
    auto q = artText(QStringLiteral("?"), 76, kInk, 100, 100, kDisplayFont);
    q->setPos(c.x() - 50, c.y() - 50);
    back->addChild(q);
    // openCard() finds the card by comparing the event's target with the back itself. If the
    // drawing or the question mark could be the target, that search would find no card and the tap
    // would be lost.
    back->setMouseChildren(false);
    return back;
}

// The back is added after the face, so it lies on top and hides the picture until it is made
// invisible. The names count from 1 while i counts from 0, and declare() looks the two sides up by
// exactly these names.
ContainerPtr makeCard(int i) {
    auto card = std::make_shared<plat::Container>();
    const QPointF at = cardHome(i);
    card->setPos(at.x(), at.y());
    auto face = makeFaceHolder();
    face->setName(QStringLiteral("mcFront%1").arg(i + 1));
    auto back = makeCardBack();
    back->setName(QStringLiteral("mcBack%1").arg(i + 1));
    card->addChild(face);
    card->addChild(back);
    return card;
}

// The start page: a title ribbon, three little cards and the mascot, over
// the background it receives.
ContainerPtr makeStartPage(plat::Host& host) {
    auto page = std::make_shared<plat::Container>();
    // The page's origin is the middle of the layout, so its art uses offsets from there, and a
    // background put at (-512, -384) starts at the top left corner.
    page->setPos(512, 384);
    auto d = std::make_shared<plat::Drawing>();
    // The ribbon hangs below Back and Home.
    drawPanel(*d, QRectF(-340, -262, 680, 118), 59, QColor(0xFF, 0x8C, 0x42), 7);
    drawStar(*d, -290, -203, 26, QColor(0xFF, 0xD2, 0x4D));
    drawStar(*d, 290, -203, 26, QColor(0xFF, 0xD2, 0x4D));
    page->addChild(d);
    auto title = artText(QStringLiteral("Memory Match"), 66, QColor(0xFF, 0xFF, 0xFF), 520, 104,
                         kDisplayFont);
    title->setPos(-260, -255);
    page->addChild(title);

    // Two backs and a matching pair peeking out.
    const struct {
        double x, y, rot;
        int word;  // 0: a back
    } cards[] = {{-240, -10, -12, 0}, {-80, -30, -4, 3}, {80, -30, 4, 3}, {240, -10, 12, 0}};
    for (const auto& c : cards) {
        auto card = std::make_shared<plat::Container>();
        card->setPos(c.x, c.y);
        card->setRotation(c.rot);
        if (c.word == 0) {
            card->addChild(makeCardBack());
        } else {
            card->addChild(makeFaceHolder());
            // The number is padded to two digits, so word 3 asks for word03.png. Both middle cards
            // use the same word, which makes them a pair.
            auto pic = libraryPicture(host, QStringLiteral("Library/words/word%1.png").arg(c.word, 2, 10, QChar(u'0')));
            pic->setPos(-70, -70);
            // Fits the picture to the 135 units of a face whatever its own width. A picture
            // without width keeps its scale, as the division would have no meaning.
            if (pic->width() > 0) pic->setScale(135.0 / pic->width());
            card->addChild(pic);
        }
        page->addChild(card);
    }
    auto hint = artText(QStringLiteral("Find the pairs!"), 48, kInk, 600, 70, kDisplayFont);
    hint->setPos(-300, 90);
    page->addChild(hint);
    auto mascot = makeStillMascot(host, 170);
    mascot->setPos(300, 384 - 200);
    page->addChild(mascot);
    page->setMouseChildren(false);
    return page;
}

// The restart page: a big white card with two windows for the time and the
// score, over the background it receives.
ContainerPtr makeRestartPage(plat::Host& host) {
    auto page = std::make_shared<plat::Container>();
    page->setPos(512, 384);
    auto d = std::make_shared<plat::Drawing>();
    drawPanel(*d, QRectF(-366, -240, 760, 330), 40, QColor(0xFF, 0xF8, 0xE6), 7);
    d->lineStyle(4, QColor(0xE8, 0xD9, 0xB0));
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    // With the page at (512, 384) the two windows start at (482, 234) and (482, 354).
    // setFontStyle_Matching() puts the result texts at (510, 230) and (510, 350) on the root, and
    // the labels of the result board end at x 460. These three places have to be moved together.
    d->drawRoundRect(-30, -150, 390, 100, 26);
    d->drawRoundRect(-30, -30, 390, 100, 26);
    d->endFill();
    page->addChild(d);
    auto mascot = makeStillMascot(host, 190);
    mascot->setPos(-436, 384 - 212);  // clear of the corner star
    page->addChild(mascot);
    page->setMouseChildren(false);
    return page;
}

// The result board: the labels of the two result windows and a row of
// stars. It leaves the windows themselves free, so the result texts read
// through it when it is brought to the front.
ContainerPtr makeResultBoard() {
    auto board = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    drawPanel(*d, QRectF(180, 244, 280, 76), 38, QColor(0x5B, 0xC2, 0x5B), 6);
    drawPanel(*d, QRectF(180, 364, 280, 76), 38, QColor(0xFF, 0x8C, 0x42), 6);
    drawStar(*d, 442, 150, 30, QColor(0xFF, 0xD2, 0x4D));
    drawStar(*d, 522, 136, 40, QColor(0xFF, 0xD2, 0x4D));
    drawStar(*d, 602, 150, 30, QColor(0xFF, 0xD2, 0x4D));
    board->addChild(d);
    auto time = artText(QStringLiteral("Time"), 50, QColor(0xFF, 0xFF, 0xFF), 280, 70, kDisplayFont);
    time->setPos(180, 248);
    board->addChild(time);
    auto score = artText(QStringLiteral("Score"), 50, QColor(0xFF, 0xFF, 0xFF), 280, 70, kDisplayFont);
    score->setPos(180, 368);
    board->addChild(score);
    board->setMouseChildren(false);
    return board;
}

// The board behind the clock and the score: a cream board with a clock and
// a star in front of the two texts. Its top lies far above its origin, so
// at y 20 it hangs from the top edge and at y -100 it is out of sight.
ContainerPtr makeTimeScoreBoard() {
    auto board = std::make_shared<plat::Container>();
    // The panel reaches from 48 above to 84 below the origin. At y -100 its lower edge is at -16
    // and its shadow ends at -8, both above the screen; playStart() brings it down to 20.
    board->setPos(424, -100);
    auto d = std::make_shared<plat::Drawing>();
    drawPanel(*d, QRectF(0, -48, 290, 132), 30, QColor(0xFF, 0xF6, 0xD8), 6);
    // a clock
    d->lineStyle(4, kInk);
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    d->drawCircle(44, 12, 20);
    d->endFill();
    d->lineStyle(4, QColor(0xE2, 0x4B, 0x4B));
    d->moveTo(44, 12);
    d->lineTo(44, -1);
    d->moveTo(44, 12);
    d->lineTo(53, 16);
    // a star
    drawStar(*d, 44, 61, 22, QColor(0xFF, 0xD2, 0x4D));
    board->addChild(d);
    board->setMouseChildren(false);
    return board;
}

// The ready sign: a sunny banner over the cards.
ContainerPtr makeReadySign() {
    auto sign = std::make_shared<plat::Container>();
    sign->setPos(512, 436);
    auto d = std::make_shared<plat::Drawing>();
    drawPanel(*d, QRectF(-310, -85, 620, 170), 85, QColor(0xFF, 0xD2, 0x4D), 8);
    drawStar(*d, -242, 0, 32, QColor(0xFF, 0x8C, 0x42));
    drawStar(*d, 242, 0, 32, QColor(0xFF, 0x8C, 0x42));
    sign->addChild(d);
    auto t = artText(QStringLiteral("Get ready!"), 72, kInk, 400, 110, kDisplayFont);
    t->setPos(-200, -54);
    sign->addChild(t);
    sign->setMouseChildren(false);
    return sign;
}

// The preview's count: one big orange number in the middle of the free strip
// above the cards, where the eye already is.
std::shared_ptr<plat::TextField> makeCountText() {
    auto t = artText(QString(), 140, QColor(0xFF, 0x7A, 0x1A), 200, 170, kDisplayFont);
    // The box is 200 wide, so starting at 412 centres it on x 512. It ends at y 148, above the top
    // row of cards, whose edge is at 248 - 82 = 166.
    t->setPos(412, -22);
    return t;
}

}  // namespace

// ---- The placed objects ----------------------------------------------------

void MatchingGame::declare() {
    // Each entry pairs a factory with a binder: the first makes the object, the second stores it
    // in the member that the rest of the game uses. Both may run long after declare() has
    // returned, so this MatchingGame has to stay alive and in place.
    auto place = [this](const QString& name, std::function<ObjectPtr()> make, std::function<void(const ObjectPtr&)> bind) {
        root.place(kScene, 1, 1, {name, std::move(make), std::move(bind)});
    };
    // The returned binder refers to the member passed in, not to a copy, so it may be handed only
    // fields that live as long as the object.
    auto container = [](ContainerPtr& field) {
        return [&field](const ObjectPtr& o) { field = plat::as<plat::Container>(o); };
    };
    place(QStringLiteral("bg_Matching"),
          [] {
              auto c = std::make_shared<plat::Container>();
              c->setPos(512, 384);
              return c;
          },
          container(bg_Matching));
    for (int i = 0; i < kCards; ++i) {
        place(QStringLiteral("mc%1").arg(i + 1),
              [i] { return makeCard(i); },
              [this, i](const ObjectPtr& o) {
                  mc[i] = plat::as<plat::Container>(o);
                  // The sides are looked up inside the card just bound. When a binder gets no
                  // card, both side pointers become null with it instead of pointing at an older
                  // card's sides.
                  mcFront[i] = mc[i] ? plat::as<plat::Container>(mc[i]->childByName(QStringLiteral("mcFront%1").arg(i + 1)))
                                     : nullptr;
                  mcBack[i] = mc[i] ? plat::as<plat::Container>(mc[i]->childByName(QStringLiteral("mcBack%1").arg(i + 1)))
                                    : nullptr;
              });
    }
    place(QStringLiteral("Board_TimeScore"), [] { return makeTimeScoreBoard(); }, container(Board_TimeScore));
    place(QStringLiteral("showCardMatching_txt"), [] { return makeCountText(); },
          [this](const ObjectPtr& o) { showCardMatching_txt = plat::as<plat::TextField>(o); });
    place(QStringLiteral("readyMatching"), [] { return makeReadySign(); }, container(readyMatching));
    place(QStringLiteral("StartGamePage"), [this] { return makeStartPage(root.host()); }, container(StartGamePage));
    place(QStringLiteral("startGame_btn"),
          [] {
              auto c = std::make_shared<plat::Container>();
              c->setPos(512, 620);
              return c;
          },
          container(startGame_btn));
    place(QStringLiteral("RestartGamePage"), [this] { return makeRestartPage(root.host()); }, container(RestartGamePage));
    place(QStringLiteral("restartGame_btn"),
          [] {
              auto c = std::make_shared<plat::Container>();
              c->setPos(512, 590);
              return c;
          },
          container(restartGame_btn));
    // Once brought to the front the board is held by code: the frame no
    // longer takes it away, and its field keeps it until the game does.
    place(QStringLiteral("txt_Time_ScoreMatching"), [] { return makeResultBoard(); },
          container(txt_Time_ScoreMatching));
}

// Pictures that a panel receives go beneath the panel's own art.
void MatchingGame::loadPanel(const ContainerPtr& panel, const QString& path, double x, double y) {
    // Without a panel there is nothing to hold the picture, so no loader is made and nothing is
    // loaded.
    if (!panel) return;
    auto l = std::make_shared<plat::PictureLoader>(root.host().assets());
    l->setPos(x, y);
    panel->addChildAt(l, 0);
    l->load(path);
}

// ---- Entering the scene ----------------------------------------------------

void MatchingGame::script() {
    root.stop();
    setStretchToFit(root.host());

    // Nothing of an earlier game on this frame goes on.
    takeAwayVisit();
    // A child of the scene's scope ends with the scene at the latest, and can be closed earlier by
    // a restart without touching the scene itself.
    gameScope_ = root.sceneScope().child();

    thumbMatching1.clear();
    thumbMatching2.clear();
    backCards.clear();
    // Splits the faces into first and second halves of the pairs: pair 3 takes faces 6 and 7.
    // Entry k of both lists later receives the same picture.
    for (int p = 0; p < kPairs; ++p) {
        thumbMatching1.push_back(mcFront[2 * p]);
        thumbMatching2.push_back(mcFront[2 * p + 1]);
    }
    for (int i = 0; i < kCards; ++i) backCards.push_back(mcBack[i]);

    clicked1Time = false;
    checkFinish = 0;
    restartGame_btn->setVisible(false);
    readyMatching->setVisible(false);
    scrollFalseMatching = 0;
    scrollTrueMatching = 0;
    sumScrollMatching = 0;
    ShowTextScrollMatching.clear();
    myFont_Matching = plat::DisplayFont(kDisplayFont);
    txt_Time_ScoreMatching->setVisible(false);
    // Milliseconds for one round: 180 ticks of the clock, or three minutes.
    timeDefault = 180000;

    loadPanel(StartGamePage, kBackground, -512, -384);
    loadPanel(startGame_btn, kStartPicture, -140, -50);
    loadPanel(RestartGamePage, kBackground, -512, -384);
    loadPanel(restartGame_btn, kRestartPicture, -140, -50);

    create_MatchingGame_START_BACKbtn();
    create_MatchingGame_START_HOMEbtn();

    loadPanel(bg_Matching, kBackground, -512, -384);

    // Order matters here: loading reads the numbers that were just drawn, and the shuffle works on
    // thumbMathGame, which has to be filled first.
    RandomPicName();
    LoadImagePicName();
    thumbMathGame.assign(mc.begin(), mc.end());
    RandomPicPosition();

    for (auto& card : thumbMathGame) card->setVisible(false);
    RestartGamePage->setVisible(false);

    startGame_btn->onTap([this](const PointerEvent& e) { startGame(e); });
    restartGame_btn->onTap([this](const PointerEvent& e) { restartGame(e); });
    // The taps can be attached this early because the cards are still hidden, and the preview then
    // hides the backs, which are what takes the taps.
    attachCardTaps(true);
}

// ---- The deal --------------------------------------------------------------

void MatchingGame::RandomPicName() {
    numPicName.clear();
    for (int n = 1; n <= 20; ++n) numPicName.push_back(n);
    numPicRandom.assign(kPairs, 0);
    for (int k = 0; k < kPairs; ++k) {
        int r = static_cast<int>(root.host().random().next() * static_cast<double>(numPicName.size()));
        // Keeps the index inside the list even if the random value should come out as 1, which
        // would otherwise point one past the end.
        r = std::clamp(r, 0, static_cast<int>(numPicName.size()) - 1);
        numPicRandom[k] = numPicName[r];
        numPicName.erase(numPicName.begin() + r);
        root.host().trace().write(QStringLiteral("array Random [%1]  ::  %2").arg(k).arg(numPicRandom[k]));
    }
}

void MatchingGame::LoadImagePicName() {
    auto put = [this](const ContainerPtr& face, int k) {
        if (!face) return;
        // A face holds one picture: a new deal's takes the place of the last.
        LoaderPtr loader = plat::as<plat::PictureLoader>(face->childByName(QStringLiteral("face")));
        if (!loader) {
            loader = std::make_shared<plat::PictureLoader>(root.host().assets());
            loader->setName(QStringLiteral("face"));
            loader->setPos(-70, -70);
            // At this scale a picture 150 units wide covers 135, from -70 to 65, the area that the
            // card leaves for it.
            loader->setScale(0.9);
            face->addChild(loader);
        }
        // On a restart the loader still holds the picture of the last deal, so that one is taken
        // out before the new one is asked for.
        loader->unload();
        loader->load(QStringLiteral("Vocab_Menu/PIC_VOCAB/vocab%1.jpg").arg(numPicRandom[k]));
    };
    for (int k = 0; k < kPairs; ++k) put(thumbMatching1[k], k);
    for (int k = 0; k < kPairs; ++k) put(thumbMatching2[k], k);
}

// Swaps positions, not list entries: a card keeps its index, and with it its pair, wherever it
// lies. Sorting or shuffling thumbMathGame itself would break the index / 2 rule in openCard(). It
// starts from the present layout, so a restart mixes the last round's places further.
void MatchingGame::RandomPicPosition() {
    const int n = static_cast<int>(thumbMathGame.size());
    for (int i = 0; i < n; ++i) {
        int j = static_cast<int>(root.host().random().next() * n);
        j = std::clamp(j, 0, n - 1);
        auto& a = thumbMathGame[j];
        auto& b = thumbMathGame[i];
        // Both coordinates are saved before a moves, since b needs them afterwards. When i and j
        // are equal, the card is simply put back where it was.
        const double ax = a->x(), ay = a->y();
        a->setPos(b->x(), b->y());
        b->setPos(ax, ay);
    }
}

// ---- Start, preview and play start -----------------------------------------

void MatchingGame::startGame(const PointerEvent&) {
    StartGamePage->setVisible(false);
    startGame_btn->setVisible(false);
    // Called before the cards become visible, so their backs are already hidden when they appear
    // and the player sees only faces.
    showCardMatching();
    emptyPictureButton(MatchingGame_START_BACKbtn, MatchingGame_START_BACKbtn_Loader);
    emptyPictureButton(MatchingGame_START_HOMEbtn, MatchingGame_START_HOMEbtn_Loader);
    create_MatchingGame_InTimeCount_BACKbtn();
    create_MatchingGame_InTimeCount_HOMEbtn();
    for (auto& card : thumbMathGame) card->setVisible(true);
}

// Starts the preview with the faces open. The count field is made visible at once, but its first
// number comes with the first tick a second later.
void MatchingGame::showCardMatching() {
    for (auto& back : backCards) back->setVisible(false);
    if (showCardDisappear) showCardDisappear->stop();
    showCardDisappear = std::make_unique<plat::IntervalTimer>(1000, gameScope_);
    timeShowCardMatching = 5000;
    showCardDisappear->onTick([this] { toTimeShowCarsMatching(); });
    showCardDisappear->start();
    showCardMatching_txt->setVisible(true);
}

// Counts in whole seconds from 5000 ms. The first four ticks show 5, 4, 3 and 2, the fifth swaps
// the number for the ready sign, and the sixth starts play, so the faces are open for about six
// seconds.
void MatchingGame::toTimeShowCarsMatching() {
    const plat::Ms s = timeShowCardMatching / 1000;
    if (s > 1) {
        showCardMatching_txt->setText(QString::number(s));
    } else if (s == 1) {
        showCardMatching_txt->setVisible(false);
        readyMatching->setVisible(true);
    } else {
        playStart();
    }
    timeShowCardMatching -= 1000;
}

void MatchingGame::playStart() {
    // Stopped but not destroyed, because this runs inside that timer's own tick and its callback
    // is still in progress.
    showCardDisappear->stop();
    readyMatching->setVisible(false);
    Board_TimeScore->setY(20);
    // This creates the clock and score fields, so it has to come before the lines below that set
    // their text. After takeAwayVisit() those pointers are null.
    CountDownTimeMatching();
    for (auto& back : backCards) back->setVisible(true);
    create_MatchingGame_InGame_BACKbtn();
    create_MatchingGame_InGame_HOMEbtn();
    retireButton(MatchingGame_InTimeCount_BACKbtn, MatchingGame_InTimeCount_BACKbtn_Loader);
    retireButton(MatchingGame_InTimeCount_HOMEbtn, MatchingGame_InTimeCount_HOMEbtn_Loader);
    scroceMatching->setText(QStringLiteral("0"));
    scroceMatching->setVisible(true);
    timerMatching_txt->setText(QStringLiteral("00:00"));
    timerMatching_txt->setVisible(true);
}

// ---- The clock ---------------------------------------------------------------

void MatchingGame::setFontStyle_Matching() {
    myFormat_Matching = plat::TextFormat();
    myFormat_Matching.font = myFont_Matching.fontName();
    myFormat_Matching.size = 50;
    myFormat_Matching.color = QColor::fromRgb(kDisplayColor);
    myFormat_Matching.bold = true;
    // The result texts copy the clock's format and differ only in size, so a change to font,
    // colour or weight reaches all four.
    myFormat_ShowMatching = myFormat_Matching;
    myFormat_ShowMatching.size = 80;

    // Takes the last round's fields off the root before new ones replace them. Otherwise the root
    // would keep the old texts on display with no pointer left here to remove them.
    removeGameTexts();
    auto make = [this](const plat::TextFormat& f, const QString& text, double w, double h, double x, double y) {
        auto t = std::make_shared<plat::TextField>();
        t->setFormat(f);
        t->setBox(w, h);
        t->setPos(x, y);
        t->setText(text);
        // All four start hidden: playStart() shows the clock and the score, and the end of a round
        // shows the two results.
        t->setVisible(false);
        root.addChild(t);
        return t;
    };
    timerMatching_txt = make(myFormat_Matching, QStringLiteral("00:00"), 250, 60, 500, 0);
    scroceMatching = make(myFormat_Matching, QStringLiteral("00"), 150, 60, 500, 45);
    showTimeMatching_txt = make(myFormat_ShowMatching, QString(), 300, 110, 510, 230);
    showScoreMatching_txt = make(myFormat_ShowMatching, QString(), 200, 110, 510, 350);
}

void MatchingGame::CountDownTimeMatching() {
    setFontStyle_Matching();
    if (timerMatching) timerMatching->stop();
    timerMatching = std::make_unique<plat::IntervalTimer>(1000, gameScope_);
    timerCountMatching = timeDefault;
    timerMatching->onTick([this] { toTimeCodeMatching(); });
    timerMatching->start();
}

void MatchingGame::toTimeCodeMatching() {
    // The tick is subtracted before the text is made, so the first one shows 179000 ms. Tick 180
    // reaches zero, shows that time, and only then ends the round.
    timerCountMatching -= 1000;
    ShowTextScrollMatching = toTimeCode(std::max<qint32>(0, timerCountMatching));
    IntimeMatching();
    root.host().trace().write(QStringLiteral("time : ") + ShowTextScrollMatching + QStringLiteral(" score :  ") +
                       QString::number(sumScrollMatching));
    if (timerCountMatching <= 0) OutOfTime();
}

void MatchingGame::IntimeMatching() {
    if (!timerMatching_txt) {
        root.host().trace().write(QStringLiteral("Error Text"));
        return;
    }
    timerMatching_txt->setText(ShowTextScrollMatching);
}

// ---- Turns -------------------------------------------------------------------

void MatchingGame::attachCardTaps(bool on) {
    for (auto& back : backCards) {
        if (!back) continue;
        if (on)
            back->onTap([this](const PointerEvent& e) { openCard(e); });
        else
            back->offAll(plat::PointerKind::Tap);
    }
}

// Handles both halves of a turn, with clicked1Time telling them apart. Backs 6 and 7 both give
// pair 3 and count as a hit; 6 and 8 give pairs 3 and 4 and count as a miss. The card opened first
// relies on its hidden back getting no second tap, since the same card twice would compare as a
// pair.
void MatchingGame::openCard(const PointerEvent& e) {
    int place = -1;
    for (int i = 0; i < static_cast<int>(backCards.size()); ++i)
        if (backCards[i].get() == e.target) place = i;
    // A target that isn't one of the present backs ends here, which includes any tap that arrives
    // after the lists were cleared.
    if (place < 0) return;
    backCards[place]->setVisible(false);
    indexNum = place / 2;
    if (!clicked1Time) {
        clicked1Time = true;
        indexNum2 = indexNum;
    } else {
        // No third card may open while two are in view: it would overwrite indexNum, which the
        // delayed call still needs. Both outcomes switch the taps on again.
        attachCardTaps(false);
        clicked1Time = false;
        if (indexNum == indexNum2) {
            ++scrollTrueMatching;
            // The delay gets its own scope beneath the game's. A restart or an exit closes the
            // game scope and with it the pending turn, and turnDelayPending() can ask about this
            // one alone.
            turnScope_ = gameScope_.child();
            root.host().scheduler().after(kHitDelay, turnScope_, [this] {
                // Closed before the cards change, so turnDelayPending() already answers false
                // while disappearTime() runs.
                turnScope_.close();
                disappearTime();
            });
        } else {
            ++scrollFalseMatching;
            turnScope_ = gameScope_.child();
            root.host().scheduler().after(kMissDelay, turnScope_, [this] {
                turnScope_.close();
                giveBack();
            });
        }
    }
    // A hit adds one and a miss takes one away, so the score can fall below zero: two hits and
    // three misses give -1. The first card of a turn leaves it unchanged.
    sumScrollMatching = scrollTrueMatching - scrollFalseMatching;
    if (scroceMatching) scroceMatching->setText(QString::number(sumScrollMatching));
}

void MatchingGame::disappearTime() {
    // checkFinish counts the pairs cleared before this one. With six pairs, the sixth hit finds it
    // at 5 and ends the round.
    if (checkFinish == kPairs - 1) {
        RestartGamePage->setVisible(true);
        restartGame_btn->setVisible(true);
        if (timerMatching) timerMatching->stop();
        if (timerMatching_txt) timerMatching_txt->removeFromParent();
        if (scroceMatching) scroceMatching->removeFromParent();
        // The time shown is the text of the last tick, which is the time left and not the time
        // used.
        setResultText(showTimeMatching_txt, ShowTextScrollMatching);
        showTimeMatching_txt->setVisible(true);
        setResultText(showScoreMatching_txt, QString::number(sumScrollMatching));
        showScoreMatching_txt->setVisible(true);
        txt_Time_ScoreMatching->setVisible(true);
        // Adding it again puts it above the restart page. From then on the frame no longer removes
        // it, which is why takeAwayVisit() checks for it.
        root.addChild(txt_Time_ScoreMatching);
        retireButton(MatchingGame_InGame_BACKbtn, MatchingGame_InGame_BACKbtn_Loader);
        retireButton(MatchingGame_InGame_HOMEbtn, MatchingGame_InGame_HOMEbtn_Loader);
        Board_TimeScore->setY(-100);
        for (auto& card : thumbMathGame) card->setVisible(false);
        checkFinish = 0;
    } else {
        ++checkFinish;
    }
    attachCardTaps(true);
    // indexNum still names the pair just matched, because taps were off during the delay. After
    // the last pair this repeats what the finish has already done to these two cards.
    thumbMathGame[2 * indexNum]->setVisible(false);
    thumbMathGame[2 * indexNum + 1]->setVisible(false);
}

// Covers all four cards of the two pairs involved, though only two were opened. The other two are
// covered already, and neither pair can have been cleared, so no finished card comes back.
void MatchingGame::giveBack() {
    attachCardTaps(true);
    for (int pair : {indexNum, indexNum2}) {
        backCards[2 * pair]->setVisible(true);
        backCards[2 * pair + 1]->setVisible(true);
    }
}

// Called from the clock's tick, so the result fields exist: CountDownTimeMatching() made them
// before it started the timer. The score stays as it was at the last turn.
void MatchingGame::OutOfTime() {
    for (auto& card : thumbMathGame) card->setVisible(false);
    if (timerMatching) timerMatching->stop();
    if (scroceMatching) scroceMatching->setVisible(false);
    if (timerMatching_txt) timerMatching_txt->setVisible(false);
    RestartGamePage->setVisible(true);
    restartGame_btn->setVisible(true);
    txt_Time_ScoreMatching->setVisible(true);
    setResultText(showTimeMatching_txt, QStringLiteral("Time Out"));
    showTimeMatching_txt->setVisible(true);
    setResultText(showScoreMatching_txt, QString::number(sumScrollMatching));
    showScoreMatching_txt->setVisible(true);
}

// ---- Restart -------------------------------------------------------------------

void MatchingGame::restartGame(const PointerEvent&) {
    // Ends every delay of the last round, so a late hit or miss can't alter the new deal. The
    // fresh scope has to be in place before showCardMatching() starts its timer in it.
    gameScope_.close();
    gameScope_ = root.sceneScope().child();
    // After a time-out these two buttons are still up; after a finished round disappearTime() has
    // retired them already.
    retireButton(MatchingGame_InGame_BACKbtn, MatchingGame_InGame_BACKbtn_Loader);
    retireButton(MatchingGame_InGame_HOMEbtn, MatchingGame_InGame_HOMEbtn_Loader);

    for (auto& card : thumbMathGame) card->setVisible(true);
    RestartGamePage->setVisible(false);
    restartGame_btn->setVisible(false);
    if (showTimeMatching_txt) showTimeMatching_txt->setVisible(false);
    if (showScoreMatching_txt) showScoreMatching_txt->setVisible(false);
    txt_Time_ScoreMatching->setVisible(false);

    create_MatchingGame_InTimeCount_BACKbtn();
    create_MatchingGame_InTimeCount_HOMEbtn();

    // Same order as in script(): draw, load, shuffle. The card lists are kept from the start of
    // the visit, so they need no refilling.
    RandomPicName();
    LoadImagePicName();
    RandomPicPosition();

    scrollFalseMatching = 0;
    scrollTrueMatching = 0;
    sumScrollMatching = 0;
    clicked1Time = false;
    checkFinish = 0;
    attachCardTaps(true);

    for (auto& card : thumbMathGame) card->setVisible(true);
    for (auto& back : backCards) back->setVisible(true);

    showCardMatching();
    // The field was hidden while it still read 2, the last number of the previous preview.
    // Blanking it keeps that from showing until the first tick.
    showCardMatching_txt->setText(QString());
}

// ---- Back and Home ---------------------------------------------------------------

void MatchingGame::create_MatchingGame_START_BACKbtn() {
    buildPictureButton(root.host(), root, MatchingGame_START_BACKbtn, MatchingGame_START_BACKbtn_Loader, MatchingGame_START_BACKbtn_URL,
                       25, -70, 1, kBackPicture, [this](const PointerEvent& e) { gotoBack_Matching_StartPage(e); });
}
void MatchingGame::create_MatchingGame_START_HOMEbtn() {
    buildPictureButton(root.host(), root, MatchingGame_START_HOMEbtn, MatchingGame_START_HOMEbtn_Loader, MatchingGame_START_HOMEbtn_URL,
                       155, -70, 1, kHomePicture, [this](const PointerEvent& e) { gotoHome_Matching_StartPage(e); });
}
void MatchingGame::create_MatchingGame_InTimeCount_BACKbtn() {
    buildPictureButton(root.host(), root, MatchingGame_InTimeCount_BACKbtn, MatchingGame_InTimeCount_BACKbtn_Loader,
                       MatchingGame_InTimeCount_BACKbtn_URL, 25, -70, 1, kBackPicture,
                       [this](const PointerEvent& e) { gotoBack_Matching_InTimeCount(e); });
}
void MatchingGame::create_MatchingGame_InTimeCount_HOMEbtn() {
    buildPictureButton(root.host(), root, MatchingGame_InTimeCount_HOMEbtn, MatchingGame_InTimeCount_HOMEbtn_Loader,
                       MatchingGame_InTimeCount_HOMEbtn_URL, 155, -70, 1, kHomePicture,
                       [this](const PointerEvent& e) { gotoHome_Matching_InTimeCount(e); });
}
void MatchingGame::create_MatchingGame_InGame_BACKbtn() {
    buildPictureButton(root.host(), root, MatchingGame_InGame_BACKbtn, MatchingGame_InGame_BACKbtn_Loader,
                       MatchingGame_InGame_BACKbtn_URL, 25, -70, 1, kBackPicture,
                       [this](const PointerEvent& e) { gotoBack_Matching_InGame(e); });
}
void MatchingGame::create_MatchingGame_InGame_HOMEbtn() {
    buildPictureButton(root.host(), root, MatchingGame_InGame_HOMEbtn, MatchingGame_InGame_HOMEbtn_Loader,
                       MatchingGame_InGame_HOMEbtn_URL, 155, -70, 1, kHomePicture,
                       [this](const PointerEvent& e) { gotoHome_Matching_InGame(e); });
}

// Back leads to the game menu and Home to the main menu from every stage; the handlers differ only
// in which button calls them.
void MatchingGame::gotoBack_Matching_StartPage(const PointerEvent&) { leaveGame(scenes::kGameMenu); }
void MatchingGame::gotoHome_Matching_StartPage(const PointerEvent&) { leaveGame(scenes::kMainMenu); }
void MatchingGame::gotoBack_Matching_InTimeCount(const PointerEvent&) { leaveGame(scenes::kGameMenu); }
void MatchingGame::gotoHome_Matching_InTimeCount(const PointerEvent&) { leaveGame(scenes::kMainMenu); }
void MatchingGame::gotoBack_Matching_InGame(const PointerEvent&) { leaveGame(scenes::kGameMenu); }
void MatchingGame::gotoHome_Matching_InGame(const PointerEvent&) { leaveGame(scenes::kMainMenu); }

// Every way out of the game does the same: jump, then stop whatever still runs
// and take away everything of this visit that is still on the root object,
// whichever page it was left from.
void MatchingGame::leaveGame(const QString& scene) {
    root.gotoScene(scene);
    takeAwayVisit();
}

// Runs both on leaving and at the start of script(), so it must cope with fields that were never
// filled. It leaves mc, mcFront and mcBack alone, because script() calls it first and then builds
// the lists from them.
void MatchingGame::takeAwayVisit() {
    stopClocks();
    gameScope_.close();
    retireButton(MatchingGame_START_BACKbtn, MatchingGame_START_BACKbtn_Loader);
    retireButton(MatchingGame_START_HOMEbtn, MatchingGame_START_HOMEbtn_Loader);
    retireButton(MatchingGame_InTimeCount_BACKbtn, MatchingGame_InTimeCount_BACKbtn_Loader);
    retireButton(MatchingGame_InTimeCount_HOMEbtn, MatchingGame_InTimeCount_HOMEbtn_Loader);
    retireButton(MatchingGame_InGame_BACKbtn, MatchingGame_InGame_BACKbtn_Loader);
    retireButton(MatchingGame_InGame_HOMEbtn, MatchingGame_InGame_HOMEbtn_Loader);
    removeGameTexts();
    // Null from here until the next round makes new ones. IntimeMatching() and openCard() test for
    // this before they write.
    timerMatching_txt.reset();
    scroceMatching.reset();
    showTimeMatching_txt.reset();
    showScoreMatching_txt.reset();
    // The result board stays on the root object once code holds it.
    if (txt_Time_ScoreMatching && root.isCodeHeld(txt_Time_ScoreMatching.get())) {
        txt_Time_ScoreMatching->removeFromParent();
        txt_Time_ScoreMatching.reset();
    }
    thumbMathGame.clear();
    backCards.clear();
    thumbMatching1.clear();
    thumbMatching2.clear();
}

// ---- Helpers ---------------------------------------------------------------------

bool MatchingGame::turnDelayPending() const { return turnScope_.isOpen(); }

// The timers are stopped but kept; the next preview or round replaces them with new ones.
void MatchingGame::stopClocks() {
    if (showCardDisappear) showCardDisappear->stop();
    if (timerMatching) timerMatching->stop();
}

// Takes the fields off the root but keeps the pointers, so a caller that is finished with them has
// to reset or replace them itself.
void MatchingGame::removeGameTexts() {
    for (auto* t : {&timerMatching_txt, &scroceMatching, &showTimeMatching_txt, &showScoreMatching_txt})
        if (*t) (*t)->removeFromParent();
}

// A result text keeps its box, unless the text would be cut off by it: then
// the box grows to the right to hold it ("Time Out" at 80 pt is wider than
// 300 units in the display font).
void MatchingGame::setResultText(const std::shared_ptr<plat::TextField>& field, const QString& text) {
    if (!field) return;
    field->setText(text);
    // The 8 extra units leave a little air beside the measured text. A text 330.2 wide needs
    // 338.2, so a box of 300 grows to 339. It is never made narrower; each round starts again with
    // new fields of the normal width.
    const double need = QFontMetricsF(field->qfont()).horizontalAdvance(text) + 8;
    if (need > field->boxWidth()) field->setBox(std::ceil(need), field->boxHeight());
}

// Puts a button out of use: its picture out of its holder, then the empty
// holder off the root object.
void MatchingGame::retireButton(ContainerPtr& holder, LoaderPtr& loader) {
    // The picture goes while the holder is still at hand, as both calls work on the same holder.
    emptyPictureButton(holder, loader);
    removePictureButton(holder);
}

}  // namespace learning
