/*
 * Builds the word list screen and makes it scroll. declare() places the pieces and binds them to
 * the fields; script() then loads the pictures, measures the list and wires the input. A drag on
 * the bar, a tap on an arrow and a held arrow all end in moveContent_Vocab(), which sets the bar's
 * frame and the list's y together. The bar's current frame is the only record of the scroll
 * position, so code that moves one of the two without the other puts them out of step. A tap on a
 * card hands its number to the word view.
 */
#include "vocab.h"

#include "app.h"

#include <cmath>

namespace learning {

namespace {

const QString kScene = scenes::kVocabMenu;

// The window onto the cards, on the root.
constexpr double kWinX = 160, kWinY = 116, kWinW = 720, kWinH = 632, kWinLine = 6, kWinRadius = 18;

// The cards: four columns, five rows, each card's origin at its picture's
// centre (the picture stands at (-75, -75) in it).
constexpr int kColumns = 4;
// 720 / 4 = 180 for each column; a card is 164 wide, which leaves 16 between neighbours. Rows
// leave 14 (226 - 212).
constexpr double kColumnPitch = kWinW / kColumns;
constexpr double kFirstRowY = 104, kRowPitch = 226;
constexpr double kCardLeft = -82, kCardTop = -84, kCardW = 164, kCardH = 212;
// The bottom edge of the fifth row plus a margin of 18: 104 + 4 * 226 - 84 + 212 + 18 = 1154. The
// 4 is the row count less one, so it must change with the number of rows.
constexpr double kListHeight = kFirstRowY + 4 * kRowPitch + kCardTop + kCardH + 18;

// The scroll bar: its track is kTrack long, from the bar's origin down.
constexpr double kBarX = 940, kBarY = 252, kTrack = 388, kThumbRadius = 30;
// Before line widths, the thumb's circle reaches from 222 to 670 on the root over its whole
// travel, while the arrows' circles end at 200 and begin at 672. A longer track or a larger thumb
// would run into the lower arrow.
constexpr double kUpY = 162, kDownY = 710, kArrowRadius = 38;

const QColor kCardBands[] = {QColor(0xFF, 0xB3, 0xC1), QColor(0xFF, 0xD6, 0xA5), QColor(0xFD, 0xF2, 0x8C),
                             QColor(0xB9, 0xF2, 0xB0), QColor(0xA8, 0xD8, 0xFF), QColor(0xD7, 0xC0, 0xFF)};

std::shared_ptr<plat::TextField> label(const QString& text, double size, double w, QColor colour) {
    return makeLabel(text, size, colour, w, size * 1.45);
}

// Empty until script() loads the picture into it at (-512, -384), which puts the picture's corner
// at (0, 0) of the root.
ObjectPtr makeBackground() {
    auto c = std::make_shared<plat::Container>();
    c->setPos(512, 384);
    return c;
}

ObjectPtr makeTitle() {
    auto c = std::make_shared<plat::Container>();
    c->setPos(512, 14);
    auto d = std::make_shared<plat::Drawing>();
    d->noLine();
    d->beginFill(kInk, 0.18);
    d->drawRoundRect(-176, 8, 360, 84, 42);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(QColor(0xFF, 0xD2, 0x3F));
    d->drawRoundRect(-180, 0, 360, 84, 42);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(255, 255, 255), 0.35);
    d->drawRoundRect(-160, 8, 320, 24, 12);
    d->endFill();
    c->addChild(d);
    auto t = label(QStringLiteral("My Words"), 50, 360, kInk);
    t->setPos(-180, 6);
    c->addChild(t);
    c->setMouseEnabled(false);
    return c;
}

// Bound to markVocab, whose height script() subtracts from the list's to get the scroll distance,
// so resizing this drawing also changes how far the list travels.
ObjectPtr makeWindow() {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->lineStyle(kWinLine, kInk);
    d->beginFill(QColor(255, 255, 255), 0.55);
    d->drawRoundRect(kWinX, kWinY, kWinW, kWinH, kWinRadius);
    d->endFill();
    c->addChild(d);
    return c;
}

// The same outline once more, without a fill, placed after the cards so that it covers their cut
// edges. It lies over the whole window, so it must not take the mouse, or the cards beneath could
// miss their taps.
ObjectPtr makeWindowFrame() {
    auto d = std::make_shared<plat::Drawing>();
    d->lineStyle(kWinLine, kInk);
    d->drawRoundRect(kWinX, kWinY, kWinW, kWinH, kWinRadius);
    d->setMouseEnabled(false);
    return d;
}

// The name word_n is how script() finds the card again, and n also picks the word and the band
// colour. The picture is not part of the card yet; LoadImageVocab() adds it.
ObjectPtr makeCard(int n) {
    auto card = std::make_shared<plat::Container>();
    card->setName(QStringLiteral("word_%1").arg(n));
    auto d = std::make_shared<plat::Drawing>();
    d->noLine();
    d->beginFill(kInk, 0.2);
    d->drawRoundRect(kCardLeft + 4, kCardTop + 7, kCardW, kCardH, 22);
    d->endFill();
    d->lineStyle(5, kInk);
    d->beginFill(Qt::white);
    d->drawRoundRect(kCardLeft, kCardTop, kCardW, kCardH, 22);
    d->endFill();
    d->noLine();
    // The six colours repeat, so card 7 has the colour of card 1. With four cards to a row, each
    // row starts at a different colour from the row above.
    d->beginFill(kCardBands[(n - 1) % std::size(kCardBands)]);
    // The band starts at 82 and is -84 + 212 - 88 = 40 high, so it ends at 122, 6 above the card's
    // lower edge.
    d->drawRoundRect(kCardLeft + 6, 82, kCardW - 12, kCardTop + kCardH - 88, 14);
    d->endFill();
    card->addChild(d);
    const QString word = vocabWord(n).english;
    // Up to eight letters keep size 28; longer words shrink to fit about 150 units, counting 0.62
    // of the size per letter. "watermelon" has ten letters: 150 / 6.2 gives about 24.2. The lower
    // bound of 1 keeps an empty word from dividing by zero.
    const double size = std::min(28.0, 150.0 / (0.62 * std::max<qsizetype>(1, word.size())));
    auto t = label(word, size, kCardW, kInk);
    t->setPos(kCardLeft, 82 + (kCardTop + kCardH - 88 - size * 1.4) / 2);
    card->addChild(t);
    return card;
}

ObjectPtr makeAllCard() {
    auto all = std::make_shared<plat::Container>();
    all->setPos(kWinX, kWinY);
    // The list's full height, margins included (nothing is drawn).
    auto back = std::make_shared<plat::Drawing>();
    back->noLine();
    back->beginFill(Qt::white, 0);
    back->drawRect(0, 0, kWinW, kListHeight);
    back->endFill();
    back->setMouseEnabled(false);
    all->addChild(back);
    for (int n = 1; n <= 20; ++n) {
        auto card = makeCard(n);
        // Counting from 0, the remainder gives the column and the quotient the row. Card 6 is
        // column 1, row 1: x = 180 * 1.5 = 270, y = 104 + 226 = 330.
        card->setPos(kColumnPitch * ((n - 1) % kColumns + 0.5), kFirstRowY + kRowPitch * ((n - 1) / kColumns));
        all->addChild(card);
    }
    // Only what lies in the window shows, or takes taps.
    all->setClipRect(VocabList::windowArea());
    return all;
}

ObjectPtr makeArrow(bool up) {
    auto c = std::make_shared<plat::Container>();
    c->setPos(kBarX, up ? kUpY : kDownY);
    auto d = std::make_shared<plat::Drawing>();
    d->noLine();
    d->beginFill(kInk, 0.2);
    d->drawCircle(3, 5, kArrowRadius);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(up ? QColor(0x2E, 0xC4, 0x5C) : QColor(0x1F, 0x9B, 0xFF));
    d->drawCircle(0, 0, kArrowRadius);
    d->endFill();
    QPainterPath tri;
    // y grows downward, so the sign flips the triangle: for up the base lies at 8 and the tip at
    // -14, for down the base at -8 and the tip at 14.
    const double s = up ? -1 : 1;
    tri.moveTo(-17, -8 * s);
    tri.lineTo(17, -8 * s);
    tri.lineTo(0, 14 * s);
    tri.closeSubpath();
    d->lineStyle(5, Qt::white);
    d->beginFill(Qt::white);
    d->drawPath(tri);
    d->endFill();
    c->addChild(d);
    // The step value is set on this container and read back from the event's target, so the target
    // has to be the container and not the drawing inside it.
    c->setMouseChildren(false);
    return c;
}

ObjectPtr makeBackButton() {
    auto c = std::make_shared<plat::Container>();
    c->setPos(25, 0);
    auto d = std::make_shared<plat::Drawing>();
    d->lineStyle(5, kInk);
    d->beginFill(QColor(0xE0, 0x6A, 0x12));
    d->drawRect(50, -6, 20, 36);
    d->endFill();
    d->noLine();
    d->beginFill(kInk, 0.2);
    d->drawCircle(63, 66, 42);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(QColor(0xFF, 0x8A, 0x2A));
    d->drawCircle(60, 62, 42);
    d->endFill();
    QPainterPath arrow;
    arrow.moveTo(38, 62);
    arrow.lineTo(58, 44);
    arrow.lineTo(58, 54);
    arrow.lineTo(80, 54);
    arrow.lineTo(80, 70);
    arrow.lineTo(58, 70);
    arrow.lineTo(58, 80);
    arrow.closeSubpath();
    d->lineStyle(4, kInk);
    d->beginFill(Qt::white);
    d->drawPath(arrow);
    d->endFill();
    c->addChild(d);
    c->setMouseChildren(false);
    return c;
}

}  // namespace

// Half the outline's width is taken off each side, so cards stop at the line's inner edge: (163,
// 119), 714 by 626, in root coordinates.
QRectF VocabList::windowArea() {
    const double in = kWinLine / 2;
    return QRectF(kWinX + in, kWinY + in, kWinW - 2 * in, kWinH - 2 * in);
}

void VocabList::defineSymbols(plat::Host& host) {
    // The scroll bar: 101 frames, frame k showing position k - 1, with its
    // track area_mc (hidden by the first frame's script).
    host.symbols().define(QStringLiteral("Myscrollber_2"), [] {
        auto bar = std::make_shared<plat::Clip>(101);

        auto groove = std::make_shared<plat::Drawing>();
        groove->noLine();
        groove->beginFill(kInk, 0.18);
        groove->drawRoundRect(-19, -25, 44, kTrack + 54, 22);
        groove->endFill();
        groove->lineStyle(6, kInk);
        groove->beginFill(QColor(0xFF, 0xF6, 0xE0));
        groove->drawRoundRect(-22, -28, 44, kTrack + 56, 22);
        groove->endFill();
        bar->addChild(groove);

        auto fill = std::make_shared<plat::Drawing>();
        bar->addChild(fill);

        auto area = std::make_shared<plat::Drawing>();
        area->setName(QStringLiteral("area_mc"));
        area->noLine();
        area->beginFill(QColor(0, 0, 0), 0.1);
        area->drawRect(-30, 0, 60, kTrack);
        area->endFill();
        bar->addChild(area);

        auto thumb = std::make_shared<plat::Drawing>();
        thumb->noLine();
        thumb->beginFill(kInk, 0.22);
        thumb->drawCircle(3, 5, kThumbRadius);
        thumb->endFill();
        thumb->lineStyle(6, kInk);
        thumb->beginFill(QColor(0xFF, 0x5C, 0xA8));
        thumb->drawCircle(0, 0, kThumbRadius);
        thumb->endFill();
        thumb->lineStyle(4, QColor(255, 255, 255), 0.9);
        for (double gy : {-8.0, 0.0, 8.0}) {
            thumb->moveTo(-11, gy);
            thumb->lineTo(11, gy);
        }
        bar->addChild(thumb);

        // Frame 1 puts the thumb at 0, frame 51 at 194 and frame 101 at the track's end, 388. The
        // fill is redrawn from -22 down to the thumb's centre, so it grows with the position.
        bar->setFrameArt([fill, thumb](plat::Clip&, int frame) {
            const double y = kTrack * (frame - 1) / 100.0;
            thumb->setPos(0, y);
            fill->clear();
            fill->noLine();
            fill->beginFill(QColor(0xFF, 0xB8, 0xD9));
            fill->drawRoundRect(-16, -22, 32, y + 22, 16);
            fill->endFill();
        });
        // The bar keeps this script itself; a shared pointer in it would make the bar own itself
        // and never be freed.
        std::weak_ptr<plat::Clip> weak = bar;
        auto firstFrame = [weak] {
            if (auto b = weak.lock()) {
                b->stop();
                if (auto a = b->childByName(QStringLiteral("area_mc"))) a->setVisible(false);
            }
        };
        bar->setFrameScript(1, firstFrame);
        // A new bar enters its first frame as it is made.
        bar->play();
        // Has to follow play(), because it stops the bar. A bar left running would change frame by
        // itself, and with it the scroll position.
        firstFrame();
        return bar;
    });
}

void VocabList::declare() {
    // The returned function keeps a reference to the member, not a copy, so this object must stay
    // in place for as long as the placements are in use.
    auto bindC = [](ContainerPtr& field) {
        return [&field](const ObjectPtr& o) { field = plat::as<plat::Container>(o); };
    };
    root.place(kScene, 1, {QStringLiteral("bg_vocab"), makeBackground, bindC(bg_vocab)});
    root.place(kScene, 1, {QStringLiteral("titleVocab"), makeTitle});
    root.place(kScene, 1, {QStringLiteral("markVocab"), makeWindow, bindC(markVocab)});
    root.place(kScene, 1, {QStringLiteral("allCard"), makeAllCard, bindC(allCard)});
    root.place(kScene, 1, {QStringLiteral("frameVocab"), makeWindowFrame});
    root.place(kScene, 1,
               {QStringLiteral("scrallVocab_page"),
                [this] {
                    auto bar = root.host().symbols().make(QStringLiteral("Myscrollber_2"));
                    bar->setPos(kBarX, kBarY);
                    return bar;
                },
                [this](const ObjectPtr& o) { scrallVocab_page = plat::as<plat::Clip>(o); }});
    root.place(kScene, 1, {QStringLiteral("up_mc"), [] { return makeArrow(true); }, bindC(up_mc)});
    root.place(kScene, 1, {QStringLiteral("down_mc"), [] { return makeArrow(false); }, bindC(down_mc)});
    root.place(kScene, 1, {QStringLiteral("backVocabMain_btn"), makeBackButton, bindC(backVocabMain_btn)});
}

void VocabList::script() {
    root.stop();
    setStretchToFit(root.host());
    root.wordView.closeOpenView();  // nothing of an earlier visit's word view stays
    // With any of these pieces absent nothing below is wired, not even Back.
    if (!allCard || !bg_vocab || !markVocab || !scrallVocab_page || !up_mc || !down_mc || !backVocabMain_btn) return;
    const plat::Scope& scope = root.frameScope();

    backVocabMain_btn->onTap([this](const PointerEvent& e) { goBackMainVocab(e); });

    thumbVocab.clear();
    // A card that is not found still takes its place as null, so index i - 1 remains word i for
    // the two methods that walk this list.
    for (int i = 1; i <= 20; ++i) thumbVocab.push_back(plat::as<plat::Container>(allCard->childByName(QStringLiteral("word_%1").arg(i))));

    LoadImageVocab();

    urlBg_Main_Vocab = QStringLiteral("Vocab_Menu/PIC_BG_VOCAB/bg_MainVocab1.jpg");
    LoadBg_Main_Vocab = loadInto(root.host(), *bg_vocab, urlBg_Main_Vocab, -512, -384);

    addEventToButton();

    // Measured once, before any card picture has arrived.
    startVocab_Scrall = allCard->y();
    displayLength_vocab = allCard->height() - markVocab->height();

    auto* stage = &root.host().stage();
    scrallVocab_page->on(plat::PointerKind::Press, [this](const PointerEvent& e) { onStartDrag_Vocab(e); });
    // Listens on the stage and not on the bar, so letting go anywhere ends the drag.
    if (stage) stage->listen(plat::StageEvent::Release, scope, [this](const PointerEvent& e) { onStopDrag_Vocab(e); });

    // Steps are in positions from 0 to 100, so twenty steps of 5 cover the whole list. Negative
    // moves toward the top.
    up_mc->setValue(QStringLiteral("step"), -5);
    down_mc->setValue(QStringLiteral("step"), 5);

    for (const ContainerPtr& arrow : {up_mc, down_mc}) {
        arrow->onTap([this](const PointerEvent& e) { onChangeStep(e); });
        arrow->on(plat::PointerKind::Press, [this](const PointerEvent& e) { onStartDelayVocab(e); });
    }
    if (stage) stage->listen(plat::StageEvent::Release, scope, [this](const PointerEvent& e) { onRemoveDelay_Vocab(e); });
}

// Missing cards are skipped without a placeholder, so an index into thumbVocab_Loader matches its
// card only when all cards were found.
void VocabList::LoadImageVocab() {
    thumbVocab_Loader.clear();
    for (int i = 1; i <= static_cast<int>(thumbVocab.size()); ++i) {
        const ContainerPtr& card = thumbVocab[i - 1];
        if (!card) continue;
        thumbVocab_Loader.push_back(
            loadInto(root.host(), *card, QStringLiteral("Vocab_Menu/PIC_VOCAB/vocab%1.jpg").arg(i), -75, -75, 1.01));
    }
}

void VocabList::addEventToButton() {
    for (int n = 1; n <= static_cast<int>(thumbVocab.size()); ++n) {
        if (const ContainerPtr& card = thumbVocab[n - 1])
            card->onTap([this, n](const PointerEvent&) { root.wordView.loadAniVocab(n); });
    }
}

int VocabList::position() const { return scrallVocab_page ? scrallVocab_page->currentFrame() - 1 : 0; }

// Position 0 leaves the list at its starting y, and 100 raises it by the full displayLength_vocab.
// For example 37.5 becomes 38, which shows frame 39 and raises the list by 38 hundredths of that
// length. NaN is turned away first because clamp would let it through to the integer conversion.
void VocabList::moveContent_Vocab(double p) {
    if (!scrallVocab_page || !allCard || std::isnan(p)) return;
    p = std::floor(p + 0.5);  // halves upward
    p = std::clamp(p, 0.0, 100.0);
    scrallVocab_page->gotoAndStop(static_cast<int>(p) + 1);
    allCard->setY(startVocab_Scrall - p * displayLength_vocab / 100);
}

// Steps from the bar's present frame, so a step cut short at an end is not undone in full: 98 + 5
// stops at 100, and the next step back gives 95.
void VocabList::moveOneStep_Vocab(double s) {
    if (!scrallVocab_page) return;
    moveContent_Vocab((scrallVocab_page->currentFrame() - 1) + s);
}

// Measures against area_mc, which is hidden but still gives the track's height and coordinates. A
// press 194 down a track of 388 gives 50. Presses beyond the ends give values below 0 or above
// 100, which moveContent_Vocab() clamps; NaN stands for no usable track and moves nothing.
double VocabList::pressedPosition(const PointerEvent& e) const {
    auto area = scrallVocab_page ? scrallVocab_page->childByName(QStringLiteral("area_mc")) : nullptr;
    if (!area) return std::nan("");
    const double h = area->height();
    if (h <= 0) return std::nan("");
    return 100 * area->globalToLocal(e.stage).y() / h;
}

// The list jumps to the pressed place at once, before any movement of the pointer.
void VocabList::onStartDrag_Vocab(const PointerEvent& e) {
    moveContent_Vocab(pressedPosition(e));
    // One drag at a time: its move listener lives while the bar is held.
    dragScope_.close();
    dragScope_ = root.frameScope().child();
    root.host().stage().listen(plat::StageEvent::Move, dragScope_, [this](const PointerEvent& ev) { onDrag_Vocab(ev); });
}

void VocabList::onDrag_Vocab(const PointerEvent& e) { moveContent_Vocab(pressedPosition(e)); }

void VocabList::onStopDrag_Vocab(const PointerEvent&) { dragScope_.close(); }

void VocabList::onChangeStep(const PointerEvent& e) {
    if (e.target) moveOneStep_Vocab(e.target->value(QStringLiteral("step")).toDouble());
}

// Starts the wait for a held arrow; the single step of a tap comes from onChangeStep(). The old
// scope is closed first, since two running repeats would scroll at double speed.
void VocabList::onStartDelayVocab(const PointerEvent& e) {
    clickDelay_Vocab = 10;
    moveStep_Vocab = e.target ? e.target->value(QStringLiteral("step")).toDouble() : 0;
    repeatScope_.close();
    repeatScope_ = root.frameScope().child();
    root.host().scheduler().everyFrame(repeatScope_, [this] { onDelaying_Vocab(); });
}

// The count is tested before it is lowered, so the first ten frames only wait. From the eleventh
// on, every frame moves one step until the release closes repeatScope_.
void VocabList::onDelaying_Vocab() {
    const bool waiting = clickDelay_Vocab > 0;
    clickDelay_Vocab -= 1;
    if (!waiting) moveOneStep_Vocab(moveStep_Vocab);
}

void VocabList::onRemoveDelay_Vocab(const PointerEvent&) { repeatScope_.close(); }

void VocabList::goBackMainVocab(const PointerEvent&) {
    // A word view left open (its own buttons never arrived) goes too.
    root.wordView.closeOpenView();
    root.gotoScene(scenes::kMainMenu);
}

}  // namespace learning
