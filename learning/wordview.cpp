#include "wordview.h"

#include "app.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

namespace learning {

namespace {

const QString kBgPath = QStringLiteral("Vocab_Menu/PIC_BG_VOCAB/bg_MainVocab1.jpg");
const QString kBackPath = QStringLiteral("Vocab_Menu/PIC_BUTTON/backVocab_btn.png");
const QString kHomePath = QStringLiteral("Vocab_Menu/PIC_BUTTON/homeVocab_btn.png");

// How a word's picture moves.
enum class Moves { Hop, Float, Wobble };

struct WordArt {
    VocabWord word;
    Moves moves;
};

// The twenty words, from the asset generator's word table (the build writes
// it out as word_table.inc), in card order.
const std::vector<WordArt>& wordArt() {
    static const std::vector<WordArt> words = {
#include "word_table.inc"
    };
    return words;
}

const QColor kLetterColours[] = {QColor(0xFF, 0x4D, 0x5E), QColor(0xFF, 0x9A, 0x1F), QColor(0xFF, 0xCF, 0x24),
                                 QColor(0x2E, 0xC4, 0x5C), QColor(0x1F, 0x9B, 0xFF), QColor(0x9B, 0x5D, 0xE5),
                                 QColor(0xFF, 0x5C, 0xC8)};
constexpr int kColourCount = sizeof(kLetterColours) / sizeof(kLetterColours[0]);
constexpr double kPi = 3.14159265358979323846;

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// ---- vocabNN: the word's picture, alive -------------------------------------
//
// About 120 x 120 design units with the registration point at the top-left
// corner; the picture stands on a soft shadow at the bottom.

constexpr double kAnimSize = 120;
constexpr int kAnimFrames = 50;

ObjectPtr makeAnimation(plat::Host& host, int n) {
    const WordArt& art = wordArt()[n - 1];
    auto clip = std::make_shared<plat::Clip>(kAnimFrames);
    clip->setMouseChildren(false);

    const double footY = kAnimSize - 6;
    auto shadow = std::make_shared<plat::Drawing>();
    shadow->noLine();
    shadow->beginFill(kInk, 0.22);
    shadow->drawEllipse(-40, -7, 80, 14);
    shadow->endFill();
    shadow->setPos(kAnimSize / 2, footY);
    clip->addChild(shadow);

    // The body turns and squashes about the middle of its foot.
    auto body = std::make_shared<plat::Container>();
    body->setPos(kAnimSize / 2, footY);
    const QImage img = host.assets().libraryImage(QStringLiteral("Library/words/word%1.png").arg(twoDigits(n)));
    if (!img.isNull()) {
        auto pic = std::make_shared<plat::Picture>(img);
        const QRectF size = pic->localBounds();
        pic->setScale(kAnimSize / size.width(), kAnimSize / size.height());
        pic->setPos(-kAnimSize / 2, -kAnimSize);
        body->addChild(pic);
    } else {
        // Without its picture the word still gets a friendly face: a bright
        // ball with its first letter.
        auto ball = std::make_shared<plat::Drawing>();
        ball->lineStyle(6, kInk);
        ball->beginFill(kLetterColours[(n - 1) % kColourCount]);
        ball->drawCircle(0, -kAnimSize / 2, kAnimSize / 2 - 6);
        ball->endFill();
        QFont f;
        f.setFamilies(host.stage().defaultFontFamilies());
        f.setBold(true);
        f.setPixelSize(64);
        QPainterPath letter;
        letter.addText(0, 0, f, art.word.english.left(1).toUpper());
        letter.setFillRule(Qt::WindingFill);
        const QRectF br = letter.boundingRect();
        letter.translate(-br.center().x(), -kAnimSize / 2 - br.center().y());
        ball->noLine();
        ball->beginFill(Qt::white);
        ball->drawPath(letter);
        ball->endFill();
        body->addChild(ball);
    }
    clip->addChild(body);

    const Moves moves = art.moves;
    const double offset = (n % 5) * 0.2;
    clip->setFrameArt([body, shadow, moves, offset, footY](plat::Clip&, int frame) {
        const double t = (frame - 1) / double(kAnimFrames);  // 0..1 over the loop
        double lift = 0, sx = 1, sy = 1, rot = 0, dx = 0;
        switch (moves) {
        case Moves::Hop: {
            // Two hops a loop, squashed on landing and stretched in the air.
            const double u = std::fmod(2 * t, 1.0);
            const double air = std::sin(kPi * u);
            lift = 20 * air;
            const double land = std::max(0.0, 1 - std::min(u, 1 - u) / 0.14);
            sx = 1 + 0.14 * land - 0.04 * air;
            sy = 1 - 0.16 * land + 0.06 * air;
            rot = 6 * std::sin(2 * kPi * (t + offset));
            break;
        }
        case Moves::Float:
            // Drifts from side to side, bobbing and swaying.
            dx = 10 * std::sin(2 * kPi * t);
            lift = 8 + 8 * std::sin(4 * kPi * t);
            rot = 10 * std::sin(2 * kPi * (t + 0.25));
            break;
        case Moves::Wobble: {
            // A jelly wobble with a little bounce.
            const double w = std::sin(4 * kPi * t);
            sx = 1 + 0.08 * w;
            sy = 1 - 0.08 * w;
            lift = 6 * std::max(0.0, std::sin(4 * kPi * t + kPi / 2));
            rot = 8 * std::sin(2 * kPi * (t + offset));
            break;
        }
        }
        body->setPos(kAnimSize / 2 + dx, footY - lift);
        body->setScale(sx, sy);
        body->setRotation(rot);
        const double shade = 1 - 0.4 * std::min(1.0, lift / 20);
        shadow->setPos(kAnimSize / 2 + dx, footY);
        shadow->setScale(shade, shade);
    });
    clip->play();
    return clip;
}

// ---- textNN: the word spelled out, letter by letter -------------------------
//
// The letters fill a box 104 design units wide (312 pixels at the view's
// scale of 3, clear of the stage's right edge), short words at a capped size
// so that "pig" and "watermelon" look of one family; the registration point
// is the box's top-left corner. The Thai name shows beneath once the word is
// spelled.

constexpr double kTextBox = 104;
constexpr double kMaxLetter = 32;  // font size of short words
constexpr int kPopStart = 3;
constexpr int kPopEvery = 4;
constexpr int kPopLength = 6;
constexpr int kDanceFrames = 72;

double popScale(double q) {
    // Grows from nothing past its size and settles back (an overshoot).
    if (q <= 0) return 0;
    if (q >= 1) return 1;
    const double c = 2.2;
    const double p = q - 1;
    return 1 + (c + 1) * p * p * p + c * p * p;
}

ObjectPtr makeSpelledWord(plat::Host& host, int n) {
    const VocabWord& word = wordArt()[n - 1].word;
    const QString text = word.english;

    // Measure at size 100, then size the letters so the word fits the box.
    QFont ref;
    ref.setFamilies(host.stage().defaultFontFamilies());
    ref.setBold(true);
    ref.setPixelSize(100);
    const QFontMetricsF refMetrics(ref);
    const double tracking = 6;  // at size 100
    double refWidth = 0;
    int letters = 0;
    for (int i = 0; i < text.size(); ++i) {
        refWidth += refMetrics.horizontalAdvance(text.at(i)) + (i + 1 < text.size() ? tracking : 0);
        if (!text.at(i).isSpace()) ++letters;
    }
    const double size = std::min(kMaxLetter, refWidth > 0 ? 100 * kTextBox / refWidth : kMaxLetter);
    const double k = size / 100;
    const double baseline = size * 0.92 + 4;
    const int spelled = kPopStart + kPopEvery * std::max(0, letters - 1) + kPopLength;

    auto clip = std::make_shared<plat::Clip>(spelled + kDanceFrames);
    clip->setMouseChildren(false);

    struct Letter {
        std::shared_ptr<plat::Container> holder;
        double x;
        int popAt;
    };
    auto placed = std::make_shared<std::vector<Letter>>();

    double x = (kTextBox - refWidth * k) / 2;
    for (int i = 0; i < text.size(); ++i) {
        const double advance = refMetrics.horizontalAdvance(text.at(i)) * k;
        if (!text.at(i).isSpace()) {
            // The letter's outline at size 100, scaled down: vector art stays
            // crisp at any scale.
            QPainterPath path;
            path.addText(0, 0, ref, QString(text.at(i)));
            // Overlapping contours of one letter must not cancel out.
            path.setFillRule(Qt::WindingFill);
            path.translate(-path.boundingRect().center().x(), 0);
            path = QTransform::fromScale(k, k).map(path);
            const QRectF br = path.boundingRect();
            QPainterPath top;
            top.addRect(br.adjusted(-2, -2, 2, -br.height() * 0.6));

            const int index = static_cast<int>(placed->size());
            auto d = std::make_shared<plat::Drawing>();
            d->lineStyle(std::max(2.0, size * 0.16), kInk);  // thick dark outline under the letter
            d->beginFill(kInk);
            d->drawPath(path);
            d->endFill();
            d->noLine();
            d->beginFill(kLetterColours[(index + n) % kColourCount]);
            d->drawPath(path);
            d->endFill();
            d->beginFill(QColor(255, 255, 255), 0.3);  // a little shine on top
            d->drawPath(path.intersected(top));
            d->endFill();

            auto holder = std::make_shared<plat::Container>();
            holder->addChild(d);
            holder->setPos(x + advance / 2, baseline);
            clip->addChild(holder);
            placed->push_back({holder, x + advance / 2, kPopStart + kPopEvery * index});
        }
        x += advance + tracking * k;
    }

    auto thai = std::make_shared<plat::TextField>();
    plat::TextFormat tf;
    tf.size = 22;
    tf.bold = true;
    tf.color = QColor(0x5A, 0x3D, 0x8A);
    tf.align = Qt::AlignHCenter;
    thai->setFormat(tf);
    thai->setBox(kTextBox, 36);
    thai->setPos(0, baseline + std::max(8.0, size * 0.28));
    thai->setText(word.thai);
    clip->addChild(thai);

    const double hop = size * 0.14;
    clip->setFrameArt([placed, thai, spelled, hop, baseline](plat::Clip&, int frame) {
        for (size_t i = 0; i < placed->size(); ++i) {
            const Letter& l = (*placed)[i];
            const double q = (frame - l.popAt) / double(kPopLength);
            l.holder->setVisible(q > 0);
            if (q <= 0) continue;
            const double s = popScale(q);
            double lift = 0, rot = 0;
            if (frame > spelled) {
                // Every letter dances, one after the other like a wave.
                const double f = frame - spelled - 3.0 * i + 54;
                lift = hop * std::max(0.0, std::sin(2 * kPi * f / 18));
                rot = 9 * std::sin(2 * kPi * (f + 4) / 27);
            }
            l.holder->setScale(s, s);
            l.holder->setRotation(rot);
            l.holder->setPos(l.x, baseline - lift);
        }
        const double a = std::clamp((frame - spelled + 1) / 8.0, 0.0, 1.0);
        thai->setAlpha(a);
        thai->setVisible(a > 0);
    });
    clip->play();
    return clip;
}

}  // namespace

const VocabWord& vocabWord(int n) {
    static const VocabWord none;
    if (n < 1 || n > static_cast<int>(wordArt().size())) return none;
    return wordArt()[n - 1].word;
}

void WordView::defineSymbols(plat::Host& host) {
    for (int n = 1; n <= static_cast<int>(wordArt().size()); ++n) {
        host.symbols().define(QStringLiteral("vocab") + twoDigits(n), [n, h = &host] { return makeAnimation(*h, n); });
        host.symbols().define(QStringLiteral("text") + twoDigits(n), [n, h = &host] { return makeSpelledWord(*h, n); });
    }
}

void WordView::loadAniVocab(int N) {
    // One view at a time: a second tap that slips through (the background
    // not yet arrived, or never) must not stack another view.
    if (isOpen()) return;
    if (open_) closeView(*open_);  // left behind by a jump away: clear it up
    const QString num = twoDigits(N);
    ObjectPtr animation = root.host().symbols().make(QStringLiteral("vocab") + num);
    ObjectPtr spelled = root.host().symbols().make(QStringLiteral("text") + num);
    if (!animation || !spelled) return;

    auto o = std::make_shared<Opening>();
    o->N = N;
    o->animation = std::move(animation);
    o->animation->setName(QStringLiteral("vocab") + num);
    o->spelled = std::move(spelled);
    o->spelled->setName(QStringLiteral("text") + num);
    o->scope = root.sceneScope().child();
    open_ = o;
    std::weak_ptr<Opening> weak = o;
    o->scope.onClose([this, weak] {
        if (auto live = weak.lock()) takeDown(*live);
    });

    // The three loaders are made by the builders below, each with its holder.
    createBGVocab(*o);
    root.host().scheduler().after(kDelayMs, o->scope, [this, weak] {
        if (auto live = weak.lock()) showVocabMC(*live);
    });
    createBackVocab(o);
    createMainVocab(o);
}

void WordView::createBGVocab(Opening& o) {
    buildPictureButton(root.host(), root, o.vocab_BG, o.vocab_BG_Loader, o.vocab_BG_URL, 0, 0, 1, kBgPath);
}

void WordView::createBackVocab(const OpeningPtr& o) {
    std::weak_ptr<Opening> weak = o;
    buildPictureButton(root.host(), root, o->vocab_Back_btn, o->vocab_Back_btn_Loader, o->vocab_Back_btn_URL, 25, -70, 1, kBackPath,
                       [this, weak](const PointerEvent& e) {
                           if (auto live = weak.lock()) gotoBackVocab(*live, e);
                       });
}

void WordView::createMainVocab(const OpeningPtr& o) {
    std::weak_ptr<Opening> weak = o;
    buildPictureButton(root.host(), root, o->vocab_Main_btn, o->vocab_Main_btn_Loader, o->vocab_Main_btn_URL, 155, -70, 1, kHomePath,
                       [this, weak](const PointerEvent& e) {
                           if (auto live = weak.lock()) gotoMainVocab(*live, e);
                       });
}

void WordView::showVocabMC(Opening& o) {
    // A view closed before its delay ran shows nothing, here or anywhere.
    if (!o.scope.isOpen() || o.shown) return;
    o.shown = true;
    o.animation->setPos(120, 220);
    o.animation->setScale(2.8, 2.8);
    root.addChild(o.animation);
    o.spelled->setPos(650, 180);
    o.spelled->setScale(3, 3);
    root.addChild(o.spelled);
}

void WordView::removeVocabMC(Opening& o) {
    for (const ObjectPtr& sym : {o.animation, o.spelled}) {
        if (auto clip = plat::as<plat::Clip>(sym)) clip->stop();
        if (sym && sym->parent() == &root) root.removeChild(sym);
    }
}

void WordView::closeView(Opening& o) { o.scope.close(); }

void WordView::takeDown(Opening& o) {
    removeVocabMC(o);
    // The pictures first, then the holders: nothing of this view stays behind.
    emptyPictureButton(o.vocab_BG, o.vocab_BG_Loader);
    emptyPictureButton(o.vocab_Back_btn, o.vocab_Back_btn_Loader);
    emptyPictureButton(o.vocab_Main_btn, o.vocab_Main_btn_Loader);
    removePictureButton(o.vocab_BG);
    removePictureButton(o.vocab_Back_btn);
    removePictureButton(o.vocab_Main_btn);
    if (open_.get() == &o) open_.reset();
}

void WordView::gotoBackVocab(Opening& o, const PointerEvent&) { closeView(o); }

void WordView::gotoMainVocab(Opening& o, const PointerEvent&) {
    if (!o.scope.isOpen()) return;
    closeView(o);
    root.gotoScene(scenes::kMainMenu);
}

void WordView::closeOpenView() {
    if (open_) closeView(*open_);
}

}  // namespace learning
