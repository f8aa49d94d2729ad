/*
 * Runs a picture puzzle of nine pieces in a scene with two frames: the first offers five pictures
 * and carries the puzzle itself, the second shows the finished time. declare() registers the
 * placed objects and the callbacks that fill or empty the matching fields, so scriptF1() and
 * scriptF2() find them ready when their frame starts. executJigsaw() puts up the table, buttons
 * and clock for a chosen picture; dragPiece(), endDrag() and dropPiece() then move the pieces
 * until CheckJigsawWin() jumps to frame 2. The handlers share puzzleUp_ (a puzzle is on screen),
 * dragging_ (number of the held piece, 0 for none), onBoard_ and JigsawClick (the chosen picture).
 * A puzzle has to be taken down before its scene is left, so that the drag, the clock and the
 * objects added to the root end with it.
 */
#include "jigsaw.h"

#include "app.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace learning {

namespace {

const QString kScene = scenes::kJigsawGame;

// ---- Art of the placed objects ---------------------------------------------

// A choice container: a white card with a thick outline behind the picture
// (the picture, 300 x 225, is centred on the container's origin). The card
// takes no taps: only the picture does, once it has arrived.
ObjectPtr makeChoiceCard() {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0, 0, 0), 0.2);
    // The shadow is the card's own rectangle moved by 5 across and 8 down, so it has to follow any
    // change to the card below.
    d->drawRoundRect(-153, -112.5, 316, 241, 20);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    // The card reaches 8 units past the picture on each side: 158 against 150 across and 120.5
    // against 112.5 down.
    d->drawRoundRect(-158, -120.5, 316, 241, 20);
    d->endFill();
    d->setMouseEnabled(false);
    c->addChild(d);
    return c;
}

// A button hanging from the top edge on a strap, like the other games' Back
// and Home: 120 x 180, the round face in the lower part.
ObjectPtr makeHangingButton(QColor face, bool home) {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->lineStyle(5, kInk);
    d->beginFill(face.darker(115));
    // The buttons are placed at y -70, so the strap's top end lies above the stage. Its lower end,
    // at y 80, is covered by the round face, which starts at y 75 and is drawn later.
    d->drawRect(47, -10, 26, 90);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(0, 0, 0), 0.22);
    d->drawCircle(63, 131, 52);
    d->endFill();
    d->lineStyle(7, kInk);
    d->beginFill(face);
    d->drawCircle(60, 125, 50);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(255, 255, 255), 0.3);
    d->drawEllipse(30, 84, 60, 26);
    d->endFill();
    QPainterPath icon;
    if (home) {
        icon.moveTo(60, 95);
        icon.lineTo(92, 124);
        icon.lineTo(82, 124);
        icon.lineTo(82, 152);
        icon.lineTo(67, 152);
        icon.lineTo(67, 136);
        icon.lineTo(53, 136);
        icon.lineTo(53, 152);
        icon.lineTo(38, 152);
        icon.lineTo(38, 124);
        icon.lineTo(28, 124);
        icon.closeSubpath();
    } else {
        icon.moveTo(28, 125);
        icon.lineTo(56, 99);
        icon.lineTo(56, 114);
        icon.lineTo(90, 114);
        icon.lineTo(90, 136);
        icon.lineTo(56, 136);
        icon.lineTo(56, 151);
        icon.closeSubpath();
    }
    d->lineStyle(5, kInk);
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    d->drawPath(icon);
    d->endFill();
    c->addChild(d);
    c->setMouseChildren(false);
    return c;
}

// A cell of the board: only its rectangle matters (for the overlap tests); it
// is drawn clear, since the table picture shows the board.
ObjectPtr makeCell() {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0xFF, 0xFF, 0xFF), 0);
    // Centred on the origin, so a cell's position is its middle, the same point on which
    // dropPiece() centres a piece.
    d->drawRect(-Jigsaw::kCellW / 2, -Jigsaw::kCellH / 2, Jigsaw::kCellW, Jigsaw::kCellH);
    d->endFill();
    c->addChild(d);
    c->setMouseEnabled(false);
    return c;
}

// A piece: its marker at the centre and a dark edge round the picture (the
// picture's loader goes beneath both). The edge spans exactly the picture's
// place, 150 x 112.5 centred on the origin, so the piece has that size also
// before its picture has arrived. Pieces wait hidden until a puzzle is dealt.
ObjectPtr makePiece(int k) {
    auto c = std::make_shared<plat::Container>();
    auto m = std::make_shared<plat::Drawing>();
    // marker() finds this child by its name, so the two name patterns must stay alike.
    m->setName(QStringLiteral("targ%1_mc").arg(k));
    m->beginFill(QColor(0xFF, 0xFF, 0xFF), 0);
    // The overlap tests use this marker and not the whole piece, so its size decides how near a
    // piece must be let go to a cell for it to snap there.
    m->drawRect(-Jigsaw::kMarkerW / 2, -Jigsaw::kMarkerH / 2, Jigsaw::kMarkerW, Jigsaw::kMarkerH);
    m->endFill();
    c->addChild(m);
    auto edge = std::make_shared<plat::Drawing>();
    // Square, on the picture's own border: a JPEG piece has square corners,
    // and a thin sliver of its edge outside a rounded or inset frame reads
    // as a strip of the neighbouring cell.
    edge->lineStyle(3, kInk, 0.85, true, false);
    // The line is 3 wide and runs along the middle of its path, so the rectangle is set in by 1.5
    // on each side: 147 + 3 = 150 and 109.5 + 3 = 112.5.
    edge->drawRect(-73.5, -54.75, 147, 109.5);
    c->addChild(edge);
    c->setVisible(false);
    return c;
}

std::shared_ptr<plat::TextField> makeText(const QString& text, double size, QColor color, double w, double h,
                                          Qt::Alignment align = Qt::AlignHCenter) {
    return makeLabel(text, size, color, w, h, align, kDisplayFont);
}

// The namespace has to be spelled out: inside this unnamed namespace the plain name would find
// only this three-argument function. The second radius follows from the first, so 44 gives 19.8.
QPainterPath starPath(double cx, double cy, double r) { return learning::starPath(cx, cy, r, r * 0.45); }

// The completion page, placed at the stage's centre: a banner with stars, a
// white panel behind the final time, and the mascot. Its background picture
// goes beneath this art.
ObjectPtr makeCompletePage(plat::Host& host) {
    // Everything on the page is measured from its centre; add 512 and 384 for stage coordinates.
    // The left star at (-330, -282) thus stands at (182, 102) on the stage.
    auto page = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    // banner (stage 232..792 x 48..158)
    d->beginFill(QColor(0, 0, 0), 0.2);
    d->drawRoundRect(-276, -330, 560, 110, 55);
    d->endFill();
    d->lineStyle(7, kInk);
    d->beginFill(QColor(0xFF, 0xC9, 0x2E));
    d->drawRoundRect(-280, -336, 560, 110, 55);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(255, 255, 255), 0.35);
    d->drawRoundRect(-250, -326, 500, 30, 15);
    d->endFill();
    // panel behind the time (stage 232..912 x 186..346)
    d->beginFill(QColor(0, 0, 0), 0.2);
    d->drawRoundRect(-274, -191, 680, 160, 40);
    d->endFill();
    d->lineStyle(7, kInk);
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    // Two objects that are not children of the page sit on this panel: the clock label, from stage
    // x 250, and the time field, from x 540 to 890. Moving the panel means moving both of them as
    // well.
    d->drawRoundRect(-280, -198, 680, 160, 40);
    d->endFill();
    // stars either side of the banner
    d->lineStyle(5, kInk);
    d->beginFill(QColor(0xFF, 0x7A, 0x45));
    d->drawPath(starPath(-330, -282, 44));
    d->endFill();
    d->beginFill(QColor(0x8E, 0x6C, 0xFF));
    d->drawPath(starPath(330, -282, 44));
    d->endFill();
    d->setMouseEnabled(false);
    page->addChild(d);
    auto title = makeText(QStringLiteral("Well done!"), 72, kInk, 560, 100);
    title->setPos(-280, -333);
    page->addChild(title);
    auto mascot = makeStillMascot(host, 176);
    mascot->setPos(170, 26);
    page->addChild(mascot);
    return page;
}

// The label beside the final time: a clock face and the word "Time".
ObjectPtr makeTimeLabel() {
    auto label = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    // These are stage coordinates, because declare() leaves the label at the origin. The clock's y
    // of 266 is the middle of the page's white panel, which runs from 186 to 346.
    const double cx = 290, cy = 266;
    d->lineStyle(6, kInk);
    d->beginFill(QColor(0xFF, 0x8A, 0x3D));
    d->drawCircle(cx, cy, 40);
    d->endFill();
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    d->drawCircle(cx, cy, 28);
    d->endFill();
    d->lineStyle(5, kInk);
    d->moveTo(cx, cy);
    d->lineTo(cx, cy - 18);
    d->moveTo(cx, cy);
    d->lineTo(cx + 13, cy + 6);
    d->setMouseEnabled(false);
    label->addChild(d);
    auto word = makeText(QStringLiteral("Time"), 56, kInk, 200, 80, Qt::AlignLeft);
    word->setPos(340, 226);
    label->addChild(word);
    return label;
}

}  // namespace

// ---- Paths and lookups --------------------------------------------------------

QString Jigsaw::wholePicture(int n) { return QStringLiteral("Jigsaw_Game/jigsawPic0%1.jpg").arg(n); }

// Both %1 marks take the picture number and the piece number is appended afterwards: picture 3,
// piece 7 gives Jigsaw_Game/jigsawPic03/jigsawPic03_07.jpg. The zeros are fixed text, so the
// pattern fits one-digit numbers only.
QString Jigsaw::pieceFile(int n, int k) {
    return QStringLiteral("Jigsaw_Game/jigsawPic0%1/jigsawPic0%1_0").arg(n) + QString::number(k) +
           QStringLiteral(".jpg");
}

// Looks the field up anew on each call, so the result follows the placement callbacks. It is null
// for a number outside 1 to 9 and while the piece is not placed, and callers have to check for
// that.
ContainerPtr Jigsaw::piece(int k) const {
    static constexpr ContainerPtr Jigsaw::*kPieces[9] = {
        &Jigsaw::jigsawRan_1, &Jigsaw::jigsawRan_2, &Jigsaw::jigsawRan_3, &Jigsaw::jigsawRan_4, &Jigsaw::jigsawRan_5,
        &Jigsaw::jigsawRan_6, &Jigsaw::jigsawRan_7, &Jigsaw::jigsawRan_8, &Jigsaw::jigsawRan_9};
    return k >= 1 && k <= 9 ? this->*kPieces[k - 1] : nullptr;
}

// Cell k is the right place for piece k; CheckJigsawWin() relies on the two tables sharing this
// numbering. Null results arise as in piece().
ContainerPtr Jigsaw::cell(int k) const {
    static constexpr ContainerPtr Jigsaw::*kCells[9] = {&Jigsaw::okTarg1, &Jigsaw::okTarg2, &Jigsaw::okTarg3,
                                                        &Jigsaw::okTarg4, &Jigsaw::okTarg5, &Jigsaw::okTarg6,
                                                        &Jigsaw::okTarg7, &Jigsaw::okTarg8, &Jigsaw::okTarg9};
    return k >= 1 && k <= 9 ? this->*kCells[k - 1] : nullptr;
}

ObjectPtr Jigsaw::marker(int k) const {
    const ContainerPtr p = piece(k);
    return p ? p->childByName(QStringLiteral("targ%1_mc").arg(k)) : nullptr;
}

// A reference cannot be null, so a number out of range is clamped instead: homeX(0) is piece 1's
// value and homeX(12) is piece 9's. Writing with a bad number would therefore change another
// piece's home.
double& Jigsaw::homeX(int k) {
    static constexpr double Jigsaw::*kX[9] = {&Jigsaw::post_Jigsaw01_x, &Jigsaw::post_Jigsaw02_x,
                                              &Jigsaw::post_Jigsaw03_x, &Jigsaw::post_Jigsaw04_x,
                                              &Jigsaw::post_Jigsaw05_x, &Jigsaw::post_Jigsaw06_x,
                                              &Jigsaw::post_Jigsaw07_x, &Jigsaw::post_Jigsaw08_x,
                                              &Jigsaw::post_Jigsaw09_x};
    return this->*kX[std::clamp(k, 1, 9) - 1];
}

double& Jigsaw::homeY(int k) {
    static constexpr double Jigsaw::*kY[9] = {&Jigsaw::post_Jigsaw01_y, &Jigsaw::post_Jigsaw02_y,
                                              &Jigsaw::post_Jigsaw03_y, &Jigsaw::post_Jigsaw04_y,
                                              &Jigsaw::post_Jigsaw05_y, &Jigsaw::post_Jigsaw06_y,
                                              &Jigsaw::post_Jigsaw07_y, &Jigsaw::post_Jigsaw08_y,
                                              &Jigsaw::post_Jigsaw09_y};
    return this->*kY[std::clamp(k, 1, 9) - 1];
}

// ---- Placed objects -------------------------------------------------------------

void Jigsaw::declare() {
    // The returned callback refers to the member itself, not to a copy, so this object must
    // outlive the placements. It receives the placed object, or null once the frame is left, and
    // the field changes accordingly.
    auto bindTo = [](ContainerPtr& field) {
        return [&field](const ObjectPtr& o) { field = plat::as<plat::Container>(o); };
    };

    root.place(kScene, 1, {QStringLiteral("bgMain_Jigsaw"),
                           [] {
                               auto c = std::make_shared<plat::Container>();
                               // The container stands at the stage's middle, which is why its
                               // picture is loaded at (-512, -384).
                               c->setPos(512, 384);
                               return c;
                           },
                           bindTo(bgMain_Jigsaw)});

    // The five choice pictures: three above, two below.
    static constexpr double kChoiceX[5] = {176, 512, 848, 344, 680};
    static constexpr double kChoiceY[5] = {265, 265, 265, 538, 538};
    ContainerPtr* choice[5] = {&picShow01_Jigsaw, &picShow02_Jigsaw, &picShow03_Jigsaw, &picShow04_Jigsaw,
                               &picShow05_Jigsaw};
    for (int i = 0; i < 5; ++i) {
        const double x = kChoiceX[i], y = kChoiceY[i];
        // The callback runs long after the local array is gone, so it takes a copy of this
        // pointer, which leads to the member and stays valid.
        ContainerPtr* field = choice[i];
        root.place(kScene, 1,
                   {QStringLiteral("picShow0%1_Jigsaw").arg(i + 1),
                    [x, y] {
                        auto c = makeChoiceCard();
                        c->setPos(x, y);
                        return c;
                    },
                    [this, field, i](const ObjectPtr& o) {
                        *field = plat::as<plat::Container>(o);
                        // Leaving the frame: let go of the choice pictures.
                        if (!o && i == 0) thumbJigsaw.clear();
                    }});
    }

    root.place(kScene, 1, {QStringLiteral("backJigsaw_btn"),
                           [] {
                               auto b = makeHangingButton(QColor(0xFF, 0x8C, 0x2B), false);
                               b->setPos(25, -70);
                               return b;
                           },
                           bindTo(backJigsaw_btn)});
    root.place(kScene, 1, {QStringLiteral("homeJigsaw_btn"),
                           [] {
                               auto b = makeHangingButton(QColor(0x3D, 0x8B, 0xFF), true);
                               b->setPos(155, -70);
                               return b;
                           },
                           bindTo(homeJigsaw_btn)});

    for (int k = 1; k <= 9; ++k) {
        // The table is needed here although cell() has the same one: cell() returns a copy of the
        // pointer, while the callback must write to the member.
        static constexpr ContainerPtr Jigsaw::*kCells[9] = {&Jigsaw::okTarg1, &Jigsaw::okTarg2, &Jigsaw::okTarg3,
                                                            &Jigsaw::okTarg4, &Jigsaw::okTarg5, &Jigsaw::okTarg6,
                                                            &Jigsaw::okTarg7, &Jigsaw::okTarg8, &Jigsaw::okTarg9};
        ContainerPtr& field = this->*kCells[k - 1];
        // dropPiece() snaps pieces to these same coordinates, so the cells and the snapped pieces
        // cannot drift apart.
        const double x = kCellX[k - 1], y = kCellY[k - 1];
        root.place(kScene, 1,
                   {QStringLiteral("okTarg%1").arg(k),
                    [x, y] {
                        auto c = makeCell();
                        c->setPos(x, y);
                        return c;
                    },
                    bindTo(field)});
    }

    for (int k = 1; k <= 9; ++k) {
        static constexpr ContainerPtr Jigsaw::*kPieces[9] = {
            &Jigsaw::jigsawRan_1, &Jigsaw::jigsawRan_2, &Jigsaw::jigsawRan_3, &Jigsaw::jigsawRan_4,
            &Jigsaw::jigsawRan_5, &Jigsaw::jigsawRan_6, &Jigsaw::jigsawRan_7, &Jigsaw::jigsawRan_8,
            &Jigsaw::jigsawRan_9};
        ContainerPtr& field = this->*kPieces[k - 1];
        root.place(kScene, 1,
                   {QStringLiteral("jigsawRan_%1").arg(k), [k] { return makePiece(k); },
                    [this, &field, k](const ObjectPtr& o) {
                        field = plat::as<plat::Container>(o);
                        // Runs both when a piece arrives and when it goes. The old loader and
                        // board flag belonged to the previous object, and keeping them would make
                        // loadPieces() work on a picture that is no longer in this piece.
                        pieceLoaders_[k - 1].reset();
                        onBoard_[k - 1] = false;
                    }});
    }

    root.place(kScene, 2, {QStringLiteral("complete_jigsaw_page"),
                           [this] {
                               auto c = makeCompletePage(root.host());
                               c->setPos(512, 384);
                               return c;
                           },
                           bindTo(complete_jigsaw_page)});
    root.place(kScene, 2, {QStringLiteral("showTime_Jigsaw"), [] { return makeTimeLabel(); }, bindTo(showTime_Jigsaw)});
}

// ---- Frame 1: the picture choice ---------------------------------------------------

void Jigsaw::scriptF1() {
    // The timeline waits here, since both the choice and the solving take place in this frame;
    // CheckJigsawWin() moves on to frame 2.
    root.stop();
    setStretchToFit(root.host());

    // Pieces that code held in an earlier puzzle go; this one has its own.
    piecesScope_.close();
    // A child of the scene's scope and not of the frame's, so what it holds is not tied to frame 1
    // alone.
    piecesScope_ = root.sceneScope().child();

    // Copies the pointers as they are now, so the placement callbacks must have run already. A
    // picture that is missing leaves a null entry, which the users of this list skip.
    thumbJigsaw = {picShow01_Jigsaw, picShow02_Jigsaw, picShow03_Jigsaw, picShow04_Jigsaw, picShow05_Jigsaw};
    thumbArrayJigsaw.clear();
    // When the frame is entered again, the earlier board may still be on the root. It has to be
    // removed before the field is overwritten, as the field is what the other methods use to take
    // it down.
    if (jigsaw_time_board && jigsaw_time_board->parent() == &root) jigsaw_time_board->removeFromParent();
    jigsaw_time_board = root.host().symbols().make(QStringLiteral("TimeBoard"));
    // Placeholders only: keepPositionJigsaw() stores the real home positions once the pieces are
    // dealt.
    for (int k = 1; k <= 9; ++k) homeX(k) = homeY(k) = 0;
    myFont_Jigsaw = plat::DisplayFont(kDisplayFont);
    puzzleUp_ = false;
    dragging_ = 0;

    createJigsawBgMain();
    LoadImageJigsaw();
    if (bgMain_Jigsaw) bgMain_Jigsaw->setVisible(true);
    showThumbJigsaw();
    addEventJigsawButton();
    JigsawClick = 0;

    const plat::Scope& scope = root.frameScope();
    // The callback has to remove itself, but its id is known only after everyFrame() returns. The
    // shared holder lets it read the id later, and EnterFrameJigsaw() then runs just once for each
    // entry to the frame.
    auto step = std::make_shared<plat::TaskId>(0);
    *step = root.host().scheduler().everyFrame(scope, [this, step] {
        root.host().scheduler().removeFrameStep(*step);
        EnterFrameJigsaw();
    });
    // However the pointer leaves a dragged piece, the drag ends with the
    // release, also when something stacked above the piece receives it.
    if (auto* stage = &root.host().stage())
        stage->listen(plat::StageEvent::Release, scope, [this](const PointerEvent&) { endDrag(); });

    if (backJigsaw_btn) backJigsaw_btn->onTap([this](const PointerEvent& e) { gotoBackJigsaw_GameMenu(e); });
    if (homeJigsaw_btn) homeJigsaw_btn->onTap([this](const PointerEvent& e) { gotoHomeJigsaw_GameMenu(e); });
}

void Jigsaw::createJigsawBgMain() {
    if (!bgMain_Jigsaw) return;
    // Only a loader that still sits in the present container is emptied. After the frame has been
    // left and entered again the container can be a new one, and the field is then simply
    // overwritten below.
    if (JigsawGame_BG_Loader && JigsawGame_BG_Loader->parent() == bgMain_Jigsaw.get()) {
        JigsawGame_BG_Loader->unload();
        JigsawGame_BG_Loader->removeFromParent();
    }
    JigsawGame_BG_URL = QStringLiteral("Jigsaw_Game/bgJigsawMain.jpg");
    JigsawGame_BG_Loader = loadInto(root.host(), *bgMain_Jigsaw, JigsawGame_BG_URL, -512, -384);
}

// Needs thumbJigsaw to be filled first. A short list or a null entry only means that this picture
// is not loaded.
void Jigsaw::LoadImageJigsaw() {
    for (int n = 1; n <= 5; ++n) {
        const ContainerPtr c = n <= static_cast<int>(thumbJigsaw.size()) ? thumbJigsaw[n - 1] : nullptr;
        if (!c) continue;
        LoaderPtr& l = thumbLoaders_[n - 1];
        if (l && l->parent() == c.get()) {
            l->unload();
            l->removeFromParent();
        }
        // The offsets are half the shown size of 300 x 225, which centres the picture on its card.
        // At scale 0.5 that size corresponds to a file of 600 x 450.
        l = loadInto(root.host(), *c, wholePicture(n), -150, -112.5, 0.5);
    }
}

void Jigsaw::addEventJigsawButton() {
    using Click = void (Jigsaw::*)(const PointerEvent&);
    // Entry n - 1 serves picture n, the order in which scriptF1() fills thumbJigsaw; the two lists
    // have to change together.
    static constexpr Click kClicks[5] = {&Jigsaw::picShow01_Jigsaw_click, &Jigsaw::picShow02_Jigsaw_click,
                                         &Jigsaw::picShow03_Jigsaw_click, &Jigsaw::picShow04_Jigsaw_click,
                                         &Jigsaw::picShow05_Jigsaw_click};
    for (int n = 1; n <= static_cast<int>(thumbJigsaw.size()) && n <= 5; ++n) {
        const ContainerPtr& c = thumbJigsaw[n - 1];
        if (!c) continue;
        const Click click = kClicks[n - 1];
        c->onTap([this, click](const PointerEvent& e) {
            // The choice lies beneath the puzzle; until the table's picture
            // has arrived a second tap could reach it.
            if (puzzleUp_) return;
            (this->*click)(e);
        });
    }
}

void Jigsaw::EnterFrameJigsaw() {
    using Handler = void (Jigsaw::*)(const PointerEvent&);
    static constexpr Handler kDrag[9] = {&Jigsaw::jigsawRan_1_Drag, &Jigsaw::jigsawRan_2_Drag,
                                         &Jigsaw::jigsawRan_3_Drag, &Jigsaw::jigsawRan_4_Drag,
                                         &Jigsaw::jigsawRan_5_Drag, &Jigsaw::jigsawRan_6_Drag,
                                         &Jigsaw::jigsawRan_7_Drag, &Jigsaw::jigsawRan_8_Drag,
                                         &Jigsaw::jigsawRan_9_Drag};
    static constexpr Handler kDrop[9] = {&Jigsaw::jigsawRan_1_Drop, &Jigsaw::jigsawRan_2_Drop,
                                         &Jigsaw::jigsawRan_3_Drop, &Jigsaw::jigsawRan_4_Drop,
                                         &Jigsaw::jigsawRan_5_Drop, &Jigsaw::jigsawRan_6_Drop,
                                         &Jigsaw::jigsawRan_7_Drop, &Jigsaw::jigsawRan_8_Drop,
                                         &Jigsaw::jigsawRan_9_Drop};
    for (int k = 1; k <= 9; ++k) {
        const ContainerPtr p = piece(k);
        if (!p) continue;
        p->setMouseChildren(false);
        // Old handlers go first, so running this again on the same pieces does not make one press
        // start two drags.
        p->offAll(plat::PointerKind::Press);
        p->offAll(plat::PointerKind::Release);
        const Handler drag = kDrag[k - 1], drop = kDrop[k - 1];
        p->on(plat::PointerKind::Press, [this, drag](const PointerEvent& e) { (this->*drag)(e); });
        p->on(plat::PointerKind::Release, [this, drop](const PointerEvent& e) { (this->*drop)(e); });
    }
}

// The puzzle comes down first, while the pieces and the stage still belong to this scene. The
// choice is not shown again because the scene is being left.
void Jigsaw::gotoBackJigsaw_GameMenu(const PointerEvent&) {
    if (puzzleUp_) takeDownPuzzle(false);
    root.gotoScene(scenes::kGameMenu);
}

void Jigsaw::gotoHomeJigsaw_GameMenu(const PointerEvent&) {
    if (puzzleUp_) takeDownPuzzle(false);
    root.gotoScene(scenes::kMainMenu);
}

// ---- The puzzle ----------------------------------------------------------------------

void Jigsaw::executJigsaw(int numJigsawButton) {
    // Other numbers are ignored before anything is touched, so the default case of the switch
    // below can only mean picture 5.
    if (numJigsawButton < 1 || numJigsawButton > 5) return;
    // Set before anything is loaded, because it is what keeps further taps from reaching the
    // choice pictures while the table's picture is still on its way.
    puzzleUp_ = true;
    urlBG_Jigsaw = QStringLiteral("Jigsaw_Game/bgJigsawTable.jpg");
    urlImage_Jigsaw = wholePicture(numJigsawButton);
    // The table has to come before the pieces, guide, buttons and clock, which are all shown on
    // top of it. It also reads the address set just above.
    createBGJigsaw();
    switch (numJigsawButton) {
    case 1: loadThumbeJigsaw01(); break;
    case 2: loadThumbeJigsaw02(); break;
    case 3: loadThumbeJigsaw03(); break;
    case 4: loadThumbeJigsaw04(); break;
    default: loadThumbeJigsaw05(); break;
    }
    // Remembered so that gotoPlayJigsaw() can start the same picture again.
    JigsawClick = numJigsawButton;
    createImageFullJigsaw();
    createMainJigsaw();
    createBackJigsaw();
    createPlayJigsaw();
    createNewJigsaw();
    // Pieces are hidden when made and again by removeJigsaw(), so each new puzzle has to show
    // them. The clock follows last and starts from a complete table.
    showJigsaw();
    CountDownTimeJigsaw();
}

void Jigsaw::createBGJigsaw() {
    buildPictureButton(root.host(), root, Jigsaw_BG, LoadBgJigsaw, urlBG_Jigsaw, 0, 0, 1, urlBG_Jigsaw);
}

void Jigsaw::createImageFullJigsaw() {
    // The guide is the whole picture at half size: 300 x 225 from (70, 140), so it covers x 70 to
    // 370 and y 140 to 365. executJigsaw() must have set the address before this call.
    buildPictureButton(root.host(), root, JigsawImageFull, LoaderImageJigsaw, urlImage_Jigsaw, 70, 140, 0.5, urlImage_Jigsaw);
}

void Jigsaw::createMainJigsaw() {
    buildPictureButton(root.host(), root, Jigsaw_Main_btn, LoadMainJigsaw, urlMAIN_Jigsaw, 158, -66, 1,
                       QStringLiteral("Game_Menu/PIC_BUTTON/homeGame_btn.png"),
                       [this](const PointerEvent& e) { gotoMainJigsaw(e); });
}

void Jigsaw::createBackJigsaw() {
    buildPictureButton(root.host(), root, Jigsaw_Back_btn, LoadBackJigsaw, urlBACK_Jigsaw, 27, -66, 1,
                       QStringLiteral("Game_Menu/PIC_BUTTON/backGame_btn.png"),
                       [this](const PointerEvent& e) { gotoBackJigsaw(e); });
}

void Jigsaw::createPlayJigsaw() {
    buildPictureButton(root.host(), root, Jigsaw_Play_btn, LoadPlayJigsaw, urlPLAY_Jigsaw, 700, 680, 1,
                       QStringLiteral("Game_Menu/PIC_BUTTON/playJigsaw_btn.png"),
                       [this](const PointerEvent& e) { gotoPlayJigsaw(e); });
}

void Jigsaw::createNewJigsaw() {
    buildPictureButton(root.host(), root, Jigsaw_New_btn, LoadNewJigsaw, urlNEW_Jigsaw, 830, 680, 1,
                       QStringLiteral("Game_Menu/PIC_BUTTON/newJigsaw_btn.png"),
                       [this](const PointerEvent& e) { gotoNewJigsaw(e); });
}

void Jigsaw::gotoMainJigsaw(const PointerEvent&) {
    takeDownPuzzle(false);
    root.gotoScene(scenes::kMainMenu);
}

// Back to the choice without changing the frame. The choice pictures are still placed beneath the
// puzzle, but gotoPlayJigsaw() may have hidden them, so they are asked to be shown again.
void Jigsaw::gotoBackJigsaw(const PointerEvent&) { takeDownPuzzle(true); }

void Jigsaw::gotoNewJigsaw(const PointerEvent&) { takeDownPuzzle(true); }

// Starts the chosen picture over: the present puzzle's screen parts go, then executJigsaw() builds
// them anew from JigsawClick and sets the clock back to 00:00. Without a puzzle on screen the tap
// does nothing.
void Jigsaw::gotoPlayJigsaw(const PointerEvent&) {
    if (!puzzleUp_) return;
    endDrag();
    for (const auto& c : thumbJigsaw)
        if (c) c->setVisible(false);
    for (int i = 0; i < 9; ++i) root.host().trace().write(QStringLiteral("loop thumbArrayJigsaw[iRun_Jigsaw] "));
    thumbArrayJigsaw.clear();
    stopClock();
    if (timerJigsaw_txt) timerJigsaw_txt->removeFromParent();
    // The old holders must go before executJigsaw() builds new ones into the same fields.
    takeDownPuzzlePictures();
    executJigsaw(JigsawClick);
}

// Gives each piece its part of picture n and then has the pieces dealt. A picture left from an
// earlier puzzle is unloaded and removed first, so a piece never carries two.
void Jigsaw::loadPieces(int n) {
    for (int k = 1; k <= 9; ++k) {
        const ContainerPtr p = piece(k);
        if (!p) continue;
        LoaderPtr& old = pieceLoaders_[k - 1];
        if (old) {
            old->unload();
            old->removeFromParent();
        }
        auto l = std::make_shared<plat::PictureLoader>(root.host().assets());
        // Half of 150 x 112.5, which centres the picture on the piece's origin. At scale 0.75 that
        // size corresponds to a file of 200 x 150, a third of the whole 600 x 450 picture each
        // way.
        l->setPos(-75, -56.25);
        l->setScale(0.75);
        p->addChildAt(l, 0);  // beneath the marker and the edge
        // The tray size holds for the piece with its picture in place.
        l->onLoaded(root.sceneScope(), [this, k, weak = std::weak_ptr<plat::PictureLoader>(l)] {
            // A picture can arrive late. By then another puzzle may have replaced this loader, or
            // the piece may lie on the board, where it has to keep its board scale; in both cases
            // the size is left alone. The weak pointer keeps the loader from holding itself alive
            // through its own callback.
            if (weak.lock() == pieceLoaders_[k - 1] && !onBoard_[k - 1]) sizeForTray(k);
        });
        l->load(pieceFile(n, k));
        // This writes to pieceLoaders_, as old is a reference. Should a picture be ready within
        // load() itself, the callback above still sees the previous loader and does nothing;
        // setScaleThumbJigsaw() in the deal below then sets the size.
        old = l;
    }
    loadAllJigsaw(jigsawRan_1, jigsawRan_2, jigsawRan_3, jigsawRan_4, jigsawRan_5, jigsawRan_6, jigsawRan_7,
                  jigsawRan_8, jigsawRan_9, n);
}

// Deals the pieces at random over the nine tray slots. Each slot draws one of the pieces still in
// the list and removes it, so no piece is dealt twice and the list ends empty. Sizes and home
// positions are set after that.
void Jigsaw::loadAllJigsaw(const ContainerPtr& p1, const ContainerPtr& p2, const ContainerPtr& p3,
                           const ContainerPtr& p4, const ContainerPtr& p5, const ContainerPtr& p6,
                           const ContainerPtr& p7, const ContainerPtr& p8, const ContainerPtr& p9, int) {
    thumbArrayJigsaw = {p1, p2, p3, p4, p5, p6, p7, p8, p9};
    for (const auto& p : thumbArrayJigsaw) {
        if (!p) continue;
        // Held by code from here on: the next puzzle, or leaving, takes them away.
        plat::addUnder(root, p, piecesScope_);
    }
    for (int s = 0; s < 9 && !thumbArrayJigsaw.empty(); ++s) {
        const int size = static_cast<int>(thumbArrayJigsaw.size());
        // The draw is scaled to the pieces left: with 9 pieces, 0.62 gives 5.58 and so index 5,
        // the sixth entry; with one left it gives 0. The clamp keeps the index inside the list
        // even for a draw of exactly 1.
        const int i = std::clamp(static_cast<int>(std::floor(root.host().random().next() * size)), 0, size - 1);
        const ContainerPtr p = thumbArrayJigsaw[i];
        thumbArrayJigsaw.erase(thumbArrayJigsaw.begin() + i);
        // A null entry still uses up its slot, which then stays empty.
        if (p) p->setPos(kSlotX[s], kSlotY[s]);
    }
    // Cleared with every deal, or a piece that lay on the board before would not get its tray size
    // when its new picture arrives.
    onBoard_.fill(false);
    setScaleThumbJigsaw();
    // Has to follow the dealing, because it takes the present positions as the homes to which
    // dropPiece() returns a piece.
    keepPositionJigsaw();
}

// The tray size is set as a width and a height, the board size as a scale, and each replaces the
// other. A piece that returns to the tray therefore has to pass through here again.
void Jigsaw::sizeForTray(int k) {
    const ContainerPtr p = piece(k);
    if (!p) return;
    p->setWidth(kTrayW);
    p->setHeight(kTrayH);
}

void Jigsaw::setScaleThumbJigsaw() {
    for (int k = 1; k <= 9; ++k) sizeForTray(k);
}

void Jigsaw::keepPositionJigsaw() {
    for (int k = 1; k <= 9; ++k)
        if (const ContainerPtr p = piece(k)) {
            homeX(k) = p->x();
            homeY(k) = p->y();
        }
}

void Jigsaw::showJigsaw() {
    for (int k = 1; k <= 9; ++k)
        if (const ContainerPtr p = piece(k)) p->setVisible(true);
}

// The pieces are only hidden, not taken away: they are used again for the next puzzle in this
// frame, and their pictures stay until loadPieces() replaces them.
void Jigsaw::removeJigsaw() {
    for (int k = 1; k <= 9; ++k)
        if (const ContainerPtr p = piece(k)) p->setVisible(false);
    thumbArrayJigsaw.clear();
}

void Jigsaw::showThumbJigsaw() {
    for (const auto& c : thumbJigsaw)
        if (c) c->setVisible(true);
}

// Despite its name the clock counts up, from 00:00 in steps of a second. Stopping the old clock
// first leaves a single timer running when a puzzle is started over.
void Jigsaw::CountDownTimeJigsaw() {
    stopClock();
    if (jigsaw_time_board) {
        jigsaw_time_board->setWidth(250);
        jigsaw_time_board->setHeight(152.05);
        jigsaw_time_board->setPos(512, 20);
        root.addChild(jigsaw_time_board);
    }
    myFormat_Jigsaw = plat::TextFormat();
    myFormat_Jigsaw.size = 60;
    myFormat_Jigsaw.font = myFont_Jigsaw.fontName();
    myFormat_Jigsaw.color = QColor::fromRgb(kDisplayColor);
    myFormat_Jigsaw.bold = true;
    myFormat_Jigsaw.align = Qt::AlignHCenter;
    if (timerJigsaw_txt) timerJigsaw_txt->removeFromParent();
    timerJigsaw_txt = std::make_shared<plat::TextField>();
    timerJigsaw_txt->setFormat(myFormat_Jigsaw);
    timerJigsaw_txt->setText(QStringLiteral("00:00"));
    // Added after the board so that the digits lie on top of it.
    root.addChild(timerJigsaw_txt);
    timerJigsaw_txt->setBox(250, 70);
    timerJigsaw_txt->setPos(490, 25);

    clockMs_ = 0;
    TimeString_Jigsaw = QStringLiteral("00:00");
    // stopClock() closes this scope, so each start needs a new one. As a child of the frame's
    // scope it also ends the timer when the frame is left.
    clockScope_ = root.frameScope().child();
    timerJigsaw = std::make_unique<plat::IntervalTimer>(1000, clockScope_);
    timerJigsaw->onTick([this] { timerHandler_Jigsaw(); });
    timerJigsaw->start();
}

void Jigsaw::timerHandler_Jigsaw() {
    // The time is a count of ticks, not a reading of the system clock: 75 ticks make 75000 ms. A
    // tick that comes late makes the shown time late as well.
    clockMs_ += 1000;
    // The text is kept in a member because the completion page shows it as the final time after
    // the field on the table is gone.
    TimeString_Jigsaw = toTimeCode_Jigsaw(clockMs_);
    InTime_Jigsaw(TimeString_Jigsaw);
    root.host().trace().write(QString::number(clockMs_));
}

void Jigsaw::InTime_Jigsaw(const QString& text) {
    if (!timerJigsaw_txt) {
        root.host().trace().write(QStringLiteral("Error Text"));
        return;
    }
    timerJigsaw_txt->setText(text);
}

// May be called with no clock running and more than once. It leaves TimeString_Jigsaw as it is,
// which the completion page depends on.
void Jigsaw::stopClock() {
    if (timerJigsaw) timerJigsaw->stop();
    clockScope_.close();
}

// ---- Dragging and dropping ------------------------------------------------------------

void Jigsaw::dragPiece(int k, const PointerEvent&) {
    // Only one piece is held at a time. Presses are ignored once the puzzle is down, for example
    // during the change to the completion page.
    if (!puzzleUp_) return;
    const ContainerPtr p = piece(k);
    auto* stage = &root.host().stage();
    if (!p || !stage) return;
    if (dragging_ && dragging_ != k) endDrag();  // a release that never came
    if (!puzzleUp_) return;                        // that drop finished the puzzle
    dragging_ = k;
    stage->startDrag(p);
}

// Ends the present drag, if there is one. The number is cleared before the drop, because the drop
// can finish the puzzle and change the frame; a second report of the same release then finds 0 and
// does nothing.
void Jigsaw::endDrag() {
    const int k = dragging_;
    if (!k) return;
    dragging_ = 0;
    dropPiece(k);
}

// Puts piece k on the first cell its marker touches, right or wrong, or sends it back to its home
// in the tray.
void Jigsaw::dropPiece(int k) {
    auto* stage = &root.host().stage();
    const ContainerPtr p = piece(k);
    // A drag of some other object is left running; only this piece's drag, or none at all, is
    // stopped here.
    if (stage && (!stage->dragged() || stage->dragged() == p)) stage->stopDrag();
    if (!p) return;
    // The marker is a child of the piece and grows or shrinks with it, so the board scale has to
    // be set before the overlap tests.
    p->setScale(kBoardScale, kBoardScale);
    const ObjectPtr m = marker(k);
    // Cells are tried in order and the first hit counts: a marker lying across cells 4 and 5 snaps
    // to 4. Without a marker the loop is skipped and the piece goes home.
    for (int j = 1; m && j <= 9; ++j) {
        const ContainerPtr c = cell(j);
        if (!c || !plat::overlaps(*m, *c)) continue;
        p->setPos(kCellX[j - 1], kCellY[j - 1]);
        onBoard_[k - 1] = true;
        // A win needs each piece on its own cell, so only a drop on the right one can complete it.
        // The check may already have moved to frame 2, which is why the method returns straight
        // after it.
        if (j == k) CheckJigsawWin();
        return;
    }
    // Undoes the attempt: position, flag and, because the board scale was set above, the tray size
    // as well.
    p->setPos(homeX(k), homeY(k));
    onBoard_[k - 1] = false;
    sizeForTray(k);
}

// Compares each marker with its own cell instead of reading onBoard_, which is also true for a
// piece on a wrong cell. A missing marker or cell counts as not solved.
void Jigsaw::CheckJigsawWin() {
    for (int k = 1; k <= 9; ++k) {
        const ObjectPtr m = marker(k);
        const ContainerPtr c = cell(k);
        if (!m || !c || !plat::overlaps(*m, *c)) return;
    }
    // Stopped before anything else is taken down, so the time text no longer changes and is the
    // one shown on the completion page.
    stopClock();
    if (timerJigsaw_txt) timerJigsaw_txt->removeFromParent();
    if (jigsaw_time_board) jigsaw_time_board->removeFromParent();
    removeJigsaw();
    takeDownPuzzlePictures();
    if (bgMain_Jigsaw) bgMain_Jigsaw->setVisible(false);
    puzzleUp_ = false;
    // Comes last because leaving frame 1 empties the fields for the pieces and the background,
    // which the steps above still use.
    root.gotoFrame(2);
}

// Takes the table, the guide picture and the four buttons off the screen:
// their pictures first, then their holders.
void Jigsaw::takeDownPuzzlePictures() {
    // The pairs hold addresses of the members, so the helpers work on the fields themselves and
    // not on copies.
    const std::pair<ContainerPtr*, LoaderPtr*> buttons[] = {
        {&Jigsaw_BG, &LoadBgJigsaw},         {&Jigsaw_Main_btn, &LoadMainJigsaw}, {&Jigsaw_Back_btn, &LoadBackJigsaw},
        {&Jigsaw_Play_btn, &LoadPlayJigsaw}, {&JigsawImageFull, &LoaderImageJigsaw}, {&Jigsaw_New_btn, &LoadNewJigsaw}};
    for (const auto& [holder, loader] : buttons) {
        emptyPictureButton(*holder, *loader);
        removePictureButton(*holder);
    }
}

// Gives up the puzzle without finishing it. A held piece is let go where it is instead of being
// dropped through endDrag(), since a drop could complete the puzzle and jump to frame 2 while
// another exit is under way.
void Jigsaw::takeDownPuzzle(bool showChoice) {
    if (auto* stage = &root.host().stage()) {
        const ObjectPtr d = stage->dragged();
        for (int k = 1; d && k <= 9; ++k)
            if (d == piece(k)) stage->stopDrag();
    }
    // The release that still follows then finds no piece to drop.
    dragging_ = 0;
    takeDownPuzzlePictures();
    stopClock();
    if (timerJigsaw_txt) timerJigsaw_txt->removeFromParent();
    if (jigsaw_time_board) jigsaw_time_board->removeFromParent();
    removeJigsaw();
    puzzleUp_ = false;
    if (showChoice) showThumbJigsaw();
}

// ---- Frame 2: the completion page --------------------------------------------------------

void Jigsaw::scriptF2() {
    // Both stay hidden until loadComleate_Page() has added the background and put them in order.
    if (complete_jigsaw_page) complete_jigsaw_page->setVisible(false);
    if (showTime_Jigsaw) showTime_Jigsaw->setVisible(false);
    // Must run before the next call, which uses the time field created here without checking it.
    setFontStyle_Jigsaw();
    loadComleate_Page();
}

void Jigsaw::setFontStyle_Jigsaw() {
    myFormat_Jigsaw2 = plat::TextFormat();
    myFormat_Jigsaw2.size = 120;
    // The font is made in scriptF1(), so frame 1 has to have run before this one.
    myFormat_Jigsaw2.font = myFont_Jigsaw.fontName();
    myFormat_Jigsaw2.color = QColor::fromRgb(kDisplayColor);
    myFormat_Jigsaw2.bold = true;
    myFormat_Jigsaw2.align = Qt::AlignHCenter;
    if (showTimeJigsaw_txt) showTimeJigsaw_txt->removeFromParent();
    showTimeJigsaw_txt = std::make_shared<plat::TextField>();
    showTimeJigsaw_txt->setFormat(myFormat_Jigsaw2);
    showTimeJigsaw_txt->setBox(350, 130);
    showTimeJigsaw_txt->setPos(540, 200);
    showTimeJigsaw_txt->setVisible(false);
}

void Jigsaw::loadComleate_Page() {
    if (complete_jigsaw_page) {
        JigsawGame_Compleate_URL = QStringLiteral("Jigsaw_Game/bgJigsawMain.jpg");
        JigsawGame_Compleate_Loader = std::make_shared<plat::PictureLoader>(root.host().assets());
        JigsawGame_Compleate_Loader->setPos(-512, -384);
        // The background lies beneath the page's own art.
        complete_jigsaw_page->addChildAt(JigsawGame_Compleate_Loader, 0);
        JigsawGame_Compleate_Loader->load(JigsawGame_Compleate_URL);
        complete_jigsaw_page->setVisible(true);
        // The page goes onto the root first; the restart button, the time and its label are added
        // after it and so lie above it.
        root.addChild(complete_jigsaw_page);
    }

    if (JigsawGame_Compleatebtn_Loader) {
        JigsawGame_Compleatebtn_Loader->unload();
        JigsawGame_Compleatebtn_Loader->removeFromParent();
    }
    JigsawGame_Compleatebtn_URL = QStringLiteral("Game_Menu/PIC_BUTTON/restart_game.png");
    JigsawGame_Compleatebtn_Loader = std::make_shared<plat::PictureLoader>(root.host().assets());
    JigsawGame_Compleatebtn_Loader->setPos(350, 450);
    JigsawGame_Compleatebtn_Loader->setScale(1);
    JigsawGame_Compleatebtn_Loader->load(JigsawGame_Compleatebtn_URL);
    root.addChild(JigsawGame_Compleatebtn_Loader);
    JigsawGame_Compleatebtn_Loader->onTap([this](const PointerEvent& e) { goto_Start_newJigsaw(e); });

    // The text comes from the last clock tick before the win, so a puzzle solved within the first
    // second shows 00:00.
    showTimeJigsaw_txt->setText(TimeString_Jigsaw);
    showTimeJigsaw_txt->setVisible(true);
    root.addChild(showTimeJigsaw_txt);
    if (showTime_Jigsaw) {
        showTime_Jigsaw->setVisible(true);
        root.addChild(showTime_Jigsaw);
    }
}

void Jigsaw::goto_Start_newJigsaw(const PointerEvent&) {
    // The jump to frame 1 empties the bound fields for the page and the label while the objects
    // themselves are still on the root. Local copies keep them within reach for the removal below.
    const ContainerPtr page = complete_jigsaw_page, label = showTime_Jigsaw;
    const LoaderPtr restart = JigsawGame_Compleatebtn_Loader;
    const auto time = showTimeJigsaw_txt;
    root.gotoFrame(1);
    // The page and its label stay held by code on the root; hidden, nothing
    // reaches them again, so they go (with the page's background).
    if (page) {
        page->setVisible(false);
        page->removeFromParent();
    }
    if (label) {
        label->setVisible(false);
        label->removeFromParent();
    }
    if (restart) {
        restart->unload();
        restart->removeFromParent();
    }
    if (time) time->removeFromParent();
}

}  // namespace learning
