#include "menus.h"

#include "app.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <set>
#include <vector>

namespace learning {

namespace {

// ---- the owl: MainVocab -------------------------------------------------------
//
// A round orange owl in a graduation cap that stands on the meadow between the
// menu's buttons and the tree, bobs gently, blinks, and waves with a speech
// bubble ("Hello!", later "สวัสดี!"). Vector art, so it stays crisp at the
// menu's scale of 2.3.
//
// Registration: the symbol's origin lies up and to the left of the owl, so
// that at (200, 300) and scale 2.3 its feet stand at about (410, 600) on the
// stage. All the art below is drawn around the feet.

const QColor kBody(0xF3, 0x9A, 0x3D);
const QColor kWing(0xD8, 0x74, 0x28);
const QColor kFace(0xFF, 0xF3, 0xDC);
const QColor kBelly(0xFF, 0xD9, 0x9E);
const QColor kFeather(0xE0, 0x84, 0x30);
const QColor kBeak(0xFF, 0xC2, 0x2E);
const QColor kCap(0x3B, 0x4A, 0x8C);
const QColor kTassel(0xFF, 0xD2, 0x3F);
constexpr double kLine = 2.4;  // outline width in the symbol's units (about 5.5 px on the menu)

constexpr double kFeetX = 91, kFeetY = 130;  // the feet in the symbol's coordinates

// Wave runs: first frame, and the bubble's text.
struct Wave {
    int first;
    const char* text;
};
constexpr Wave kWaves[] = {{6, "Hello!"}, {86, "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35!"}};
constexpr int kWaveLength = 40;
constexpr int kBlinks[] = {62, 118};  // first frame of each blink (three frames long)

// The owl's large drawings are kept as bitmaps: moving them (the owl's bob)
// costs a copy, not the curves again.
std::shared_ptr<plat::Drawing> snapshotDrawing() {
    auto d = std::make_shared<plat::Drawing>();
    d->setCacheAsBitmap(true);
    return d;
}

QPainterPath polygon(std::initializer_list<QPointF> pts) {
    QPainterPath p;
    bool first = true;
    for (const QPointF& q : pts) {
        if (first) p.moveTo(q);
        else p.lineTo(q);
        first = false;
    }
    p.closeSubpath();
    return p;
}

std::shared_ptr<plat::Drawing> makeWing(bool right, int angles) {
    // Hangs down from its shoulder (the origin). It turns through the same
    // few angles in every loop: a bitmap for each, painted once.
    auto d = snapshotDrawing();
    d->setBitmapVariants(angles);
    d->lineStyle(kLine, kInk);
    d->beginFill(kWing);
    QPainterPath p;
    p.moveTo(0, 0);
    p.cubicTo(right ? 14 : -14, 4, right ? 12 : -12, 32, 0, 40);
    p.cubicTo(right ? -10 : 10, 30, right ? -8 : 8, 6, 0, 0);
    d->drawPath(p);
    d->endFill();
    // two feather marks
    d->lineStyle(1.6, kInk, 0.55);
    d->moveTo(right ? 2 : -2, 14);
    d->lineTo(right ? 6 : -6, 20);
    d->moveTo(right ? 1 : -1, 24);
    d->lineTo(right ? 5 : -5, 30);
    return d;
}

std::shared_ptr<plat::Drawing> makeTorso() {
    auto d = snapshotDrawing();
    // ear tufts, behind the body
    d->lineStyle(kLine, kInk);
    d->beginFill(kBody);
    d->drawPath(polygon({{-36, -76}, {-44, -101}, {-16, -88}}));
    d->drawPath(polygon({{36, -76}, {44, -101}, {16, -88}}));
    d->endFill();
    // the round body
    d->beginFill(kBody);
    d->drawEllipse(-40, -92, 80, 90);
    d->endFill();
    // belly with feather scallops
    d->noLine();
    d->beginFill(kBelly);
    d->drawEllipse(-25, -42, 50, 38);
    d->endFill();
    d->lineStyle(1.7, kFeather);
    for (int row = 0; row < 3; ++row) {
        const double y = -33 + row * 9;
        const int n = row == 1 ? 3 : 2;
        for (int i = 0; i < n; ++i) {
            const double x = (i - (n - 1) / 2.0) * 11;
            d->moveTo(x - 4, y);
            d->lineTo(x, y + 3.5);
            d->lineTo(x + 4, y);
        }
    }
    // face: two pale discs round the eyes
    d->lineStyle(kLine, kInk);
    d->beginFill(kFace);
    d->drawCircle(-15, -62, 17);
    d->drawCircle(15, -62, 17);
    d->endFill();
    // cheeks
    d->noLine();
    d->beginFill(QColor(0xFF, 0x7E, 0x9D), 0.55);
    d->drawEllipse(-35, -50, 11, 6.5);
    d->drawEllipse(24, -50, 11, 6.5);
    d->endFill();
    // beak
    d->lineStyle(2, kInk);
    d->beginFill(kBeak);
    d->drawPath(polygon({{-6.5, -53}, {6.5, -53}, {0, -41}}));
    d->endFill();
    // graduation cap with its tassel
    d->lineStyle(kLine, kInk);
    d->beginFill(kCap);
    d->drawRect(-14, -99, 28, 10);
    d->drawPath(polygon({{-30, -101}, {0, -112}, {30, -101}, {0, -90}}));
    d->endFill();
    d->lineStyle(2, kTassel);
    d->moveTo(0, -101);
    d->lineTo(22, -98);
    d->lineTo(24, -86);
    d->lineStyle(1.4, kInk);
    d->beginFill(kTassel);
    d->drawCircle(24, -85, 3);
    d->endFill();
    return d;
}

std::shared_ptr<plat::Drawing> makeEyes(bool open) {
    auto d = snapshotDrawing();
    if (open) {
        d->lineStyle(1.8, kInk);
        d->beginFill(Qt::white);
        d->drawCircle(-15, -62, 11.5);
        d->drawCircle(15, -62, 11.5);
        d->endFill();
        d->noLine();
        d->beginFill(kInk);
        d->drawCircle(-13, -61, 6.8);
        d->drawCircle(13, -61, 6.8);
        d->endFill();
        d->beginFill(Qt::white);
        d->drawCircle(-11, -64, 2.4);
        d->drawCircle(15, -64, 2.4);
        d->endFill();
    } else {
        // closed: two happy arcs
        d->lineStyle(3, kInk);
        for (double cx : {-15.0, 15.0}) {
            d->moveTo(cx - 8, -63);
            d->lineTo(cx - 4, -58.5);
            d->lineTo(cx, -57.5);
            d->lineTo(cx + 4, -58.5);
            d->lineTo(cx + 8, -63);
        }
    }
    return d;
}

std::shared_ptr<plat::Drawing> makeFeet() {
    auto d = snapshotDrawing();
    d->lineStyle(2, kInk);
    d->beginFill(kBeak);
    for (double cx : {-14.0, 14.0}) {
        d->drawEllipse(cx - 10, -6, 8, 8);
        d->drawEllipse(cx - 4, -5, 8, 8);
        d->drawEllipse(cx + 2, -6, 8, 8);
    }
    d->endFill();
    return d;
}

std::shared_ptr<plat::Drawing> makeShadow(int widths) {
    // Kept for each width it takes as the owl bobs.
    auto d = snapshotDrawing();
    d->setBitmapVariants(widths);
    d->beginFill(QColor(0x1d, 0x4a, 0x20), 0.22);
    d->drawEllipse(-40, -5, 80, 11);
    d->endFill();
    return d;
}

struct Bubble {
    std::shared_ptr<plat::Container> box;
    std::shared_ptr<plat::TextField> text;
};

Bubble makeBubble(const QString& text, int scales) {
    // Its origin is the tip of its tail, which points down at the owl's head.
    // Kept as bitmaps, one for each scale of its pop: its text is laid out
    // once, not in every frame.
    Bubble b;
    b.box = std::make_shared<plat::Container>();
    b.box->setCacheAsBitmap(true);
    b.box->setBitmapVariants(scales);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(-38, -38, 80, 30), 15, 15);
    shape = shape.united(polygon({{-24, -12}, {-6, -12}, {-19, 5}})).simplified();
    auto d = std::make_shared<plat::Drawing>();
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.15);
    plat::drawRaised(*d, shape, Qt::white, 2.2, kInk, shadow, QPointF(2, 3));
    b.box->addChild(d);
    b.text = makeLabel(text, 15, QColor(0x7A, 0x2E, 0xC4), 80, 24);
    b.text->setPos(-38, -36.5);
    b.box->addChild(b.text);
    return b;
}

// How far the wing is raised and how it waves, `t` frames into a wave run.
double wingAngle(int t) {
    constexpr double rest = -10, up = -128;
    if (t < 0 || t >= kWaveLength) return rest;
    if (t < 5) return rest + (up - rest) * (t + 1) / 6.0;
    if (t >= kWaveLength - 5) return rest + (up - rest) * (kWaveLength - t) / 6.0;
    return up + 22 * std::sin(2 * M_PI * (t - 5) / 10.0);
}

// The bubble's size `t` frames into a wave run: it pops up, then shrinks away.
double bubbleScale(int t) {
    static constexpr double pop[] = {0.35, 0.7, 1.08, 1.0};
    t = std::max(t, 0);
    return t < 4 ? pop[t] : t >= kWaveLength - 3 ? 1.0 - 0.25 * (t - (kWaveLength - 4)) : 1.0;
}

// How many different values `f` takes from `from` to `to`.
int distinctValues(double (*f)(int), int from, int to) {
    std::set<double> seen;
    for (int t = from; t <= to; ++t) seen.insert(f(t));
    return int(seen.size());
}

// How high the owl has bobbed up, `f` frames into the loop: a gentle bob,
// four times a loop. Worked out from where the frame stands in its half
// loop (two bobs), so that frames of the same height give the very same
// value: the heights a loop takes can be counted.
double bobHeight(int f) {
    constexpr int half = Menus::kMascotFrames / 2;
    const int g = f % half;
    const int h = std::min(g, half - g);
    return 2.6 * (1 - std::cos(2 * M_PI * h / (Menus::kMascotFrames / 4.0))) / 2;
}

// The height `y` (in the parent's units) moved to the nearest whole pixel on
// screen. The body's parts are bitmaps drawn at whole pixels: a body placed
// there moves only when its pixels do, and the frames between repaint none
// of it.
double onWholePixel(const plat::DisplayObject& o, double y) {
    const plat::Stage* stage = o.stage();
    if (!stage || !o.parent()) return y;
    const QTransform toScreen = o.parent()->globalTransform() * stage->viewTransform();
    if (toScreen.type() > QTransform::TxScale || toScreen.m22() == 0) return y;
    const double screenY = std::round(toScreen.map(QPointF(o.x(), y)).y());
    return (screenY - toScreen.dy()) / toScreen.m22();
}

ObjectPtr makeMascot() {
    auto clip = std::make_shared<plat::Clip>(Menus::kMascotFrames);
    clip->setName(QStringLiteral("MainVocab"));
    clip->setArtDamagesOnlyChanges(true);

    auto feet = std::make_shared<plat::Container>();
    feet->setPos(kFeetX, kFeetY);
    clip->addChild(feet);

    // The shadow narrows as the owl rises: one width for each height.
    auto shadow = makeShadow(distinctValues(bobHeight, 0, Menus::kMascotFrames - 1));
    feet->addChild(shadow);

    auto body = std::make_shared<plat::Container>();
    feet->addChild(body);
    auto wingL = makeWing(false, 2);
    wingL->setPos(-35, -60);
    body->addChild(wingL);
    auto wingR = makeWing(true, distinctValues(wingAngle, -1, kWaveLength - 1));  // at rest, and through a wave
    wingR->setPos(35, -60);
    body->addChild(makeTorso());
    auto eyesOpen = makeEyes(true);
    auto eyesShut = makeEyes(false);
    body->addChild(eyesOpen);
    body->addChild(eyesShut);
    body->addChild(wingR);
    feet->addChild(makeFeet());

    std::vector<Bubble> bubbles;
    for (const Wave& w : kWaves) {
        bubbles.push_back(makeBubble(QString::fromUtf8(w.text), distinctValues(bubbleScale, 0, kWaveLength - 1)));
        bubbles.back().box->setPos(18, -110);
        feet->addChild(bubbles.back().box);
    }

    clip->setFrameArt([=](plat::Clip&, int frame) {
        const int f = frame - 1;  // 0-based within the loop
        // The shadow follows the height the body is seen at, so that it
        // changes in the same frames.
        body->setY(onWholePixel(*body, -bobHeight(f)));
        shadow->setScale(1 + 0.05 * body->y(), 1);

        bool blink = false;
        for (int b : kBlinks) blink = blink || (frame >= b && frame < b + 3);
        eyesOpen->setVisible(!blink);
        eyesShut->setVisible(blink);

        const Wave* wave = nullptr;
        for (const Wave& w : kWaves)
            if (frame >= w.first && frame < w.first + kWaveLength) wave = &w;
        wingR->setRotation(wave ? wingAngle(frame - wave->first) : wingAngle(-1));
        wingL->setRotation(wave ? 8 : 10);
        for (size_t i = 0; i < bubbles.size(); ++i) {
            const bool shown = wave == &kWaves[i];
            bubbles[i].box->setVisible(shown);
            if (shown) bubbles[i].box->setScale(bubbleScale(frame - wave->first));
        }
    });
    return clip;
}

}  // namespace

void Menus::defineSymbols(plat::Host& host) { host.symbols().define(QStringLiteral("MainVocab"), makeMascot); }

// ---- main menu ----------------------------------------------------------------

void Menus::mainMenuScript() {
    root.stop();
    setStretchToFit(root.host());
    createBGMainMenu();
    createWORDMainMenu();
    createGAMEMainMenu();
    createPAINTMainMenu();
    createMascotMainMenu();
}

void Menus::createBGMainMenu() {
    buildPictureButton(root.host(), root, MainMenu_BG, MainMenu_Loader, MainMenu_URL, 0, 0, 1,
                       QStringLiteral("MainMenu/bg_MainMenu.jpg"));
}

void Menus::createWORDMainMenu() {
    buildPictureButton(root.host(), root, MainMenu_WORD, MainMenu_WORD_Loader, MainMenu_WORD_URL, -20, 280, 1,
                       QStringLiteral("MainMenu/word_menu.png"), [this](const PointerEvent& e) { gotoWORD_Page(e); });
}

void Menus::createGAMEMainMenu() {
    buildPictureButton(root.host(), root, MainMenu_GAME, MainMenu_GAME_Loader, MainMenu_GAME_URL, -20, 450, 1,
                       QStringLiteral("MainMenu/game_menu.png"), [this](const PointerEvent& e) { gotoGAME_Page(e); });
}

void Menus::createPAINTMainMenu() {
    buildPictureButton(root.host(), root, MainMenu_PAINT, MainMenu_PAINT_Loader, MainMenu_PAINT_URL, 720, 320, 1,
                       QStringLiteral("MainMenu/paint_menu.png"), [this](const PointerEvent& e) { gotoPAINT_Page(e); });
}

void Menus::createMascotMainMenu() {
    MainMenu_MASCOT = std::dynamic_pointer_cast<plat::Clip>(root.host().symbols().make(QStringLiteral("MainVocab")));
    if (!MainMenu_MASCOT) return;
    MainMenu_MASCOT->setScale(2.3, 2.3);
    MainMenu_MASCOT->setPos(200, 300);
    MainMenu_MASCOT->gotoAndPlay(1);
    root.addChild(MainMenu_MASCOT);
}

void Menus::removeAllMainChild() {
    if (MainMenu_MASCOT) root.removeChild(MainMenu_MASCOT);
    removePictureButton(MainMenu_WORD);
    removePictureButton(MainMenu_GAME);
    removePictureButton(MainMenu_PAINT);
    removePictureButton(MainMenu_BG);
}

void Menus::gotoWORD_Page(const PointerEvent&) {
    removeAllMainChild();
    root.gotoScene(scenes::kVocabMenu);
}

void Menus::gotoGAME_Page(const PointerEvent&) {
    removeAllMainChild();
    root.gotoScene(scenes::kGameMenu);
}

void Menus::gotoPAINT_Page(const PointerEvent&) {
    removeAllMainChild();
    root.gotoScene(scenes::kPaintMenu);
}

// ---- game menu ----------------------------------------------------------------

void Menus::gameMenuScript() {
    root.stop();
    setStretchToFit(root.host());
    createBGGameMenu();
    createMATCHINGGameMenu();
    createFILL_WORDGameMenu();
    createQUESTIONGameMenu();
    createJIGSAWGameMenu();
    createBACKGameMenu();
}

void Menus::createBGGameMenu() {
    buildPictureButton(root.host(), root, GameMenu_BG, GameMenu_Loader, GameMenu_URL, 0, 0, 1,
                       QStringLiteral("Game_Menu/bg_GameMenu.jpg"));
}

void Menus::createMATCHINGGameMenu() {
    buildPictureButton(root.host(), root, GameMenu_MATCHING, GameMenu_MATCHING_Loader, GameMenu_MATCHING_URL, 480, 470, 0.8,
                       QStringLiteral("Game_Menu/matching_menu.png"),
                       [this](const PointerEvent& e) { gotoMATCHING_Page(e); });
}

void Menus::createFILL_WORDGameMenu() {
    buildPictureButton(root.host(), root, GameMenu_FILL_WORD, GameMenu_FILL_WORD_Loader, GameMenu_FILL_WORD_URL, 80, 300, 1,
                       QStringLiteral("Game_Menu/fillword_menu.png"),
                       [this](const PointerEvent& e) { gotoFILL_WORD_Page(e); });
}

void Menus::createQUESTIONGameMenu() {
    buildPictureButton(root.host(), root, GameMenu_QUESTION, GameMenu_QUESTION_Loader, GameMenu_QUESTION_URL, 500, 150, 1,
                       QStringLiteral("Game_Menu/question_menu.png"),
                       [this](const PointerEvent& e) { gotoQUESTION_Page(e); });
}

void Menus::createJIGSAWGameMenu() {
    buildPictureButton(root.host(), root, GameMenu_JIGSAW, GameMenu_JIGSAW_Loader, GameMenu_JIGSAW_URL, 250, 60, 1,
                       QStringLiteral("Game_Menu/jigsaw_menu.png"),
                       [this](const PointerEvent& e) { gotoJIGSAW_Page(e); });
}

void Menus::createBACKGameMenu() {
    buildPictureButton(root.host(), root, GameMenu_BACK, GameMenu_BACK_Loader, GameMenu_BACK_URL, 25, -70, 1,
                       QStringLiteral("Game_Menu/PIC_BUTTON/backGame_btn.png"),
                       [this](const PointerEvent& e) { gotoBackGameMenu_Page(e); });
}

void Menus::removeAllGameChild() {
    const ContainerPtr holders[] = {GameMenu_MATCHING, GameMenu_FILL_WORD, GameMenu_QUESTION,
                                    GameMenu_JIGSAW,   GameMenu_BG,        GameMenu_BACK};
    const LoaderPtr loaders[] = {GameMenu_MATCHING_Loader, GameMenu_FILL_WORD_Loader, GameMenu_QUESTION_Loader,
                                 GameMenu_JIGSAW_Loader,   GameMenu_Loader,           GameMenu_BACK_Loader};
    for (int i = 0; i < 6; ++i) emptyPictureButton(holders[i], loaders[i]);
    // The empty holders are of no further use; letting them go keeps the root
    // from collecting six dead containers on every visit.
    for (const ContainerPtr& h : holders) removePictureButton(h);
}

void Menus::leaveGameMenu(const QString& scene) {
    // The target screen is built inside the jump; only then does the game
    // menu go, so the next picture drawn shows the new screen complete.
    root.gotoScene(scene);
    removeAllGameChild();
}

void Menus::gotoMATCHING_Page(const PointerEvent&) { leaveGameMenu(scenes::kMatchingGame); }
void Menus::gotoFILL_WORD_Page(const PointerEvent&) { leaveGameMenu(scenes::kFillWordGame); }
void Menus::gotoQUESTION_Page(const PointerEvent&) { leaveGameMenu(scenes::kQuestionGame); }
void Menus::gotoJIGSAW_Page(const PointerEvent&) { leaveGameMenu(scenes::kJigsawGame); }
void Menus::gotoBackGameMenu_Page(const PointerEvent&) { leaveGameMenu(scenes::kMainMenu); }

}  // namespace learning
