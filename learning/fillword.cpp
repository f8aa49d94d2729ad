/*
 * Runs a spelling game over three frames: a start page, a play page and a score page. The play
 * page loads the word list; each round then picks a word, lays out a tile per letter and takes
 * letters from on-screen keys or the keyboard. Both inputs meet in ProcessAnswer, which fills
 * tiles or counts misses. A win or a loss blocks input, shows the sign and starts a timer that
 * leads to the next word or the score. The list request, key listener and timers hang on
 * playScope_, which is closed before the page is left.
 */
#include "fillword.h"

#include "app.h"

#include <QPainterPath>

#include <cmath>

namespace learning {

namespace {

const QString kScene = scenes::kFillWordGame;
const QString kStartBackground = QStringLiteral("FillWord_Game/FillWordBG/fillWord_bg_F1.jpg");
const QString kPlayBackground = QStringLiteral("FillWord_Game/FillWordBG/fillWord_bg_F2.jpg");
const QString kList = QStringLiteral("FillWord_Game/fillword.xml");
const QString kBackPic = QStringLiteral("Game_Menu/PIC_BUTTON/backGame_btn.png");
const QString kHomePic = QStringLiteral("Game_Menu/PIC_BUTTON/homeGame_btn.png");
const QString kTile = QStringLiteral("Tile");
const QString kBlank = QStringLiteral("Blank");

// The tile row: one slot of 48 per character, at y 550.
constexpr double kSlot = 48;
// One tile per letter across the stage's 1024 leaves room for 21; a longer
// word runs off the stage, and every tile costs memory, so such a row is
// left out.
constexpr int kMaxWordLetters = 21;
constexpr double kTileY = 550;

// The letter keys: seven to a row, a to z, on the right of the picture.
constexpr int kKeysPerRow = 7;
// Key centres run from x 492 to 972, so with the radius of 36 the keys end at 1008, inside a stage
// of 1024. Four rows from y 165 put the lowest centre at 435 and its edge at 471, above the tiles
// at 550.
constexpr double kKeyX0 = 492, kKeyDX = 80;
constexpr double kKeyY0 = 165, kKeyDY = 90;
constexpr double kKeyRadius = 36;

// The picture frame of the play page's background, and the sign over it.
// The frame hangs kFrameDrop below the top of the stage's layout so that Back
// and Home, which reach about 105 down, stand clear of it: `image_mc`, and the
// picture at (80, 80) in it, move down with it.
constexpr double kFrameCX = 243;
constexpr double kFrameDrop = 48;

const QColor kSun(0xff, 0xd2, 0x3f);

std::shared_ptr<plat::TextField> makeText(double x, double y, double w, double h, double size, QColor color,
                                          bool bold = true, Qt::Alignment align = Qt::AlignHCenter) {
    auto t = makeLabel({}, size, color, w, h, align, {}, bold);
    t->setPos(x, y);
    return t;
}

std::shared_ptr<plat::Drawing> star(double x, double y, double size, QColor fill) {
    auto s = std::make_shared<plat::Drawing>();
    s->lineStyle(5, kInk);
    s->beginFill(fill);
    s->drawPath(starPath(0, 0, size, size * 0.44));
    s->endFill();
    s->setPos(x, y);
    return s;
}

// The shared panel, its top-left at (x, y).
std::shared_ptr<plat::Drawing> panel(double x, double y, double w, double h, QColor fill, double radius = 36) {
    auto d = makePanel(w, h, fill, radius);
    d->setPos(x, y);
    return d;
}

ContainerPtr holderAtOrigin() {
    auto c = std::make_shared<plat::Container>();
    c->setMouseEnabled(false);  // a background, never a control
    return c;
}

ContainerPtr pictureHolder() {
    auto c = holderAtOrigin();
    c->setPos(0, kFrameDrop);
    return c;
}

// The start page's board for the owl: the wooden frame of the play page,
// drawn here so that the score page, which shows the same background, has
// no empty frame behind its score.
ObjectPtr owlBoard() {
    const QRectF r(58, 58 + kFrameDrop, 368, 368);
    auto d = std::make_shared<plat::Drawing>();
    d->noLine();
    d->beginFill(QColor(0, 0, 0), 0.2);
    d->drawRoundRect(r.x() + 6, r.y() + 8, r.width(), r.height(), 26);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(QColor(0xd9, 0x94, 0x55));
    d->drawRoundRect(r.x(), r.y(), r.width(), r.height(), 26);
    d->endFill();
    d->lineStyle(4, kInk);
    d->beginFill(QColor(0xf5, 0xe3, 0xc0));
    d->drawRoundRect(r.x() + 14, r.y() + 14, r.width() - 28, r.height() - 28, 16);
    d->endFill();
    d->setMouseEnabled(false);
    return d;
}

QColor keyColour(int index) {
    static const QColor colours[] = {QColor(0xf0, 0x52, 0x4f), QColor(0xff, 0x8a, 0x2e), QColor(0x3c, 0xb5, 0x4a),
                                     QColor(0x2f, 0x8f, 0xe8), QColor(0x9b, 0x5d, 0xe5), QColor(0xef, 0x5d, 0xa8)};
    return colours[index % 6];
}

// A big round key with its letter, centred on its origin.
ContainerPtr makeLetterKey(int index) {
    auto key = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0, 0, 0), 0.2);
    d->drawCircle(3, 6, kKeyRadius);
    d->endFill();
    d->lineStyle(5, kInk);
    d->beginFill(keyColour(index));
    d->drawCircle(0, 0, kKeyRadius);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(255, 255, 255), 0.3);
    d->drawEllipse(-22, -29, 44, 20);
    d->endFill();
    key->addChild(d);
    auto t = makeText(-kKeyRadius, -35, 2 * kKeyRadius, 62, 44, Qt::white);
    t->setText(QString(QChar(u'a' + index)));
    key->addChild(t);
    // The circle and the letter take no pointer of their own, so a tap lands on the key, which is
    // where Add_Letter_Listener puts the handler.
    key->setMouseChildren(false);
    const int row = index / kKeysPerRow, col = index % kKeysPerRow;
    // The last row (v to z) sits in the middle.
    const int inRow = std::min(kKeysPerRow, 26 - row * kKeysPerRow);
    // Full rows have inRow 7 and no shift. The last row holds 26 - 21 = 5 keys, so it shifts by (7
    // - 5) / 2 = 1 column: v goes to 492 + 80 = 572 across and 165 + 270 = 435 down.
    const double shift = (kKeysPerRow - inRow) / 2.0;
    key->setPos(kKeyX0 + kKeyDX * (col + shift), kKeyY0 + kKeyDY * row);
    return key;
}

// The sign over the picture: frame 1 the word is won, frame 2 it is lost.
std::shared_ptr<plat::Clip> makeMessageBoard() {
    auto c = std::make_shared<plat::Clip>(2);
    c->setFrameArt([](plat::Clip& clip, int frame) {
        // The art is drawn anew for each frame, so the old children must go first or the two faces
        // would pile up. The frame numbers are fixed by the callers: CheckForWin goes to 1,
        // CheckForDefeat to 2.
        clip.removeChildren();
        const bool won = frame == 1;
        const double w = 400, h = 150;
        clip.addChild(panel(-w / 2, -h / 2, w, h, won ? QColor(0x4c, 0xc3, 0x5a) : QColor(0xff, 0x8a, 0x3d), 44));
        auto big = makeText(-w / 2, -h / 2 + 10, w, 86, 64, Qt::white);
        big->setText(won ? QStringLiteral("Great!") : QStringLiteral("Oh no!"));
        clip.addChild(big);
        auto small = makeText(-w / 2, -h / 2 + 90, w, 52, 32, QColor(0xff, 0xf6, 0xd8));
        small->setText(won ? QStringLiteral("เก่งมาก") : QStringLiteral("ไม่เป็นไรนะ"));
        clip.addChild(small);
        if (won) {
            clip.addChild(star(-w / 2 + 6, -h / 2 + 4, 34, kSun));
            clip.addChild(star(w / 2 - 8, h / 2 - 10, 30, QColor(0xff, 0x7a, 0xb6)));
        } else {
            // A little raindrop for a lost word.
            auto drop = std::make_shared<plat::Drawing>();
            drop->lineStyle(5, kInk);
            drop->beginFill(QColor(0x5d, 0xc8, 0xff));
            QPainterPath p;
            p.moveTo(0, -30);
            p.cubicTo(14, -10, 22, 2, 22, 12);
            p.cubicTo(22, 26, 11, 34, 0, 34);
            p.cubicTo(-11, 34, -22, 26, -22, 12);
            p.cubicTo(-22, 2, -14, -10, 0, -30);
            p.closeSubpath();
            drop->drawPath(p);
            drop->endFill();
            drop->setPos(w / 2 - 30, -h / 2 + 20);
            clip.addChild(drop);
        }
    });
    c->setPos(kFrameCX, 350 + kFrameDrop);
    c->setMouseEnabled(false);  // the keys beneath still take taps
    c->setVisible(false);
    return c;
}

ContainerPtr playButton(double x, double y) {
    // The leading blanks push the centred word to the right, clear of the triangle drawn at x 40
    // to 84. makeLabelButton returns a plain object pointer to a container, so the cast back holds
    // and the triangle can be added.
    auto b = plat::as<plat::Container>(makeLabelButton(QStringLiteral("   Play"), 320, 130, QColor(0x4c, 0xc3, 0x5a), 66));
    auto tri = std::make_shared<plat::Drawing>();
    tri->lineStyle(5, kInk);
    tri->beginFill(Qt::white);
    QPainterPath play;
    play.moveTo(40, 38);
    play.lineTo(40, 92);
    play.lineTo(84, 65);
    play.closeSubpath();
    tri->drawPath(play);
    tri->endFill();
    b->addChild(tri);
    b->setMouseChildren(false);
    b->setPos(x, y);
    return b;
}

// A small tile with a letter, as decoration.
ObjectPtr sampleTile(plat::Host& host, double x, double y, const QString& letter) {
    auto t = host.symbols().make(kTile);
    // The caller adds the result to a container without a test, so a missing symbol gives an empty
    // container instead of null.
    if (!t) return std::make_shared<plat::Container>();
    if (auto blank = plat::as<plat::TextField>(plat::as<plat::Container>(t)->childByName(kBlank)))
        blank->setText(letter);
    t->setPos(x, y);
    return t;
}

ContainerPtr mascotIn(plat::Host& host, double cx, double cy, double scale) {
    auto c = std::make_shared<plat::Container>();
    auto p = makeStillMascot(host, 110);
    // The mascot box is 110 wide with its corner at the origin; moving it by half puts its centre
    // there, so position and scale both act on the middle. At scale 1.7 it covers 187.
    p->setPos(-55, -55);
    c->addChild(p);
    c->setPos(cx, cy);
    c->setScale(scale);
    c->setMouseEnabled(false);
    return c;
}

using Field = ContainerPtr FillWordGame::*;
// Maps a letter's index, a = 0 to z = 25, to its named field. This table, kClicks and the
// character u'a' + index must keep the same order, or a key would hide one letter and answer
// another.
constexpr std::array<Field, 26> kLetterFields = {
    &FillWordGame::cha_btn_0,  &FillWordGame::cha_btn_1,  &FillWordGame::cha_btn_2,  &FillWordGame::cha_btn_3,
    &FillWordGame::cha_btn_4,  &FillWordGame::cha_btn_5,  &FillWordGame::cha_btn_6,  &FillWordGame::cha_btn_7,
    &FillWordGame::cha_btn_8,  &FillWordGame::cha_btn_9,  &FillWordGame::cha_btn_10, &FillWordGame::cha_btn_11,
    &FillWordGame::cha_btn_12, &FillWordGame::cha_btn_13, &FillWordGame::cha_btn_14, &FillWordGame::cha_btn_15,
    &FillWordGame::cha_btn_16, &FillWordGame::cha_btn_17, &FillWordGame::cha_btn_18, &FillWordGame::cha_btn_19,
    &FillWordGame::cha_btn_20, &FillWordGame::cha_btn_21, &FillWordGame::cha_btn_22, &FillWordGame::cha_btn_23,
    &FillWordGame::cha_btn_24, &FillWordGame::cha_btn_25};

using Click = void (FillWordGame::*)(const PointerEvent&);
constexpr std::array<Click, 26> kClicks = {
    &FillWordGame::Click_A, &FillWordGame::Click_B, &FillWordGame::Click_C, &FillWordGame::Click_D,
    &FillWordGame::Click_E, &FillWordGame::Click_F, &FillWordGame::Click_G, &FillWordGame::Click_H,
    &FillWordGame::Click_I, &FillWordGame::Click_J, &FillWordGame::Click_K, &FillWordGame::Click_L,
    &FillWordGame::Click_M, &FillWordGame::Click_N, &FillWordGame::Click_O, &FillWordGame::Click_P,
    &FillWordGame::Click_Q, &FillWordGame::Click_R, &FillWordGame::Click_S, &FillWordGame::Click_T,
    &FillWordGame::Click_U, &FillWordGame::Click_V, &FillWordGame::Click_W, &FillWordGame::Click_X,
    &FillWordGame::Click_Y, &FillWordGame::Click_Z};

// For buttons that code added to the root: both fields end null, so a later call finds nothing to
// do and the create functions start fresh. The holder is gone for good, unlike in emptyHolder.
void takeAway(ContainerPtr& holder, LoaderPtr& loader) {
    emptyPictureButton(holder, loader);
    removePictureButton(holder);
    holder.reset();
    loader.reset();
}

// For backgrounds whose holder is placed by the timeline: the picture and its loader go, but the
// holder stays in its field and in its frame.
void emptyHolder(const ContainerPtr& holder, LoaderPtr& loader) {
    if (loader) {
        loader->unload();
        if (holder) holder->removeChild(loader);
    }
    loader.reset();
}

std::shared_ptr<plat::TextField> blankOf(const ObjectPtr& tile) {
    auto c = plat::as<plat::Container>(tile);
    return c ? plat::as<plat::TextField>(c->childByName(kBlank)) : nullptr;
}

}  // namespace

// ---- The library -------------------------------------------------------------

void FillWordGame::defineSymbols(plat::Host& host) {
    // A letter slot, 48 wide, its registration point at its top-left corner;
    // its text field Blank is empty until the letter is found.
    host.symbols().define(kTile, [] {
        auto tile = std::make_shared<plat::Container>();
        auto d = std::make_shared<plat::Drawing>();
        // As wide as the 48-unit pitch of the row allows, and tall, so that a
        // letter in it reads as big as the letter on its key.
        d->beginFill(QColor(0, 0, 0), 0.2);
        d->drawRoundRect(4, 6, 45, 78, 12);
        d->endFill();
        d->lineStyle(4, kInk);
        d->beginFill(QColor(0xff, 0xfb, 0xee));
        d->drawRoundRect(1.5, 0, 45, 78, 12);
        d->endFill();
        d->noLine();
        d->beginFill(QColor(0xff, 0xd2, 0x4d));
        d->drawRoundRect(9, 66, 30, 6, 3);
        d->endFill();
        tile->addChild(d);
        auto blank = makeText(0, 2, kSlot, 64, 48, QColor(0x1f, 0x4e, 0x9c));
        blank->setName(kBlank);
        tile->addChild(blank);
        tile->setMouseEnabled(false);
        return tile;
    });
}

// ---- The placed objects ------------------------------------------------------

void FillWordGame::declare() {
    auto& r = root;
    // The binder keeps a raw pointer to a field of this object. That holds because the timeline
    // that runs it is the root, which also contains the game. An object that is not a container
    // leaves the field null.
    auto bindC = [](ContainerPtr* field) {
        return [field](const ObjectPtr& o) { *field = plat::as<plat::Container>(o); };
    };

    // Start page.
    r.place(kScene, 1, 1, {QStringLiteral("spell1_bg_mc"), holderAtOrigin, bindC(&spell1_bg_mc)});
    r.place(kScene, 1, 1, {QStringLiteral("board_spell"), owlBoard});
    r.place(kScene, 1, 1, {QStringLiteral("mascot_spell"), [this] { return mascotIn(root.host(), kFrameCX, 215 + kFrameDrop, 1.7); }});
    r.place(kScene, 1, 1, {QStringLiteral("sample_spell"), [this] {
                               auto c = std::make_shared<plat::Container>();
                               const QString word = QStringLiteral("abc");
                               // Three slots of 48 are 144 wide, so starting 72 left of the
                               // frame's middle puts the tiles at 171, 219 and 267 and centres the
                               // row on 243.
                               for (int i = 0; i < 3; ++i) c->addChild(sampleTile(root.host(), kFrameCX - 72 + kSlot * i, 318 + kFrameDrop, word.mid(i, 1)));
                               c->setMouseEnabled(false);
                               return c;
                           }});
    r.place(kScene, 1, 1, {QStringLiteral("title_spell"), [] {
                               auto c = std::make_shared<plat::Container>();
                               c->setPos(468, 170);
                               c->addChild(panel(0, 0, 510, 190, QColor(0x9b, 0x5d, 0xe5), 44));
                               auto en = makeText(0, 24, 510, 100, 64, Qt::white);
                               en->setText(QStringLiteral("Spell the Word"));
                               auto th = makeText(0, 112, 510, 66, 44, QColor(0xff, 0xf6, 0xd8));
                               th->setText(QStringLiteral("เติมคำ"));
                               c->addChild(en);
                               c->addChild(th);
                               c->addChild(star(8, 8, 28, kSun));
                               c->addChild(star(500, 182, 24, QColor(0x5d, 0xc8, 0xff)));
                               c->setMouseEnabled(false);
                               return c;
                           }});
    r.place(kScene, 1, 1, {QStringLiteral("PlayButtonSpell"), [] { return playButton(563, 420); }, bindC(&PlayButtonSpell)});

    // Play page.
    r.place(kScene, 2, 2, {QStringLiteral("spell2_bg_mc"), holderAtOrigin, bindC(&spell2_bg_mc)});
    r.place(kScene, 2, 2, {QStringLiteral("image_mc"), pictureHolder, bindC(&image_mc)});
    r.place(kScene, 2, 2, {QStringLiteral("badPanel_spell"), [] {
                               auto c = std::make_shared<plat::Container>();
                               // The tray of wrong letters, between the frame and the tiles at y 550.
                               c->addChild(panel(60, 484, 370, 58, QColor(0xff, 0xe4, 0xe1), 26));
                               auto cross = std::make_shared<plat::Drawing>();
                               cross->lineStyle(4, kInk);
                               cross->beginFill(QColor(0xf0, 0x52, 0x4f));
                               cross->drawCircle(0, 0, 24);
                               cross->endFill();
                               cross->lineStyle(7, Qt::white);
                               cross->moveTo(-9, -9);
                               cross->lineTo(9, 9);
                               cross->moveTo(9, -9);
                               cross->lineTo(-9, 9);
                               cross->setPos(98, 513);
                               c->addChild(cross);
                               c->setMouseEnabled(false);
                               return c;
                           }});
    // Placed on frames 2 and 3, unlike the tray around it, so it is still there on the score page;
    // hide_frame3 hides it and show_frame3 brings it back. The same span holds for MessageBoard
    // below.
    r.place(kScene, 2, 3, {QStringLiteral("BadLetters"),
                           [] { return makeText(132, 487, 290, 50, 34, QColor(0xd6, 0x33, 0x3a), true, Qt::AlignLeft); },
                           [this](const ObjectPtr& o) { BadLetters = plat::as<plat::TextField>(o); }});
    for (int i = 0; i < 26; ++i) {
        const Field f = kLetterFields[i];
        r.place(kScene, 2, 2, {QStringLiteral("cha_btn_%1").arg(i), [i] { return makeLetterKey(i); },
                               [this, f](const ObjectPtr& o) { this->*f = plat::as<plat::Container>(o); }});
    }
    r.place(kScene, 2, 3, {QStringLiteral("MessageBoard"), makeMessageBoard,
                           [this](const ObjectPtr& o) { MessageBoard = plat::as<plat::Clip>(o); }});

    // Score page.
    r.place(kScene, 3, 3, {QStringLiteral("spell3_bg_mc"), holderAtOrigin, bindC(&spell3_bg_mc)});
    r.place(kScene, 3, 3, {QStringLiteral("mascot_score_spell"), [this] {
                               auto c = std::make_shared<plat::Container>();
                               c->addChild(mascotIn(root.host(), kFrameCX - 40, 250, 1.7));
                               c->addChild(star(120, 120, 34, kSun));
                               c->addChild(star(370, 130, 28, QColor(0xff, 0x7a, 0xb6)));
                               c->addChild(star(360, 370, 32, QColor(0x5d, 0xc8, 0xff)));
                               c->setMouseEnabled(false);
                               return c;
                           }});
    r.place(kScene, 3, 3, {QStringLiteral("scorePanel_spell"), [] {
                               auto c = std::make_shared<plat::Container>();
                               c->addChild(panel(330, 196, 440, 280, QColor(0xff, 0xfb, 0xee), 44));
                               auto title = makeText(330, 210, 440, 64, 44, QColor(0xff, 0x7a, 0x3c));
                               title->setText(QStringLiteral("Score  คะแนน"));
                               c->addChild(title);
                               c->setMouseEnabled(false);
                               return c;
                           }});
    r.place(kScene, 3, 3, {QStringLiteral("replay_btn_spell"), [] {
                               auto b = plat::as<plat::Container>(
                                   makeLabelButton(QStringLiteral("Replay"), 280, 110, QColor(0xff, 0x9f, 0x2e), 54));
                               b->setMouseChildren(false);
                               b->setPos(410, 530);
                               return b;
                           },
                           bindC(&replay_btn_spell)});
}

// Null for an index outside 0 to 25 and for a key that is not bound, so callers test the result.
std::shared_ptr<plat::Container> FillWordGame::letterButton(int index) const {
    if (index < 0 || index >= 26) return nullptr;
    return this->*kLetterFields[index];
}

bool FillWordGame::onPlayPage() const { return root.currentScene() == kScene && root.currentFrameInScene() == 2; }

// ---- Start page ----------------------------------------------------------------

void FillWordGame::scriptF1() {
    root.stop();
    setStretchToFit(root.host());
    if (spell1_bg_mc) spell1_bg_Loader = loadInto(root.host(), *spell1_bg_mc, kStartBackground);
    createBACKSpelling();
    createHOMESpelling();
    if (PlayButtonSpell) PlayButtonSpell->onTap([this](const PointerEvent& e) { ButtonAction1(e); });
}

void FillWordGame::createBACKSpelling() {
    buildPictureButton(root.host(), root, Spelling_BACK, Spelling_BACK_Loader, Spelling_BACK_URL, 25, -70, 1, kBackPic,
                       [this](const PointerEvent& e) { gotoBackSpell_GameMenu_Page(e); });
}

void FillWordGame::createHOMESpelling() {
    buildPictureButton(root.host(), root, Spelling_HOME, Spelling_HOME_Loader, Spelling_HOME_URL, 155, -70, 1, kHomePic,
                       [this](const PointerEvent& e) { gotoHomeSpell_GameMenu_Page(e); });
}

// Back and Home were added to the root by code, so the timeline does not remove them with the
// frame; each handler that leaves the start page has to.
void FillWordGame::takeAwayStartButtons() {
    takeAway(Spelling_BACK, Spelling_BACK_Loader);
    takeAway(Spelling_HOME, Spelling_HOME_Loader);
}

void FillWordGame::gotoBackSpell_GameMenu_Page(const PointerEvent&) {
    takeAwayStartButtons();
    root.gotoScene(scenes::kGameMenu);
}

void FillWordGame::gotoHomeSpell_GameMenu_Page(const PointerEvent&) {
    takeAwayStartButtons();
    root.gotoScene(scenes::kMainMenu);
}

void FillWordGame::ButtonAction1(const PointerEvent&) {
    // A tap may still arrive once the page has changed; without this check it would restart a game
    // under way.
    if (root.currentScene() != kScene || root.currentFrameInScene() != 1) return;
    root.gotoFrame(2);
    // This may follow the move to frame 2 because the play page's Back and Home have fields of
    // their own; with shared fields this call could take away the buttons scriptF2 made.
    takeAwayStartButtons();
}

// ---- Play page -----------------------------------------------------------------

void FillWordGame::scriptF2() {
    root.stop();
    setStretchToFit(root.host());
    // Closing the old scope first drops the list request, key listener and timer of an earlier
    // visit, which would otherwise act on the state reset below. The new scope is a child of the
    // frame's, so it ends with the frame at the latest.
    playScope_.close();
    playScope_ = root.frameScope().child();
    // Until SetUp turns this on, ProcessAnswer drops the letters it is given, so nothing is judged
    // before a word exists.
    gameStarted = false;
    Words.clear();
    Clues.clear();
    poolQ.clear();
    selectQ.clear();
    Letters.clear();
    TileArray.clear();
    UsedCharacters.clear();
    FirstPlayThrough = true;
    MAX_QUESTION = 10;
    TOTAL_QUESTION = 0;
    countQ = 0;
    score = 0;
    DefeatCounter = 0;
    Win = false;
    Lose = false;
    CurrentWord.clear();
    spell_loadQPic = std::make_shared<plat::PictureLoader>(root.host().assets());
    if (spell2_bg_mc) spell2_bg_Loader = loadInto(root.host(), *spell2_bg_mc, kPlayBackground);

    // The keys come out once there is a word to spell.
    for (int i = 0; i < 26; ++i)
        if (auto b = letterButton(i)) b->setVisible(false);
    if (MessageBoard) MessageBoard->setVisible(false);
    if (BadLetters) BadLetters->setText({});

    // The request hangs on playScope_, so a reply that comes after the page was left is not
    // delivered. When the list cannot be read the keys stay hidden and no game starts, but Back
    // and Home, made below in any case, still lead away.
    root.host().assets().requestBytes(kList, playScope_, [this](const std::optional<QByteArray>& bytes) {
        if (!bytes) {
            root.host().trace().write(QStringLiteral("fillword: the list %1 could not be read").arg(kList));
            return;
        }
        processXML(*bytes);
    });
    createBACKSpelling_F2();
    createHOMESpelling_F2();
}

void FillWordGame::createBACKSpelling_F2() {
    buildPictureButton(root.host(), root, Spelling_BACK_F2, Spelling_BACK_F2_Loader, Spelling_BACK_F2_URL, 25, -70, 1, kBackPic,
                       [this](const PointerEvent& e) { gotoBackSpell_F2_GameMenu_Page(e); });
}

void FillWordGame::createHOMESpelling_F2() {
    buildPictureButton(root.host(), root, Spelling_HOME_F2, Spelling_HOME_F2_Loader, Spelling_HOME_F2_URL, 155, -70, 1, kHomePic,
                       [this](const PointerEvent& e) { gotoHomeSpell_F2_GameMenu_Page(e); });
}

void FillWordGame::leavePlayPage() {
    // The scope is closed first, so that no pending timer or list reply can start a word while the
    // page is being cleared. The tiles and both buttons are children of the root and have to be
    // removed here, as the timeline did not place them.
    playScope_.close();
    gameStarted = false;
    Win = false;
    Lose = false;
    clearWord();
    takeAway(Spelling_BACK_F2, Spelling_BACK_F2_Loader);
    takeAway(Spelling_HOME_F2, Spelling_HOME_F2_Loader);
}

void FillWordGame::gotoBackSpell_F2_GameMenu_Page(const PointerEvent&) {
    leavePlayPage();
    root.gotoScene(scenes::kGameMenu);
}

void FillWordGame::gotoHomeSpell_F2_GameMenu_Page(const PointerEvent&) {
    leavePlayPage();
    root.gotoScene(scenes::kMainMenu);
}

void FillWordGame::processXML(const QByteArray& data) {
    QString error;
    const auto doc = plat::parseXml(data, &error);
    if (!doc) {
        root.host().trace().write(QStringLiteral("fillword: the list %1 could not be read: %2").arg(kList, error));
        return;
    }
    // A row needs a word with at least one letter, or it could never be
    // spelt, and is left out. A row without a picture still plays: its
    // picture holder just stays empty.
    const auto rows = doc->childrenNamed(QStringLiteral("QUIZ"));
    // Counts the rows of the file from 0, including those left out, so the trace gives a row's
    // place in the file and not its place in Words.
    int index = 0;
    for (const auto* row : rows) {
        const QString q = row->attribute(QStringLiteral("Q"));
        const QString p = row->attribute(QStringLiteral("P"));
        if (q.trimmed().isEmpty()) {
            root.host().trace().write(QStringLiteral("fillword: row %1 of the list left out: no word (Q)").arg(index));
        } else if (q.size() > kMaxWordLetters) {
            root.host().trace().write(QStringLiteral("fillword: row %1 of the list left out: a word of %2 letters, at most %3 fit")
                                          .arg(index).arg(q.size()).arg(kMaxWordLetters));
        } else {
            if (p.trimmed().isEmpty())
                root.host().trace().write(QStringLiteral("fillword: row %1 of the list has no picture (P)").arg(index));
            // Words and Clues grow together, so one row number picks the word and its picture.
            // Both inputs give lower-case a to z and the comparison is exact, so words have to be
            // written in those letters and spaces.
            Words.append(q);
            Clues.append(p);
        }
        ++index;
    }
    TOTAL_QUESTION = static_cast<int>(Words.size());
    if (TOTAL_QUESTION == 0) {
        root.host().trace().write(QStringLiteral("fillword: the list %1 has no word to play").arg(kList));
        return;
    }
    if (image_mc && spell_loadQPic) {
        // One loader serves the entire game: it is put in the frame once, here, and ChooseAWord
        // swaps the picture in it.
        spell_loadQPic->setPos(80, 80);
        spell_loadQPic->setScale(0.9);
        image_mc->addChild(spell_loadQPic);
    }
    Add_Letter_Listener();
    ShowLetter();
    SetUp();
}

void FillWordGame::Add_Letter_Listener() {
    for (int i = 0; i < 26; ++i) {
        if (auto b = letterButton(i)) {
            const Click click = kClicks[i];
            b->onTap([this, click](const PointerEvent& e) { (this->*click)(e); });
        }
    }
}

// Fills the pool with each row number once: four words give 0, 1, 2, 3. NextWordSetUp runs the
// same word steps without refilling it, which is what keeps a row from coming back while unused
// ones remain.
void FillWordGame::SetUp() {
    poolQ.clear();
    for (int i = 0; i < TOTAL_QUESTION; ++i) poolQ.append(i);
    gameStarted = true;
    DefeatCounter = 0;
    ChooseAWord();
    SplitIntoLetters();
    Display();
    AddControls();
}

void FillWordGame::AddControls() {
    // One listener per visit to the play page: a second would send each key press through
    // ProcessAnswer twice. scriptF2 sets the flag again because closing playScope_ ended the
    // earlier listener.
    if (!FirstPlayThrough) return;
    root.host().stage().listenKeys(playScope_, [this](const plat::KeyEvent& e) { keyUpListener(e); });
    FirstPlayThrough = false;
}

void FillWordGame::NextWordSetUp() {
    DefeatCounter = 0;
    ChooseAWord();
    SplitIntoLetters();
    Display();
}

// Draws a row without putting it back and appends it to selectQ, so selectQ[countQ] is the current
// row. That holds as long as each further call is matched by one step of countQ, which
// my_delayedFunction takes before the next word.
void FillWordGame::ChooseAWord() {
    if (poolQ.isEmpty()) {
        // A short list: once every row has been played, row 0 comes again.
        selectQ.append(0);
    } else {
        const int n = static_cast<int>(poolQ.size());
        // With n = 4 a draw of 0.6 gives 2.4 and so index 2. The cap at n - 1 covers a draw of
        // exactly 1, which would give 4, one past the end.
        const int k = std::min(static_cast<int>(std::floor(root.host().random().next() * n)), n - 1);
        selectQ.append(poolQ[k]);
        poolQ.removeAt(k);
    }
    const int row = selectQ.value(countQ);
    if (spell_loadQPic) {
        // The last word's picture goes at once, so it never shows with this word.
        spell_loadQPic->unload();
        spell_loadQPic->load(Clues.value(row));
    }
    CurrentWord = Words.value(row);
}

void FillWordGame::SplitIntoLetters() {
    Letters.clear();
    for (const QChar ch : CurrentWord) Letters.append(QString(ch));
}

double FillWordGame::MidPoint() const {
    const double n = static_cast<double>(Letters.size());
    // Half the row's width is taken off the middle of the stage: on a width of 1024 five letters
    // start at 512 - 120 = 392, and 21 letters at 512 - 504 = 8.
    return plat::Stage::kWidth / 2 - (n / 2) * kSlot;
}

void FillWordGame::Display() {
    if (MessageBoard) MessageBoard->setVisible(false);
    const double x0 = MidPoint();
    // The array is as long as the word from the start, with null at each space, so the gap keeps
    // its 48 units and an index means the same place in Letters and in TileArray.
    TileArray.assign(Letters.size(), nullptr);
    for (int i = 0; i < Letters.size(); ++i) {
        if (Letters[i] == QStringLiteral(" ")) continue;
        ObjectPtr tile = root.host().symbols().make(kTile);
        if (!tile) continue;
        tile->setPos(x0 + kSlot * i, kTileY);
        root.addChild(tile);
        TileArray[i] = tile;
    }
}

void FillWordGame::clickLetter(int index) {
    if (!onPlayPage()) return;
    // The key goes at once, whether the letter is right, wrong or ignored; while the sign is up
    // ProcessAnswer drops the letter, and RestartGame shows the keys again for the next word.
    if (auto b = letterButton(index)) b->setVisible(false);
    ProcessAnswer(QString(QChar(u'a' + index)));
}

// The 26 handlers differ only in the index they pass, which is both the key to hide and the offset
// from a: Click_C passes 2, for c.
void FillWordGame::Click_A(const PointerEvent&) { clickLetter(0); }
void FillWordGame::Click_B(const PointerEvent&) { clickLetter(1); }
void FillWordGame::Click_C(const PointerEvent&) { clickLetter(2); }
void FillWordGame::Click_D(const PointerEvent&) { clickLetter(3); }
void FillWordGame::Click_E(const PointerEvent&) { clickLetter(4); }
void FillWordGame::Click_F(const PointerEvent&) { clickLetter(5); }
void FillWordGame::Click_G(const PointerEvent&) { clickLetter(6); }
void FillWordGame::Click_H(const PointerEvent&) { clickLetter(7); }
void FillWordGame::Click_I(const PointerEvent&) { clickLetter(8); }
void FillWordGame::Click_J(const PointerEvent&) { clickLetter(9); }
void FillWordGame::Click_K(const PointerEvent&) { clickLetter(10); }
void FillWordGame::Click_L(const PointerEvent&) { clickLetter(11); }
void FillWordGame::Click_M(const PointerEvent&) { clickLetter(12); }
void FillWordGame::Click_N(const PointerEvent&) { clickLetter(13); }
void FillWordGame::Click_O(const PointerEvent&) { clickLetter(14); }
void FillWordGame::Click_P(const PointerEvent&) { clickLetter(15); }
void FillWordGame::Click_Q(const PointerEvent&) { clickLetter(16); }
void FillWordGame::Click_R(const PointerEvent&) { clickLetter(17); }
void FillWordGame::Click_S(const PointerEvent&) { clickLetter(18); }
void FillWordGame::Click_T(const PointerEvent&) { clickLetter(19); }
void FillWordGame::Click_U(const PointerEvent&) { clickLetter(20); }
void FillWordGame::Click_V(const PointerEvent&) { clickLetter(21); }
void FillWordGame::Click_W(const PointerEvent&) { clickLetter(22); }
void FillWordGame::Click_X(const PointerEvent&) { clickLetter(23); }
void FillWordGame::Click_Y(const PointerEvent&) { clickLetter(24); }
void FillWordGame::Click_Z(const PointerEvent&) { clickLetter(25); }

// A typed letter leaves its on-screen key visible. Tapping that key later hides it and costs no
// try: a right letter is written again and a repeated wrong one is not counted.
void FillWordGame::keyUpListener(const plat::KeyEvent& e) { ProcessAnswer(ConvertToLetter(e.keyCode)); }

QString FillWordGame::ConvertToLetter(int keyCode) {
    // 65 to 90 are the codes of A to Z, so 67 becomes c. Other keys give an empty string, which
    // ProcessAnswer drops.
    if (keyCode < 65 || keyCode > 90) return {};
    return QString(QChar(u'a' + (keyCode - 65)));
}

void FillWordGame::ProcessAnswer(const QString& letter) {
    // Win and Lose keep input shut for the 2.5 seconds the sign is up, so a word cannot be scored
    // twice.
    if (letter.isEmpty() || Win || Lose || !gameStarted) return;
    bool matched = false;
    for (int i = 0; i < Letters.size(); ++i) {
        // The loop runs on after a match, so one letter fills all its places: a in banana sets
        // slots 1, 3 and 5.
        if (Letters[i] != letter) continue;
        if (i < static_cast<int>(TileArray.size()))
            if (auto blank = blankOf(TileArray[i])) blank->setText(letter);
        matched = true;
    }
    // A letter that was right before counts as matched again, so only a new wrong letter costs a
    // try.
    if (matched) {
        CheckForWin();
    } else if (!UsedCharacters.contains(letter)) {
        UsedCharacters.append(letter);
        DisplayWrongLetter();
        CheckForDefeat();
    }
}

void FillWordGame::DisplayWrongLetter() {
    QString text;
    for (const QString& c : UsedCharacters) text += c + QStringLiteral(" ");
    if (BadLetters) BadLetters->setText(text);
}

void FillWordGame::CheckForWin() {
    // The word is judged by what the tiles show, so the first unfilled slot ends the check; spaces
    // are passed over because they have no tile.
    for (int i = 0; i < Letters.size(); ++i) {
        if (Letters[i] == QStringLiteral(" ")) continue;
        const auto blank = i < static_cast<int>(TileArray.size()) ? blankOf(TileArray[i]) : nullptr;
        if (!blank || blank->text() != Letters[i]) return;
    }
    Win = true;
    ++score;
    if (MessageBoard) {
        MessageBoard->gotoAndStop(1);
        MessageBoard->setVisible(true);
    }
    // The timer hangs on playScope_, so leaving the page within the 2.5 seconds cancels it and no
    // word starts elsewhere.
    root.host().scheduler().after(2500, playScope_, [this] { my_delayedFunction(); });
}

void FillWordGame::CheckForDefeat() {
    ++DefeatCounter;
    // The sixth different wrong letter loses the word. Lose then shuts out further letters, so the
    // count stays at 6 until NextWordSetUp clears it.
    if (DefeatCounter != 6) return;
    Lose = true;
    if (MessageBoard) {
        MessageBoard->gotoAndStop(2);
        MessageBoard->setVisible(true);
    }
    root.host().scheduler().after(2500, playScope_, [this] { my_delayedFunction(); });
}

void FillWordGame::my_delayedFunction() {
    // The step comes before RestartGame, which compares countQ with MAX_QUESTION and then has
    // ChooseAWord use it as the index of the next row.
    ++countQ;
    RestartGame();
}

void FillWordGame::clearWord() {
    // The tiles are children of the root, so dropping them from the array alone would leave them
    // on the stage.
    for (const ObjectPtr& tile : TileArray)
        if (tile) tile->removeFromParent();
    TileArray.clear();
    Letters.clear();
    UsedCharacters.clear();
}

void FillWordGame::RestartGame() {
    Win = false;
    Lose = false;
    if (BadLetters) BadLetters->setText({});
    // The old word has to be cleared before the next one is set up, since Display replaces
    // TileArray and would lose the tiles still on the root. After the tenth word countQ is 10 and
    // the score page follows instead.
    clearWord();
    ShowLetter();
    if (countQ == MAX_QUESTION)
        prepareSum();
    else
        NextWordSetUp();
}

void FillWordGame::ShowLetter() {
    for (int i = 0; i < 26; ++i)
        if (auto b = letterButton(i)) b->setVisible(true);
}

void FillWordGame::prepareSum() {
    Win = false;
    Lose = false;
    gameStarted = false;
    if (BadLetters) BadLetters->setText({});
    clearWord();
    CurrentWord.clear();
    emptyHolder(spell2_bg_mc, spell2_bg_Loader);
    // Ends the key listener before the score page opens; score and countQ are left alone, because
    // scriptF3 shows them.
    playScope_.close();
    root.gotoFrame(3);
    takeAway(Spelling_BACK_F2, Spelling_BACK_F2_Loader);
    takeAway(Spelling_HOME_F2, Spelling_HOME_F2_Loader);
}

// ---- Score page ------------------------------------------------------------------

void FillWordGame::scriptF3() {
    root.stop();
    setStretchToFit(root.host());
    if (spell3_bg_mc) spell3_bg_Loader = loadInto(root.host(), *spell3_bg_mc, kStartBackground);

    // Both texts are made by code and hung on the root, so BttonReplay has to remove them. Seven
    // words out of ten read 7 and / 10.
    player_spell_score = makeText(360, 300, 200, 130, 96, QColor::fromRgb(0xFF0000), true, Qt::AlignLeft);
    player_spell_score->setText(QStringLiteral(" ") + QString::number(score));
    root.addChild(player_spell_score);
    max_spell_score = makeText(500, 300, 200, 130, 96, QColor::fromRgb(0x0033FF), true, Qt::AlignLeft);
    max_spell_score->setText(QStringLiteral("/ ") + QString::number(countQ));
    root.addChild(max_spell_score);

    hide_frame3();
    if (replay_btn_spell) replay_btn_spell->onTap([this](const PointerEvent& e) { BttonReplay(e); });
}

void FillWordGame::hide_frame3() {
    if (MessageBoard) MessageBoard->setVisible(false);
    if (BadLetters) BadLetters->setVisible(false);
}

void FillWordGame::show_frame3() {
    // scriptF2 clears the text but does not make it visible, so without this the next game could
    // hide its wrong letters. The sign is left hidden, since CheckForWin and CheckForDefeat show
    // it when needed.
    if (BadLetters) BadLetters->setVisible(true);
}

void FillWordGame::BttonReplay(const PointerEvent&) {
    if (root.currentScene() != kScene || root.currentFrameInScene() != 3) return;
    show_frame3();
    if (player_spell_score) player_spell_score->removeFromParent();
    if (max_spell_score) max_spell_score->removeFromParent();
    player_spell_score.reset();
    max_spell_score.reset();
    emptyHolder(spell3_bg_mc, spell3_bg_Loader);
    // Replay goes to the start page, not straight into a game; the score is put back to 0 by
    // scriptF2 once Play is tapped.
    root.gotoFrame(1);
}

}  // namespace learning
