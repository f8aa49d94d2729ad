/*
 * Runs a picture quiz as one scene of 24 frames: frame 1 is the start page, frame 2 asks a
 * question, frames 3 to 23 play the feedback and frame 24 sums up. declare() places the objects
 * and ties them to members, and the scriptF methods hold the work for their frame. An XML list
 * fills three parallel lists and a pool of row numbers, from which scriptF2 draws at random. The
 * first tap scores the answer and sets the playhead running; scriptF23 sends it back to frame 2
 * until enough questions have been asked. Replay returns to frame 1, which resets the game.
 */
#include "quiz.h"

#include "app.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace learning {

namespace {

const QString kScene = scenes::kQuestionGame;
const QString kBackground = QStringLiteral("Quiz_Game/QuizBG/bgQuiz_Main.jpg");
const QString kList = QStringLiteral("Quiz_Game/quiz.xml");
const QString kBackPic = QStringLiteral("Game_Menu/PIC_BUTTON/backGame_btn.png");
const QString kHomePic = QStringLiteral("Game_Menu/PIC_BUTTON/homeGame_btn.png");

// Layout of the question page.
constexpr double kPicX = 512, kPicY = 335;          // centre of the question picture
constexpr double kAreaY = 600, kAreaW = 300, kAreaH = 130;
// Left edges of the three areas. With a width of 300 they leave gaps of 30 and end at 992, so the
// row from 32 to 992 is centred on kPicX.
constexpr double kAreaX[3] = {32, 362, 692};
// Starting size for the choice words; setFitted lowers it for a word that is too wide for its box.
constexpr double kWordSize = 50;

// The areas, the result sign and the summary marks share these two colours, so a change here shows
// in all three places.
const QColor kRight(0x4c, 0xc3, 0x5a);
const QColor kWrong(0xf0, 0x52, 0x4f);
const QColor kSun(0xff, 0xd2, 0x3f);

// The field starts empty; the caller sets its text afterwards, either at once for fixed labels or
// later from the scripts for changing values.
std::shared_ptr<plat::TextField> makeText(double x, double y, double w, double h, double size, QColor color,
                                          bool bold = true, Qt::Alignment align = Qt::AlignHCenter) {
    auto t = makeLabel({}, size, color, w, h, align, {}, bold);
    t->setPos(x, y);
    return t;
}

// A word's tap area: frame 1 resting (a soft colour of its own), 2 right
// (green), 3 wrong (red).
std::shared_ptr<plat::Clip> makeWordArea(QColor resting) {
    auto c = std::make_shared<plat::Clip>(3);
    c->setFrameArt([resting](plat::Clip& clip, int frame) {
        // The old panel is removed before the new one is drawn, otherwise a panel would be added
        // on top of the last with each redraw.
        clip.removeChildren();
        const QColor fill = frame == 2 ? kRight : frame == 3 ? kWrong : resting;
        clip.addChild(makePanel(kAreaW, kAreaH, fill, 34));
    });
    // With its children closed to the mouse, the area itself is the target of a tap.
    // onClickAnswer_ChoiceExam depends on this, as it compares the target with the area.
    c->setMouseChildren(false);
    return c;
}

// A word's marker: frame 3 rings the tapped word with a glowing band and a star.
std::shared_ptr<plat::Clip> makeMarker() {
    auto c = std::make_shared<plat::Clip>(3);
    c->setFrameArt([](plat::Clip& clip, int frame) {
        clip.removeChildren();
        if (frame != 3) return;
        auto d = std::make_shared<plat::Drawing>();
        // The same outline is stroked twice: 16 wide in ink, then 9 wide in yellow on top, which
        // leaves an ink edge of 3.5 on both sides of the band. The offset of -12 and the extra 24
        // keep the ring centred on the area, whose corner is the marker's origin.
        d->lineStyle(16, kInk);
        d->drawRoundRect(-12, -12, kAreaW + 24, kAreaH + 24, 44);
        d->lineStyle(9, kSun);
        d->drawRoundRect(-12, -12, kAreaW + 24, kAreaH + 24, 44);
        d->lineStyle(5, kInk);
        d->beginFill(kSun);
        d->drawPath(starPath(kAreaW + 2, -6, 30, 13));
        d->endFill();
        clip.addChild(d);
    });
    c->setMouseEnabled(false);  // taps reach the word beneath
    return c;
}

// The result sign, centred on its origin: frame 2 a green tick, frame 3 a red cross.
std::shared_ptr<plat::Clip> makeResultSign() {
    auto c = std::make_shared<plat::Clip>(3);
    c->setFrameArt([](plat::Clip& clip, int frame) {
        clip.removeChildren();
        if (frame == 1) return;
        const bool right = frame == 2;
        auto d = std::make_shared<plat::Drawing>();
        // A faint dark disc, shifted right and down, lies under the sign as its shadow, so it has
        // to be drawn first.
        d->beginFill(QColor(0, 0, 0), 0.2);
        d->drawCircle(6, 12, 118);
        d->endFill();
        d->lineStyle(10, kInk);
        d->beginFill(right ? kRight : kWrong);
        d->drawCircle(0, 0, 118);
        d->endFill();
        d->noLine();
        d->beginFill(QColor(255, 255, 255), 0.3);
        d->drawEllipse(-70, -95, 140, 60);
        d->endFill();
        // Draws the tick or the cross in one colour and width. It is called twice, wide in ink and
        // then narrower in white, which gives the white mark an ink edge of (46 - 30) / 2 = 8.
        auto stroke = [&](double width, QColor col) {
            d->lineStyle(width, col);
            if (right) {
                d->moveTo(-58, 2);
                d->lineTo(-16, 46);
                d->lineTo(60, -44);
            } else {
                d->moveTo(-48, -48);
                d->lineTo(48, 48);
                d->moveTo(48, -48);
                d->lineTo(-48, 48);
            }
        };
        stroke(46, kInk);
        stroke(30, Qt::white);
        clip.addChild(d);
    });
    c->setMouseEnabled(false);
    return c;
}

// Eight stars around the origin, in bright colours.
ContainerPtr makeStars() {
    // All eight stars are made at the origin and hidden; animateFeedback spreads them out and
    // shows them after a right answer. The four colours repeat, so star i and star i + 4, which
    // fly in opposite directions, have the same colour.
    auto c = std::make_shared<plat::Container>();
    const QColor colours[] = {kSun, QColor(0xff, 0x7a, 0xb6), QColor(0x5d, 0xc8, 0xff), QColor(0xff, 0x9f, 0x2e)};
    for (int i = 0; i < 8; ++i) {
        auto d = std::make_shared<plat::Drawing>();
        d->lineStyle(5, kInk);
        d->beginFill(colours[i % 4]);
        d->drawPath(starPath(0, 0, 34, 15));
        d->endFill();
        c->addChild(d);
    }
    c->setVisible(false);
    c->setMouseEnabled(false);
    return c;
}

// A k field: "0", "1" or "2" (as a number) names a word; anything else none.
int rightIndexOf(const QString& piece) {
    // The piece is read as a double, so " 1 " and "1.0" both give 1, while "1.5", "3" and an empty
    // piece give -1. With -1 the question has no right word and no answer to it scores.
    bool ok = false;
    const double v = piece.trimmed().toDouble(&ok);
    if (!ok) return -1;
    if (v == 0 || v == 1 || v == 2) return static_cast<int>(v);
    return -1;
}

// A choice shrinks to its smallest size to fit its box; past about this many
// letters it cannot be shown at all, and a longer one only costs time.
constexpr qsizetype kMaxChoiceLetters = 64;

// Why a row cannot be asked, or an empty text when it can.
QString rowProblem(const QString& answers) {
    // A row's answer text is the index of the right word followed by three words, split at commas:
    // "1,cat,dog,cow" offers three words, and dog is right. So a word cannot hold a comma, and
    // pieces after the fourth are ignored. The index is not checked here; rightIndexOf deals with
    // it when the question is asked.
    const QStringList pieces = answers.split(QLatin1Char(','));
    if (pieces.size() < 4) return QStringLiteral("fewer than three words");
    for (int i = 1; i <= 3; ++i) {
        if (pieces[i].trimmed().isEmpty()) return QStringLiteral("an empty word");
        // size() counts UTF-16 units, so Thai vowel and tone marks count as letters too.
        if (pieces[i].size() > kMaxChoiceLetters)
            return QStringLiteral("a word of %1 letters, at most %2 fit").arg(pieces[i].size()).arg(kMaxChoiceLetters);
    }
    return {};
}

// Sets a word and shrinks its size until it fits its box.
void setFitted(plat::TextField& t, const QString& text, double size, double minSize = 22) {
    // The field is reused from question to question, so the size goes back to the full one first;
    // otherwise a long word would leave the next one small.
    plat::TextFormat f = t.format();
    f.size = size;
    t.setFormat(f);
    // The size drops in steps of 2 until the text leaves 16 units of the box free, or until
    // minSize is reached. A choice box of 300 takes text up to 284 wide. From 50 down to 22 that
    // is at most 14 steps, and a word still too wide at 22 keeps that size.
    while (f.size > minSize && QFontMetricsF(t.qfont()).horizontalAdvance(text) > t.boxWidth() - 16) {
        f.size -= 2;
        t.setFormat(f);
    }
    // A smaller word sits lower, so it stays in the middle of its box.
    if (!t.hasValue(QStringLiteral("baseY"))) t.setValue(QStringLiteral("baseY"), t.y());
    // The shift is measured from the stored first position, not from the current one, so repeated
    // calls do not push the field further down. A word cut from 50 to 40 sits (50 - 40) * 0.6 = 6
    // below its base.
    t.setY(t.value(QStringLiteral("baseY")).toDouble() + (size - f.size) * 0.6);
    t.setText(text);
}

}  // namespace

// ---- The placed objects ------------------------------------------------------

void PictureQuiz::declare() {
    // A place call names the scene, the first and last frame of the object's stay, a function that
    // makes it and, where the scripts need it, one that stores it in a member. Later calls lie
    // above earlier ones, so the order of the calls is the stacking order.
    auto& r = root;
    auto holder = [] { return std::make_shared<plat::Container>(); };

    // The background holders stand on every frame of the scene, beneath the
    // picture; each page fills its own and empties it on leaving.
    r.place(kScene, 1, 24, {QStringLiteral("BG_ChoiceExam1"), holder, [this](const ObjectPtr& o) { BG_ChoiceExam1 = plat::as<plat::Container>(o); }});
    r.place(kScene, 1, 24, {QStringLiteral("BG_ChoiceExam2"), holder, [this](const ObjectPtr& o) { BG_ChoiceExam2 = plat::as<plat::Container>(o); }});
    r.place(kScene, 1, 24, {QStringLiteral("BG_ChoiceExam3"), holder, [this](const ObjectPtr& o) { BG_ChoiceExam3 = plat::as<plat::Container>(o); }});

    // This holder spans the whole scene rather than just the question frames, because
    // processXML_ChoiceExam hangs the picture loader on it while the start page is still showing.
    r.place(kScene, 1, 24, {QStringLiteral("qpic_mc"),
                            [] {
                                auto c = std::make_shared<plat::Container>();
                                c->setPos(kPicX, kPicY);
                                c->setMouseEnabled(false);
                                return c;
                            },
                            [this](const ObjectPtr& o) { qpic_mc = plat::as<plat::Container>(o); }});

    // Start page: the title, the mascot and Start.
    r.place(kScene, 1, 1, {QStringLiteral("title_ChoiceExam"), [] {
                               auto c = std::make_shared<plat::Container>();
                               c->setPos(232, 130);
                               c->addChild(makePanel(560, 190, QColor(0xff, 0x8a, 0x5c), 44));
                               auto en = makeText(0, 22, 560, 100, 76, Qt::white);
                               en->setText(QStringLiteral("Picture Quiz"));
                               auto th = makeText(0, 108, 560, 70, 50, Qt::white);
                               th->setText(QStringLiteral("ทายภาพ"));
                               c->addChild(en);
                               c->addChild(th);
                               for (int i = 0; i < 3; ++i) {
                                   auto s = std::make_shared<plat::Drawing>();
                                   s->lineStyle(5, kInk);
                                   s->beginFill(i == 1 ? QColor(0x5d, 0xc8, 0xff) : kSun);
                                   s->drawPath(starPath(0, 0, i == 1 ? 30 : 24, i == 1 ? 13 : 10));
                                   s->endFill();
                                   s->setPos(i == 0 ? -10 : i == 1 ? 575 : 540, i == 0 ? 10 : i == 1 ? 20 : 190);
                                   c->addChild(s);
                               }
                               c->setMouseChildren(false);
                               return c;
                           }});
    r.place(kScene, 1, 1, {QStringLiteral("mascot_ChoiceExam"), [this] {
                               auto c = std::make_shared<plat::Container>();
                               c->addChild(makeStillMascot(root.host(), 110));
                               c->setPos(130, 430);  // beside Start, clear of it
                               c->setScale(1.6);
                               c->setMouseEnabled(false);
                               return c;
                           }});
    r.place(kScene, 1, 1, {QStringLiteral("hint_ChoiceExam"), [] {
                               auto c = std::make_shared<plat::Container>();
                               c->setPos(232, 620);
                               c->addChild(makePanel(560, 96, QColor(0xff, 0xfb, 0xee), 40));
                               auto en = makeText(0, 6, 560, 46, 32, kInk);
                               en->setText(QStringLiteral("Look, then tap the right word!"));
                               auto th = makeText(0, 44, 560, 50, 30, QColor(0xc2, 0x3b, 0x6c));
                               th->setText(QStringLiteral("ดูภาพ แล้วแตะคำที่ถูกต้อง"));
                               c->addChild(en);
                               c->addChild(th);
                               c->setMouseEnabled(false);
                               return c;
                           }});
    // The button is cast to a container so that the play triangle can be added to it. The
    // triangle's y values, 44 to 86, centre on 65, half the button's height of 130.
    r.place(kScene, 1, 1, {QStringLiteral("start_btn_ChoiceExam"),
                           [] {
                               auto b = plat::as<plat::Container>(
                                   makeLabelButton(QStringLiteral("Start"), 340, 130, QColor(0x4c, 0xc3, 0x5a), 66));
                               auto tri = std::make_shared<plat::Drawing>();
                               tri->lineStyle(5, kInk);
                               tri->beginFill(Qt::white);
                               QPainterPath play;
                               play.moveTo(30, 44);
                               play.lineTo(30, 86);
                               play.lineTo(64, 65);
                               play.closeSubpath();
                               tri->drawPath(play);
                               tri->endFill();
                               b->addChild(tri);
                               // Keeps the triangle and the label from taking the tap in place of
                               // the button.
                               b->setMouseChildren(false);
                               b->setPos(342, 440);
                               return b;
                           },
                           [this](const ObjectPtr& o) { start_btn_ChoiceExam = plat::as<plat::Container>(o); }});

    // Question page (and the feedback run over it).
    r.place(kScene, 2, 23, {QStringLiteral("namePlate_ChoiceExam"), [] {
                                auto d = makePanel(520, 84, QColor(0xff, 0xfb, 0xee), 40);
                                d->setPos(252, 496);
                                d->setMouseEnabled(false);
                                return d;
                            }});
    // Not a fourth choice, in spite of its name: scriptF2 fills it with the NAME text of the row,
    // shown on the plate under the picture.
    r.place(kScene, 2, 23, {QStringLiteral("choice3_ChoiceExam_txt"),
                            [] { return makeText(252, 504, 520, 76, 46, QColor(0xc2, 0x3b, 0x6c)); },
                            [this](const ObjectPtr& o) { choice3_ChoiceExam_txt = plat::as<plat::TextField>(o); }});
    r.place(kScene, 2, 24, {QStringLiteral("question_time_board"),
                            [this] {
                                ObjectPtr b = root.host().symbols().make(QStringLiteral("TimeBoard"));
                                // If the symbol cannot be made, an empty container stands in, so
                                // that the position set here and in scriptF2 still has an object
                                // to act on.
                                if (!b) b = std::make_shared<plat::Container>();
                                b->setPos(409, 20);  // its visible face centred on the page
                                return b;
                            },
                            [this](const ObjectPtr& o) { question_time_board = o; }});
    // The clock text stays through frame 24, unlike the words, because the summary shows the final
    // time in the same place.
    r.place(kScene, 2, 24, {QStringLiteral("quiztimer_txt"),
                            [] {
                                // Over the visible face of the board (200 x 100, 3 right of its corner).
                                auto t = makeText(412, 14, 200, 76, 54, QColor(0x2d, 0x4a, 0x5a));
                                t->setText(QStringLiteral("00:00"));
                                return t;
                            },
                            [this](const ObjectPtr& o) { quiztimer_txt = plat::as<plat::TextField>(o); }});

    // These arrays hold the addresses of members, so that one loop can serve three of them. The
    // setters below copy the address out of the array, because the array is gone once this method
    // returns. The addresses hold as long as this object is neither moved nor destroyed.
    std::shared_ptr<plat::Clip>* areas[3] = {&c0_mc, &c1_mc, &c2_mc};
    std::shared_ptr<plat::Clip>* markers[3] = {&c0_mc1, &c1_mc1, &c2_mc1};
    std::shared_ptr<plat::TextField>* texts[3] = {&choice0_ChoiceExam_txt, &choice1_ChoiceExam_txt,
                                                  &choice2_ChoiceExam_txt};
    for (int i = 0; i < 3; ++i) {
        auto* a = areas[i];
        r.place(kScene, 2, 23, {QStringLiteral("c%1_mc").arg(i),
                                [i] {
                                    const QColor resting[3] = {QColor(0xd8, 0xf0, 0xff), QColor(0xff, 0xf1, 0xb8),
                                                               QColor(0xff, 0xe0, 0xef)};
                                    auto c = makeWordArea(resting[i]);
                                    c->setPos(kAreaX[i], kAreaY);
                                    return c;
                                },
                                [a](const ObjectPtr& o) { *a = plat::as<plat::Clip>(o); }});
    }
    // Areas, markers and words are placed in three loops rather than one, so that all the areas
    // lie beneath all the markers and the words lie on top. In a single loop the star of one
    // marker could end up under the next area.
    for (int i = 0; i < 3; ++i) {
        auto* m = markers[i];
        r.place(kScene, 2, 23, {QStringLiteral("c%1_mc1").arg(i),
                                [i] {
                                    auto c = makeMarker();
                                    c->setPos(kAreaX[i], kAreaY);
                                    return c;
                                },
                                [m](const ObjectPtr& o) { *m = plat::as<plat::Clip>(o); }});
    }
    for (int i = 0; i < 3; ++i) {
        auto* t = texts[i];
        r.place(kScene, 2, 23, {QStringLiteral("choice%1_ChoiceExam_txt").arg(i),
                                [i] { return makeText(kAreaX[i], kAreaY + 28, kAreaW, 80, kWordSize, kInk); },
                                [t](const ObjectPtr& o) { *t = plat::as<plat::TextField>(o); }});
    }
    // Placed after the words, so it lies above them, and from frame 2 on, so that scriptF2 can
    // reset it before the feedback starts.
    r.place(kScene, 2, 23, {QStringLiteral("check_mc_ChoiceExam"),
                            [] {
                                auto c = makeResultSign();
                                c->setPos(kPicX, kPicY);
                                return c;
                            },
                            [this](const ObjectPtr& o) { check_mc_ChoiceExam = plat::as<plat::Clip>(o); }});
    // The stars join at frame 3, so the question page itself carries none, and animateFeedback
    // sets their state from the first feedback frame on.
    r.place(kScene, 3, 23, {QStringLiteral("stars_ChoiceExam"),
                            [] {
                                auto c = makeStars();
                                c->setPos(kPicX, kPicY);
                                return c;
                            },
                            [this](const ObjectPtr& o) { stars_ChoiceExam = plat::as<plat::Container>(o); }});

    // Summary page.
    r.place(kScene, 24, 24, {QStringLiteral("summaryPanel_ChoiceExam"), [] {
                                 auto c = std::make_shared<plat::Container>();
                                 c->setPos(92, 182);
                                 c->addChild(makePanel(840, 462, QColor(0xff, 0xfb, 0xee), 44));
                                 auto title = makeText(0, 10, 840, 70, 50, QColor(0xff, 0x7a, 0x3c));
                                 title->setText(QStringLiteral("Well done!  เก่งมาก"));
                                 c->addChild(title);
                                 auto left = makePanel(250, 364, QColor(0xff, 0xe2, 0x7a), 30);
                                 left->setPos(24, 80);
                                 c->addChild(left);
                                 auto scoreLabel = makeText(24, 92, 250, 50, 34, kInk);
                                 scoreLabel->setText(QStringLiteral("Score"));
                                 c->addChild(scoreLabel);
                                 auto outOf = makeText(24, 284, 250, 44, 28, kInk);
                                 outOf->setText(QStringLiteral("out of"));
                                 c->addChild(outOf);
                                 auto right = makePanel(530, 364, Qt::white, 30);
                                 right->setPos(290, 80);
                                 c->addChild(right);
                                 c->setMouseChildren(false);
                                 c->setMouseEnabled(false);
                                 return c;
                             }});
    // Score, total and list are placed on the scene, not inside the panel, so they use scene
    // coordinates: the panel's 92 plus the yellow box's 24 gives 116. Moving the panel means
    // moving these as well.
    r.place(kScene, 24, 24, {QStringLiteral("score_txt"),
                             [] { return makeText(116, 318, 250, 130, 104, QColor(0x2f, 0x9e, 0x44)); },
                             [this](const ObjectPtr& o) { score_txt = plat::as<plat::TextField>(o); }});
    r.place(kScene, 24, 24, {QStringLiteral("total_txt"),
                             [] { return makeText(116, 510, 250, 90, 64, QColor(0x2d, 0x4a, 0x5a)); },
                             [this](const ObjectPtr& o) { total_txt = plat::as<plat::TextField>(o); }});
    r.place(kScene, 24, 24, {QStringLiteral("summary_txt"),
                             [] { return makeText(404, 276, 510, 340, 20, kInk, true, Qt::AlignLeft); },
                             [this](const ObjectPtr& o) { summary_txt = plat::as<plat::TextField>(o); }});
    // This container stays at the origin, so scriptF24 can place the marks in the same coordinates
    // as summary_txt.
    r.place(kScene, 24, 24, {QStringLiteral("summaryMarks_ChoiceExam"),
                             [] {
                                 auto c = std::make_shared<plat::Container>();
                                 c->setMouseEnabled(false);
                                 return c;
                             },
                             [this](const ObjectPtr& o) { summaryMarks_ = plat::as<plat::Container>(o); }});
    r.place(kScene, 24, 24, {QStringLiteral("replay_btn_ChoiceExam"),
                             [] {
                                 auto b = plat::as<plat::Container>(
                                     makeLabelButton(QStringLiteral("Replay"), 260, 100, QColor(0xff, 0x9f, 0x2e), 50));
                                 b->setMouseChildren(false);
                                 b->setPos(382, 656);
                                 return b;
                             },
                             [this](const ObjectPtr& o) { replay_btn_ChoiceExam = plat::as<plat::Container>(o); }});
}

// ---- Helpers -----------------------------------------------------------------

std::shared_ptr<plat::Clip> PictureQuiz::area(int p) const {
    // The result is null for a p outside 0 to 2 and also while the area has not been placed, so
    // callers test it before use. marker() and choiceText() follow the same rule.
    return p == 0 ? c0_mc : p == 1 ? c1_mc : p == 2 ? c2_mc : nullptr;
}
std::shared_ptr<plat::Clip> PictureQuiz::marker(int p) const {
    return p == 0 ? c0_mc1 : p == 1 ? c1_mc1 : p == 2 ? c2_mc1 : nullptr;
}
std::shared_ptr<plat::TextField> PictureQuiz::choiceText(int p) const {
    return p == 0 ? choice0_ChoiceExam_txt : p == 1 ? choice1_ChoiceExam_txt : p == 2 ? choice2_ChoiceExam_txt : nullptr;
}

// True for the question and for the feedback run over it. It lets the tap and picture callbacks
// ignore calls that come in after the page has been left.
bool PictureQuiz::onQuestionPage() const {
    const int f = root.currentFrameInScene();
    return root.currentScene() == kScene && f >= 2 && f <= 23;
}

// Words on a green or red area are written in white.
void PictureQuiz::colourWords() {
    // The colour is taken from the frame each area shows at this moment, so this has to run after
    // the areas have been switched. Frame 1 gives ink; frames 2 and 3 give white.
    for (int p = 0; p < 3; ++p) {
        auto a = area(p);
        auto t = choiceText(p);
        if (!a || !t) continue;
        plat::TextFormat f = t->format();
        f.color = a->currentFrame() == 1 ? kInk : QColor(Qt::white);
        t->setFormat(f);
    }
}

void PictureQuiz::stopClock() {
    // Stopping leaves timer_ChoiceExamCount and temptime_ChoiceExam as they are, so the summary
    // can still show the time reached.
    if (timer_ChoiceExam) timer_ChoiceExam->stop();
}

// ---- Start page ----------------------------------------------------------------

void PictureQuiz::scriptF1() {
    // Holds the playhead on the start page. The rest of this method puts the whole game back to
    // its beginning, which is why Replay needs no reset of its own beyond clearing what is on
    // screen.
    root.stop();
    setStretchToFit(root.host());
    feedbackScope_.close();

    BG_ChoiceExam2_Loader.reset();
    BG_ChoiceExam3_Loader.reset();
    if (BG_ChoiceExam1) BG_ChoiceExam1_Loader = loadInto(root.host(), *BG_ChoiceExam1, kBackground);

    // Closing the old scope cuts off the picture callback of the last game before a new loader is
    // made. The new scope is a child of the scene scope, not of the frame scope, because the
    // callback has to work on the question page after frame 1 has been left.
    gameScope_.close();
    gameScope_ = root.sceneScope().child();
    loadQPic_ChoiceExam = std::make_shared<plat::PictureLoader>(root.host().assets());
    loadQPic_ChoiceExam->onLoaded(gameScope_, [this] { loader_complete_ChoiceExam(); });

    // The list is read afresh; until it has arrived Start waits.
    listReady_ChoiceExam = false;
    question_ChoiceExam.clear();
    choice_ChoiceExam.clear();
    namePic_ChoiceExam.clear();
    // The request belongs to the frame scope, as its result matters on this page alone.
    // processXML_ChoiceExam trims the pool and the total set further down, so it relies on the
    // bytes arriving after those lines have run.
    root.host().assets().requestBytes(kList, root.frameScope(), [this](const std::optional<QByteArray>& bytes) {
        // Without bytes the list stays unready: Start keeps its dim look and its taps do nothing.
        if (!bytes) {
            root.host().trace().write(QStringLiteral("quiz: the list %1 could not be read").arg(kList));
            return;
        }
        processXML_ChoiceExam(*bytes);
    });

    // The timer belongs to the scene scope because it has to run on from question to question. It
    // is made here but started by gotoNextFrame_ChoiceExam.
    timer_ChoiceExam = std::make_unique<plat::IntervalTimer>(100, root.sceneScope());
    timer_ChoiceExam->onTick([this] { timerTickHandler_ChoiceExam(); });
    timer_ChoiceExamCount = 0;

    // Ten is the upper limit; processXML_ChoiceExam lowers it when fewer rows can be asked.
    TOTAL_QUESTION_ChoiceExam = 10;
    selectQ_ChoiceExam.clear();
    userAns_ChoiceExam.clear();
    rightAns_.clear();
    countQ_ChoiceExam = 0;
    score_ChoiceExam = 0;
    temptime_ChoiceExam.clear();
    poolQ_ChoiceExam.clear();
    // The pool starts as rows 0 to 9, so rows after the tenth in the list are not asked.
    for (int i = 0; i < TOTAL_QUESTION_ChoiceExam; ++i) poolQ_ChoiceExam.append(i);

    if (start_btn_ChoiceExam) {
        start_btn_ChoiceExam->onTap([this](const PointerEvent& e) { gotoNextFrame_ChoiceExam(e); });
        start_btn_ChoiceExam->setAlpha(0.45);  // bright once the questions are in
    }
    createBACKChoiceExam();
    createHOMEChoiceExam();
}

void PictureQuiz::createBACKChoiceExam() {
    buildPictureButton(root.host(), root, ChoiceExam_BACK, ChoiceExam_BACK_Loader, ChoiceExam_BACK_URL, 25, -70, 1, kBackPic,
                       [this](const PointerEvent& e) { gotoBackChoice_GameMenu_Page(e); });
    // The button is tied to the frame, so it goes when the page is left by a way that does not
    // take it down itself.
    removeOnClose(root.frameScope(), ChoiceExam_BACK);
}

void PictureQuiz::createHOMEChoiceExam() {
    buildPictureButton(root.host(), root, ChoiceExam_HOME, ChoiceExam_HOME_Loader, ChoiceExam_HOME_URL, 155, -70, 1, kHomePic,
                       [this](const PointerEvent& e) { gotoHomeChoice_GameMenu_Page(e); });
    removeOnClose(root.frameScope(), ChoiceExam_HOME);
}

namespace {
// The loader is emptied and the button taken off the stage while both pointers are still set;
// after that they are dropped. The pointers come in by reference, so the members themselves end up
// null.
void takeAway(ContainerPtr& holder, LoaderPtr& loader) {
    emptyPictureButton(holder, loader);
    removePictureButton(holder);
    holder.reset();
    loader.reset();
}
// Unlike takeAway, this leaves the holder in place and drops just its content and the loader,
// because the background holders stay on the scene for all its frames and are filled again later.
void emptyHolder(const ContainerPtr& holder, LoaderPtr& loader) {
    if (loader) loader->unload();
    if (holder) holder->removeChildren();
    loader.reset();
}
}  // namespace

void PictureQuiz::gotoBackChoice_GameMenu_Page(const PointerEvent&) {
    takeAway(ChoiceExam_BACK, ChoiceExam_BACK_Loader);
    takeAway(ChoiceExam_HOME, ChoiceExam_HOME_Loader);
    root.gotoScene(scenes::kGameMenu);
}

void PictureQuiz::gotoHomeChoice_GameMenu_Page(const PointerEvent&) {
    takeAway(ChoiceExam_BACK, ChoiceExam_BACK_Loader);
    takeAway(ChoiceExam_HOME, ChoiceExam_HOME_Loader);
    root.gotoScene(scenes::kMainMenu);
}

void PictureQuiz::processXML_ChoiceExam(const QByteArray& data) {
    QString error;
    const auto doc = plat::parseXml(data, &error);
    if (!doc) {
        root.host().trace().write(QStringLiteral("quiz: the list %1 could not be read: %2").arg(kList, error));
        return;
    }
    const auto rows = doc->childrenNamed(QStringLiteral("QUIZ"));
    for (const auto* row : rows) {
        // The three lists grow together, so one row number indexes all of them: Q is the picture
        // to load, A the answer text and NAME the caption. Rows with a bad answer text are stored
        // too, otherwise the numbers would no longer match the list.
        question_ChoiceExam.append(row->attribute(QStringLiteral("Q")));
        choice_ChoiceExam.append(row->attribute(QStringLiteral("A")));
        namePic_ChoiceExam.append(row->attribute(QStringLiteral("NAME")));
    }
    // The loader is hung on its holder once per game; scriptF2 then just loads other pictures into
    // it. The negative offset brings the picture around the holder's origin, which is the centre
    // of the picture area. The holder stays hidden until the first picture has loaded.
    if (qpic_mc && loadQPic_ChoiceExam) {
        loadQPic_ChoiceExam->setPos(-190, -150);
        loadQPic_ChoiceExam->setScale(1.2);
        qpic_mc->addChild(loadQPic_ChoiceExam);
        qpic_mc->setVisible(false);
    }

    // Only rows that can be asked stay in the pool.
    const int n = static_cast<int>(rows.size());
    if (n < TOTAL_QUESTION_ChoiceExam)
        root.host().trace().write(QStringLiteral("quiz: the list holds %1 rows, fewer than %2").arg(n).arg(TOTAL_QUESTION_ChoiceExam));
    QList<int> usable;
    for (int i : poolQ_ChoiceExam) {
        // This test has to come first, since the row is used as an index into choice_ChoiceExam on
        // the next line.
        if (i >= n) continue;
        const QString why = rowProblem(choice_ChoiceExam[i]);
        if (!why.isEmpty()) {
            root.host().trace().write(QStringLiteral("quiz: row %1 skipped: %2").arg(i).arg(why));
            continue;
        }
        usable.append(i);
    }
    poolQ_ChoiceExam = usable;
    // The total follows the pool, so the game ends when the usable rows run out. If row 3 of ten
    // has just two words, the pool keeps nine rows and nine questions are asked.
    TOTAL_QUESTION_ChoiceExam = std::min(TOTAL_QUESTION_ChoiceExam, static_cast<int>(usable.size()));
    if (usable.isEmpty()) {
        root.host().trace().write(QStringLiteral("quiz: the list has no question to ask"));
        return;
    }
    // Set last, once the pool and the total are final, because from here on a tap on Start begins
    // the game.
    listReady_ChoiceExam = true;
    if (start_btn_ChoiceExam) start_btn_ChoiceExam->setAlpha(1);
}

void PictureQuiz::gotoNextFrame_ChoiceExam(const PointerEvent&) {
    // The tap handler is in place before the list arrives, so this flag is what makes Start wait.
    // The next test drops a tap that comes when the start page is no longer showing.
    if (!listReady_ChoiceExam) return;
    if (root.currentScene() != kScene || root.currentFrameInScene() != 1) return;
    // The clock starts as the start page is left, so the time covers the whole run of questions,
    // feedback included.
    if (timer_ChoiceExam) timer_ChoiceExam->start();
    emptyHolder(BG_ChoiceExam1, BG_ChoiceExam1_Loader);
    takeAway(ChoiceExam_BACK, ChoiceExam_BACK_Loader);
    takeAway(ChoiceExam_HOME, ChoiceExam_HOME_Loader);
    root.nextFrame();
}

// ---- Clock ---------------------------------------------------------------------

void PictureQuiz::timerTickHandler_ChoiceExam() {
    // Time is counted in ticks and not read from a clock, so this 100 has to match the interval
    // given to the timer in scriptF1. Ten ticks add one second.
    timer_ChoiceExamCount += 100;
    // The text is kept in a member as well as shown, because scriptF24 writes it once more on the
    // summary page.
    temptime_ChoiceExam = toTimeCode_ChoiceExam(timer_ChoiceExamCount);
    Intime_ChoiceExam(temptime_ChoiceExam);
}

QString PictureQuiz::toTimeCode_ChoiceExam(qint64 ms) const { return toTimeCode(ms); }

void PictureQuiz::Intime_ChoiceExam(const QString& text) {
    if (quiztimer_txt) quiztimer_txt->setText(text);
}

// ---- Question page --------------------------------------------------------------

void PictureQuiz::scriptF2() {
    // Holds the playhead until a word is tapped. The feedback scope is closed before the reset
    // below, so that the animation cannot move the sign again afterwards.
    root.stop();
    feedbackScope_.close();

    // Every question starts clean: resting words, no marker, no sign.
    for (int p = 0; p < 3; ++p) {
        if (auto a = area(p)) a->gotoAndStop(1);
        if (auto m = marker(p)) m->gotoAndStop(1);
    }
    // Has to follow the loop above, since the text colour depends on the frame the area is on.
    colourWords();
    if (check_mc_ChoiceExam) {
        check_mc_ChoiceExam->gotoAndStop(1);
        // The feedback run leaves the sign slightly turned, scaled or off centre; this undoes it.
        check_mc_ChoiceExam->setScale(1);
        check_mc_ChoiceExam->setRotation(0);
        check_mc_ChoiceExam->setPos(kPicX, kPicY);
    }

    if (question_time_board) question_time_board->setY(20);
    selectAns_ChoiceExam = -1;

    // Returns before anything is counted or drawn, so the summary covers just the questions that
    // were really asked.
    if (poolQ_ChoiceExam.isEmpty()) {
        // Nothing left to ask: go on to the summary.
        root.host().trace().write(QStringLiteral("quiz: no question left to ask"));
        root.gotoFrame(24);
        return;
    }
    // Scales a random number to an index. With four rows left, 0.6 gives 2.4 and so index 2. The
    // cap at the last index covers a product that reaches the size itself, which would be out of
    // range.
    const int j = std::min(static_cast<int>(root.host().random().next() * poolQ_ChoiceExam.size()),
                           static_cast<int>(poolQ_ChoiceExam.size()) - 1);
    // Moving the row from the pool to selectQ_ChoiceExam keeps it from being asked twice in one
    // game.
    selectQ_ChoiceExam.append(poolQ_ChoiceExam[j]);
    poolQ_ChoiceExam.removeAt(j);
    // countQ_ChoiceExam has not been raised yet, so it is the index of the row just added. Raising
    // it earlier would read past the end of the list.
    const int row = selectQ_ChoiceExam[countQ_ChoiceExam];

    if (choice3_ChoiceExam_txt) setFitted(*choice3_ChoiceExam_txt, namePic_ChoiceExam.value(row), 46);
    if (loadQPic_ChoiceExam) {
        // The last question's picture goes at once, so it never shows with this
        // question's words.
        loadQPic_ChoiceExam->unload();
        loadQPic_ChoiceExam->load(question_ChoiceExam.value(row));
    }

    tmp_ary_ChoiceExam = choice_ChoiceExam.value(row).split(QLatin1Char(','));

    // Deals the three words to the areas in random order. These are indexes into the split answer
    // text, starting at 1 because piece 0 is the index of the right word. Taking a number out once
    // it is used puts each word in one area.
    QChoice = {1, 2, 3};
    QTemp.clear();
    for (int p = 0; p < 3; ++p) {
        const int m = std::min(static_cast<int>(root.host().random().next() * QChoice.size()), static_cast<int>(QChoice.size()) - 1);
        const int w = QChoice[m];
        const QString word = tmp_ary_ChoiceExam.value(w);
        QTemp.append(word);
        if (auto t = choiceText(p)) setFitted(*t, word, kWordSize);
        // Remembers which word of the row this area shows, counted from 0 as in piece 0. For
        // "1,cat,dog,cow" with the draws 3, 1, 2 the areas show cow, cat, dog and this array holds
        // 2, 0, 1.
        wordAt_ChoiceExam[p] = w - 1;
        QChoice.removeAt(m);
    }

    correctAns_ChoiceExam = rightIndexOf(tmp_ary_ChoiceExam.value(0));
    // The right word is kept as text, to be compared with the text in the tapped area. Index 1 in
    // "1,cat,dog,cow" gives piece 2, dog. The + 1 steps over the index piece.
    tmp_Quiz = correctAns_ChoiceExam >= 0 ? tmp_ary_ChoiceExam.value(correctAns_ChoiceExam + 1) : QString();

    // From here on this is the number of questions asked, with the present one included; scriptF23
    // and scriptF24 read it that way.
    ++countQ_ChoiceExam;

    for (int p = 0; p < 3; ++p) {
        if (auto a = area(p)) {
            // The area carries its own number, so that one handler can serve all three.
            a->setValue(QStringLiteral("id"), p);
            a->onTap([this](const PointerEvent& e) { onClickAnswer_ChoiceExam(e); });
        }
    }
    // Opens the question for scoring: the first tap raises this to 1, and later taps find it
    // higher.
    chk_num_btn = 0;

    createBACKChoiceExam_F2();
    createHOMEChoiceExam_F2();
    if (BG_ChoiceExam2) {
        // The new background covers the last one; that one goes once this is in.
        LoaderPtr previous = BG_ChoiceExam2_Loader;
        BG_ChoiceExam2_Loader = loadInto(root.host(), *BG_ChoiceExam2, kBackground);
        // The callback holds the new loader weakly, because a strong pointer to the loader inside
        // its own callback would keep it alive for good. The previous loader is held strongly, so
        // it can still be taken off when the callback runs.
        std::weak_ptr<plat::PictureLoader> fresh = BG_ChoiceExam2_Loader;
        if (previous)
            BG_ChoiceExam2_Loader->onLoaded(root.sceneScope(), [previous, fresh] {
                if (fresh.lock() && previous->parent() == fresh.lock()->parent()) previous->removeFromParent();
            });
    }
}

void PictureQuiz::loader_complete_ChoiceExam() {
    // A picture can finish loading after the player has moved on; showing it then would put it
    // over the summary or the start page.
    if (!onQuestionPage()) return;
    if (qpic_mc) qpic_mc->setVisible(true);
    if (choice3_ChoiceExam_txt) choice3_ChoiceExam_txt->setVisible(true);
}

void PictureQuiz::createBACKChoiceExam_F2() {
    buildPictureButton(root.host(), root, ChoiceExam_BACK_F2, ChoiceExam_BACK_F2_Loader, ChoiceExam_BACK_F2_URL, 25, -70, 1, kBackPic,
                       [this](const PointerEvent& e) { gotoBackChoice_F2_GameMenu_Page(e); });
    removeOnClose(root.frameScope(), ChoiceExam_BACK_F2);  // each question page builds its own
}

void PictureQuiz::createHOMEChoiceExam_F2() {
    buildPictureButton(root.host(), root, ChoiceExam_HOME_F2, ChoiceExam_HOME_F2_Loader, ChoiceExam_HOME_F2_URL, 155, -70, 1, kHomePic,
                       [this](const PointerEvent& e) { gotoHomeChoice_F2_GameMenu_Page(e); });
    removeOnClose(root.frameScope(), ChoiceExam_HOME_F2);
}

void PictureQuiz::gotoBackChoice_F2_GameMenu_Page(const PointerEvent&) {
    takeAway(ChoiceExam_BACK_F2, ChoiceExam_BACK_F2_Loader);
    takeAway(ChoiceExam_HOME_F2, ChoiceExam_HOME_F2_Loader);
    // On this page the clock is running, unlike on the start page, so it is stopped before the
    // scene changes.
    stopClock();
    root.gotoScene(scenes::kGameMenu);
}

void PictureQuiz::gotoHomeChoice_F2_GameMenu_Page(const PointerEvent&) {
    takeAway(ChoiceExam_BACK_F2, ChoiceExam_BACK_F2_Loader);
    takeAway(ChoiceExam_HOME_F2, ChoiceExam_HOME_F2_Loader);
    stopClock();
    root.gotoScene(scenes::kMainMenu);
}

void PictureQuiz::onClickAnswer_ChoiceExam(const PointerEvent& e) {
    if (!e.target || !onQuestionPage()) return;
    const int p = e.target->value(QStringLiteral("id")).toInt();
    // Besides the range, this checks that the tapped object really is the area with that number,
    // so an object without a proper id is not taken for area 0.
    if (p < 0 || p > 2 || area(p).get() != e.target) return;

    ++chk_num_btn;
    if (selectAns_ChoiceExam >= 0)
        if (auto a = area(selectAns_ChoiceExam)) a->gotoAndStop(1);
    selectAns_ChoiceExam = p;

    // Just the first tap is scored, as the counter passes 1 once per question. The areas still
    // take taps during the feedback run, and without this test those would add further answers and
    // points.
    if (chk_num_btn == 1) onCheckAnswer_ChoiceExam2(p);

    if (auto m = marker(p)) m->gotoAndStop(3);
    // Comes last, after the areas have changed frame, so that the words get the colour that fits
    // their new background.
    colourWords();
}

void PictureQuiz::onCheckAnswer_ChoiceExam2(int p) {
    // What is stored is the word's place in the row, not the area tapped, so the summary can set
    // it beside the right index from the list. This list and rightAns_ grow together, one entry
    // for each scored question.
    userAns_ChoiceExam.append(wordAt_ChoiceExam[p]);
    // The index is tested too, because tmp_Quiz is empty when the row names no right word. The
    // words are compared as text, so if a row holds the right word twice, either area counts as
    // right.
    const bool right = correctAns_ChoiceExam >= 0 && QTemp.value(p) == tmp_Quiz;
    rightAns_.append(right);
    if (right) ++score_ChoiceExam;
    if (check_mc_ChoiceExam) check_mc_ChoiceExam->gotoAndStop(right ? 2 : 3);

    // The tapped word turns green or red; after a wrong answer the right word
    // lights up green so the child sees it.
    if (auto a = area(p)) a->gotoAndStop(right ? 2 : 3);
    // Shows the right word after a wrong answer. It is skipped when the row has no valid index, as
    // there is no word to show then.
    if (!right && correctAns_ChoiceExam >= 0)
        for (int q = 0; q < 3; ++q)
            if (q != p && QTemp.value(q) == tmp_Quiz)
                if (auto a = area(q)) a->gotoAndStop(2);

    // The buttons go before the playhead starts, so Back and Home cannot be used while the
    // feedback runs.
    takeAway(ChoiceExam_BACK_F2, ChoiceExam_BACK_F2_Loader);
    takeAway(ChoiceExam_HOME_F2, ChoiceExam_HOME_F2_Loader);
    // The animation is registered before the playhead leaves frame 2. From there it runs on to
    // scriptF23, which decides between the next question and the summary.
    startFeedback(right);
    root.play();
}

// ---- The feedback run -----------------------------------------------------------

void PictureQuiz::startFeedback(bool right) {
    feedbackScope_.close();
    // A child of the scene scope, because the animation has to last through frames 3 to 23; a
    // frame scope would end with the first of them.
    feedbackScope_ = root.sceneScope().child();
    lastRight_ = right;
    if (check_mc_ChoiceExam) check_mc_ChoiceExam->setScale(0.3);
    root.host().scheduler().everyFrame(feedbackScope_, [this] { animateFeedback(); });
}

// The sign pops up with a bounce; a right answer throws stars around it and
// rocks the tick, a wrong one shakes the cross.
void PictureQuiz::animateFeedback() {
    const int f = root.currentFrameInScene();
    if (root.currentScene() != kScene || f < 3 || f > 23) return;
    // Time is taken from the frame number and not from a clock, so the animation stays in step
    // with the playhead and ends with the run.
    const double t = f - 3;  // 0 .. 20
    if (check_mc_ChoiceExam) {
        double s;
        // The sign first grows in even steps, 0.49, 0.68, 0.87, 1.06, 1.25. At t = 5 the second
        // formula also gives 1 + 0.25 = 1.25, so there is no jump, and then it swings around 1
        // with a fading bounce.
        if (t < 5)
            s = 0.3 + (1.25 - 0.3) * (t + 1) / 5;
        else
            s = 1 + 0.25 * std::exp(-(t - 5) * 0.35) * std::cos((t - 5) * 1.3);
        check_mc_ChoiceExam->setScale(s);
        if (lastRight_) {
            check_mc_ChoiceExam->setRotation(10 * std::sin(t * 0.9) * std::exp(-t * 0.08));
            check_mc_ChoiceExam->setPos(kPicX, kPicY);
        } else {
            check_mc_ChoiceExam->setRotation(0);
            // Swings up to 22 to either side of the centre. The swing fades to about 3 by t = 20,
            // and scriptF2 sets the sign back to the centre.
            check_mc_ChoiceExam->setPos(kPicX + 22 * std::sin(t * 2.4) * std::exp(-t * 0.1), kPicY);
        }
    }
    if (stars_ChoiceExam) {
        stars_ChoiceExam->setVisible(lastRight_);
        if (lastRight_) {
            // The ring of stars widens from 90 at t = 0 to 310 at t = 20. Its height is cut to 0.8
            // of its width, and the small term in t below turns it slowly as it grows.
            const double radius = 90 + t * 11;
            for (int i = 0; i < stars_ChoiceExam->numChildren(); ++i) {
                auto star = stars_ChoiceExam->childAt(i);
                const double a = i * M_PI / 4 + t * 0.06;
                star->setPos(radius * std::cos(a), radius * 0.8 * std::sin(a));
                star->setRotation(t * 18 + i * 20);
                // Grows from 0.6 to 1.1 over the first 8 steps and then holds, as min() stops the
                // sine at its peak.
                star->setScale(0.6 + 0.5 * std::sin(std::min(1.0, t / 8) * M_PI / 2));
                // Full until t = 14, then fading by a seventh per frame; at t = 20 about 0.14 is
                // left.
                star->setAlpha(t < 14 ? 1 : std::max(0.0, 1 - (t - 14) / 7));
            }
        }
    }
}

void PictureQuiz::scriptF3() { setStretchToFit(root.host()); }

void PictureQuiz::scriptF23() {
    setStretchToFit(root.host());
    // scriptF2 has already counted the present question, so with a total of ten this sends the
    // playhead back nine times. After the tenth the test fails and the playhead, still running,
    // goes on to frame 24.
    if (countQ_ChoiceExam < TOTAL_QUESTION_ChoiceExam) {
        root.gotoFrame(2);
        return;
    }
    // The question background is kept between questions, so that scriptF2 can lay the new one over
    // it, and is cleared after the last one.
    emptyHolder(BG_ChoiceExam2, BG_ChoiceExam2_Loader);
}

// ---- Summary page ------------------------------------------------------------------

void PictureQuiz::scriptF24() {
    // Two ways lead here: the playhead running on from frame 23, and scriptF2 when the pool is
    // empty. So the feedback and the clock are ended here, whichever way was taken.
    root.stop();
    setStretchToFit(root.host());
    feedbackScope_.close();
    if (replay_btn_ChoiceExam) replay_btn_ChoiceExam->onTap([this](const PointerEvent& e) { restartExam(e); });
    stopClock();
    if (qpic_mc) qpic_mc->setVisible(false);
    if (choice3_ChoiceExam_txt) choice3_ChoiceExam_txt->setVisible(false);
    if (quiztimer_txt) quiztimer_txt->setText(temptime_ChoiceExam);
    if (score_txt) score_txt->setText(QString::number(score_ChoiceExam));
    if (total_txt) total_txt->setText(QString::number(countQ_ChoiceExam));
    if (summary_txt) {
        QString lines;
        // Question i has its row, its answer and its result at index i of three lists. Both answer
        // numbers count the words of the row from 0, so equal numbers on a line mean a right
        // answer.
        for (int i = 0; i < countQ_ChoiceExam; ++i) {
            const int row = selectQ_ChoiceExam.value(i);
            lines += QStringLiteral("Quiz: ") + QString::number(row);
            lines += QStringLiteral("    You Ans: ") + QString::number(userAns_ChoiceExam.value(i));
            // Taking the first piece is sound even for an empty text, as split() then returns a
            // list with one empty piece.
            lines += QStringLiteral("    True Ans: ") + choice_ChoiceExam.value(row).split(QLatin1Char(','))[0];
            lines += QLatin1Char('\n');
        }
        summary_txt->setText(lines);
        if (summaryMarks_) {
            // A small tick or cross at the end of each line.
            summaryMarks_->removeChildren();
            // The marks are placed by line spacing, which works as long as each question takes up
            // one line of the text. A wrapped line would shift the marks after it.
            const double ls = QFontMetricsF(summary_txt->qfont()).lineSpacing();
            for (int i = 0; i < countQ_ChoiceExam && i < rightAns_.size(); ++i) {
                auto d = std::make_shared<plat::Drawing>();
                const bool ok = rightAns_[i];
                d->lineStyle(3, kInk);
                d->beginFill(ok ? kRight : kWrong);
                d->drawCircle(0, 0, 13);
                d->endFill();
                d->lineStyle(4, Qt::white);
                if (ok) {
                    d->moveTo(-6, 0);
                    d->lineTo(-2, 5);
                    d->lineTo(6, -5);
                } else {
                    d->moveTo(-5, -5);
                    d->lineTo(5, 5);
                    d->moveTo(5, -5);
                    d->lineTo(-5, 5);
                }
                // The half puts the mark in the middle of its line. With a spacing of 30 and the
                // field at y = 276, the first marks sit at 293 and 323.
                d->setPos(summary_txt->x() + 450, summary_txt->y() + 2 + ls * (i + 0.5));
                summaryMarks_->addChild(d);
            }
        }
    }
    if (BG_ChoiceExam3) BG_ChoiceExam3_Loader = loadInto(root.host(), *BG_ChoiceExam3, kBackground);
}

void PictureQuiz::restartExam(const PointerEvent&) {
    stopClock();
    emptyHolder(BG_ChoiceExam3, BG_ChoiceExam3_Loader);
    if (loadQPic_ChoiceExam) {
        loadQPic_ChoiceExam->unload();
        // The old loader is taken off its holder because scriptF1 makes a new one, which is added
        // when the list has been read again. Left there, the old one would pile up with each
        // replay.
        loadQPic_ChoiceExam->removeFromParent();
    }
    // Everything else, score, lists, pool and clock, is reset by scriptF1 on frame 1.
    root.gotoFrame(1);
}

}  // namespace learning
