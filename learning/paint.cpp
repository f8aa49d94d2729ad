/*
 * Runs the painting screen: it builds the scene's objects, lets the child pick a picture from a
 * gallery, draws finger strokes over it and hands a flattened image to the photo library.
 * declare() registers how each object is made and which member receives it; script() then needs
 * those members filled, and on each visit it resets the state, loads the art and attaches the
 * handlers. isChoose switches between the gallery (1) and the drawing view (0), and a press starts
 * a stroke only in the latter. Stage listeners hang on a scope renewed per visit, while pending
 * saves sit in a map that outlives the visit, so a late outcome can be told from a current one.
 */
#include "paint.h"

#include "app.h"

#include <QPainterPath>

#include <array>
#include <cmath>

namespace learning {

namespace {

const QString kScene = scenes::kPaintMenu;

// The number goes into the name without padding: picture 3 is fpic_3.png here and pic_3.png as a
// thumbnail, so both folders must number the same pictures alike.
QString picturePath(int n) { return QStringLiteral("Painting_Menu/Painting/PaintingGallery/fpic_%1.png").arg(n); }
QString thumbPath(int n) { return QStringLiteral("Painting_Menu/Painting/PaintingThumb/pic_%1.png").arg(n); }

// Where the swatches sit on the palette at the left (their centres).
constexpr std::array<QPointF, 7> kSwatchAt = {QPointF(80, 335), QPointF(170, 335), QPointF(80, 435), QPointF(170, 435),
                                              QPointF(80, 535), QPointF(170, 535), QPointF(125, 640)};
// The dabs stand 90 apart across and 100 down. With the rim of 6 that makePalette() adds, each is
// 84 wide, which leaves a gap of 6 between neighbours, so a larger radius needs new centres too.
constexpr double kSwatchR = 36;
constexpr QPointF kCurrentAt(125, 222);
constexpr double kCurrentR = 44;

// Where the thumbnails sit on the gallery panel (their centres).
// Thumbnails show 179 x 165 with their top-left corner at (-80, -75) from
// here: five columns across the panel (36..988), two rows down it (128..740).
QPointF thumbCentre(int n) {
    // Numbers start at 1 and fill the rows from the left. Thumbnail 7 gives i = 6, hence column 1
    // of the second row: x = 125 + 189 = 314, y = 548.
    const int i = n - 1;
    return QPointF(125 + (i % 5) * 189, i < 5 ? 282 : 548);
}

// A round dab of paint centred on (cx, cy).
QPainterPath blobPath(double cx, double cy, double r) {
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

std::shared_ptr<plat::TextField> label(const QString& text, double size, QColor color, double w, double h,
                                       Qt::Alignment align = Qt::AlignHCenter) {
    return makeLabel(text, size, color, w, h, align);
}

// A swatch: one blob that takes taps as a whole. `own` gives it a look of its
// own (white with an outline); the others are plain shapes for their tint.
ContainerPtr makeSwatch(double r, bool own) {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    if (own) d->lineStyle(5, kInk);
    // The grey is a placeholder that script() tints, for swatches 1 to 6 and for the current
    // colour. The white one gets no tint, so its fill has to be right from the start.
    d->beginFill(own ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x80, 0x80, 0x80));
    d->drawPath(blobPath(0, 0, r));
    d->endFill();
    c->addChild(d);
    // ncColor() reads the paint's number from the name of the event's target, so the target has to
    // be the named container and not the nameless drawing inside it.
    c->setMouseChildren(false);
    return c;
}

// The palette's art behind the swatches: a dark rim around every dab and the
// current colour's card with its title.
ObjectPtr makePalette() {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0xFF, 0xE9, 0x8A));
    d->lineStyle(5, kInk);
    d->drawRoundRect(40, 130, 170, 154, 34);
    d->endFill();
    // The outline set for the card would otherwise carry over to the shadows and rims, which are
    // plain fills.
    d->noLine();
    d->beginFill(QColor(0, 0, 0), 0.16);
    // Shadows come first and the rims later at the same radius, so only the part shifted by (3, 5)
    // stays visible. The swatches are separate objects placed above this one; being 6 smaller in
    // radius, they leave a dark ring.
    d->drawPath(blobPath(kCurrentAt.x() + 3, kCurrentAt.y() + 5, kCurrentR + 6));
    for (const QPointF& s : kSwatchAt) d->drawPath(blobPath(s.x() + 3, s.y() + 5, kSwatchR + 6));
    d->endFill();
    d->beginFill(kInk);
    d->drawPath(blobPath(kCurrentAt.x(), kCurrentAt.y(), kCurrentR + 6));
    for (const QPointF& s : kSwatchAt) d->drawPath(blobPath(s.x(), s.y(), kSwatchR + 6));
    d->endFill();
    c->addChild(d);
    auto t = label(QStringLiteral("My colour"), 22, kInk, 170, 30);
    t->setPos(40, 134);
    c->addChild(t);
    c->setMouseEnabled(false);
    return c;
}

// Shine on the blobs, drawn over their tint; the pointer passes through it.
ObjectPtr makeShine() {
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0xFF, 0xFF, 0xFF), 0.45);
    // Offsets and size are fractions of the radius, so the large current colour and the small
    // swatches get the same highlight in proportion.
    d->drawEllipse(kCurrentAt.x() - kCurrentR * 0.62, kCurrentAt.y() - kCurrentR * 0.66, kCurrentR * 0.5, kCurrentR * 0.32);
    for (const QPointF& s : kSwatchAt) d->drawEllipse(s.x() - kSwatchR * 0.62, s.y() - kSwatchR * 0.66, kSwatchR * 0.5, kSwatchR * 0.32);
    d->endFill();
    d->setMouseEnabled(false);
    return d;
}

// A big rounded tool button with an icon and its word, top-left at (0, 0).
ContainerPtr makeToolButton(const QString& word, const QString& thai, QColor fill,
                            const std::function<void(plat::Drawing&)>& icon) {
    // The icon's plate reaches from x = 18 to 82, so both labels start at 84 and are w - 88 = 126
    // wide. They end at 210, just inside the right edge of 214.
    const double w = 214, h = 96, r = 30;
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0, 0, 0), 0.22);
    d->drawRoundRect(3, 7, w, h, r);
    d->endFill();
    d->lineStyle(5, kInk);
    d->beginFill(fill);
    d->drawRoundRect(0, 0, w, h, r);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(0xFF, 0xFF, 0xFF), 0.28);
    d->drawRoundRect(14, 8, w - 28, 26, 13);
    d->endFill();
    // The icon's round plate.
    d->lineStyle(4, kInk);
    d->beginFill(QColor(0xFF, 0xFF, 0xFF));
    d->drawCircle(50, h / 2, 32);
    d->endFill();
    // The icon draws into the same Drawing after its plate and so lies on top of it. It works in
    // the button's coordinates, with the plate's centre at (50, 48), and has to set its own line
    // style.
    icon(*d);
    c->addChild(d);
    auto en = label(word, 27, QColor(0xFF, 0xFF, 0xFF), w - 88, 40);
    en->setPos(84, 14);
    c->addChild(en);
    auto th = label(thai, 19, QColor(0xFF, 0xFF, 0xFF), w - 88, 30);
    th->setPos(84, 54);
    c->addChild(th);
    c->setMouseChildren(false);
    return c;
}

// A hanging round tag like the gallery's Back: 120 x 180, the strap up top
// (off the stage at y -70) and the disc with its symbol below.
ContainerPtr makeHangingTag(QColor fill, const std::function<void(plat::Drawing&, QPointF)>& symbol) {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    // The strap spans x = 46 to 74, centred on the disc's x of 60. It ends at y = 84, below the
    // disc's top at 78, and the disc is drawn later, so the joint is hidden.
    const QPointF disc(60, 128);
    d->lineStyle(5, kInk);
    d->beginFill(fill.darker(115));
    d->drawRect(46, 0, 28, 84);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(0, 0, 0), 0.2);
    d->drawCircle(disc.x() + 3, disc.y() + 6, 50);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(fill);
    d->drawCircle(disc.x(), disc.y(), 50);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(0xFF, 0xFF, 0xFF), 0.3);
    d->drawEllipse(disc.x() - 32, disc.y() - 42, 44, 20);
    d->endFill();
    // The symbol is told the disc's centre and draws relative to it, so it follows if the disc is
    // moved.
    symbol(*d, disc);
    c->addChild(d);
    c->setMouseChildren(false);
    return c;
}

// Outlines the arrow around o, starting at its tip. It reaches 30 to the left and 28 to the right,
// well inside the tag's disc of radius 50.
void arrowLeft(plat::Drawing& d, QPointF o) {
    QPainterPath p;
    p.moveTo(o.x() - 30, o.y());
    p.lineTo(o.x() - 4, o.y() - 26);
    p.lineTo(o.x() - 4, o.y() - 11);
    p.lineTo(o.x() + 28, o.y() - 11);
    p.lineTo(o.x() + 28, o.y() + 11);
    p.lineTo(o.x() - 4, o.y() + 11);
    p.lineTo(o.x() - 4, o.y() + 26);
    p.closeSubpath();
    d.lineStyle(4, kInk);
    d.beginFill(QColor(0xFF, 0xFF, 0xFF));
    d.drawPath(p);
    d.endFill();
}

// Draws roof and walls as one outline around o, then the door over it. The door ends at o.y() +
// 26, level with the floor.
void house(plat::Drawing& d, QPointF o) {
    QPainterPath p;
    p.moveTo(o.x(), o.y() - 30);
    p.lineTo(o.x() + 30, o.y() - 3);
    p.lineTo(o.x() + 21, o.y() - 3);
    p.lineTo(o.x() + 21, o.y() + 26);
    p.lineTo(o.x() - 21, o.y() + 26);
    p.lineTo(o.x() - 21, o.y() - 3);
    p.lineTo(o.x() - 30, o.y() - 3);
    p.closeSubpath();
    d.lineStyle(4, kInk);
    d.beginFill(QColor(0xFF, 0xFF, 0xFF));
    d.drawPath(p);
    d.endFill();
    d.beginFill(QColor(0xFF, 0x8A, 0x3D));
    d.drawRoundRect(o.x() - 8, o.y() + 6, 16, 20, 4);
    d.endFill();
}

// Clear: an eraser.
void eraserIcon(plat::Drawing& d) {
    // The body is built around (0, 0) so that the rotation turns it about its own middle.
    // QTransform applies the later call to the points first: they are rotated by -30 degrees, then
    // moved to (50, 48).
    QPainterPath body;
    body.addRoundedRect(-22, -12, 44, 24, 6, 6);
    QTransform t;
    t.translate(50, 48);
    t.rotate(-30);
    d.lineStyle(3, kInk);
    d.beginFill(QColor(0xFF, 0x7E, 0xB6));
    d.drawPath(t.map(body));
    d.endFill();
    // The band covers the body's right end, x = 4 to 22, in the same untransformed coordinates. It
    // must go through the same transform to stay aligned.
    QPainterPath band;
    band.addRect(4, -12, 18, 24);
    d.beginFill(QColor(0x5D, 0xB7, 0xFF));
    d.drawPath(t.map(band));
    d.endFill();
    d.lineStyle(4, kInk);
    d.moveTo(30, 72);
    d.lineTo(70, 72);
}

// Save: a picture with an arrow going down into a tray.
void saveIcon(plat::Drawing& d) {
    d.lineStyle(4, kInk);
    d.beginFill(QColor(0x4C, 0xC2, 0x6B));
    d.drawRoundRect(28, 56, 44, 16, 5);
    d.endFill();
    QPainterPath a;
    // The arrow's tip at y = 60 dips into the tray, which starts at 56. It is drawn after the tray
    // so that it appears in front.
    a.moveTo(50, 60);
    a.lineTo(66, 42);
    a.lineTo(57, 42);
    a.lineTo(57, 24);
    a.lineTo(43, 24);
    a.lineTo(43, 42);
    a.lineTo(34, 42);
    a.closeSubpath();
    d.beginFill(QColor(0xFF, 0xC8, 0x2E));
    d.drawPath(a);
    d.endFill();
}

// Pictures: four little frames.
void galleryIcon(plat::Drawing& d) {
    const QColor fills[] = {QColor(0xFF, 0x6B, 0x6B), QColor(0xFF, 0xC8, 0x2E), QColor(0x5D, 0xB7, 0xFF),
                            QColor(0x4C, 0xC2, 0x6B)};
    d.lineStyle(3, kInk);
    // i % 2 picks the column and i / 2 the row, in steps of 21 for frames of 18, which leaves gaps
    // of 3. Frame 3 lands at (51, 49).
    for (int i = 0; i < 4; ++i) {
        d.beginFill(fills[i]);
        d.drawRoundRect(30 + (i % 2) * 21, 28 + (i / 2) * 21, 18, 18, 4);
        d.endFill();
    }
}

// The saved notice: a card centred on its origin, over the canvas.
ContainerPtr makeNotice() {
    auto c = std::make_shared<plat::Container>();
    auto d = std::make_shared<plat::Drawing>();
    d->beginFill(QColor(0, 0, 0), 0.25);
    d->drawRoundRect(-226, -150, 460, 300, 44);
    d->endFill();
    d->lineStyle(6, kInk);
    d->beginFill(QColor(0xFF, 0xF8, 0xE1));
    d->drawRoundRect(-230, -158, 460, 300, 44);
    d->endFill();
    // A big green tick in a circle, with two stars.
    d->beginFill(QColor(0x4C, 0xC2, 0x6B));
    d->drawCircle(0, -98, 40);
    d->endFill();
    // The tick is an open line drawn after endFill(), so it gets no fill. The stars need the
    // outline set afresh, or they would inherit this thick white one.
    d->lineStyle(12, QColor(0xFF, 0xFF, 0xFF));
    d->moveTo(-18, -98);
    d->lineTo(-4, -82);
    d->lineTo(20, -112);
    auto star = [](double cx, double cy, double r) { return starPath(cx, cy, r, r * 0.45); };
    d->lineStyle(4, kInk);
    d->beginFill(QColor(0xFF, 0xC8, 0x2E));
    d->drawPath(star(-120, -100, 26));
    d->drawPath(star(120, -100, 26));
    d->endFill();
    c->addChild(d);
    auto title = label(QStringLiteral("Saved!"), 50, kInk, 460, 64);
    title->setPos(-230, -64);
    c->addChild(title);
    auto sub = label(QStringLiteral("บันทึกภาพแล้ว"), 24, QColor(0x6A, 0x5A, 0x8A), 460, 36);
    sub->setPos(-230, 2);
    c->addChild(sub);
    return c;
}

// OK: a pill centred on its own x, hanging down from its origin.
ContainerPtr makeOk() {
    auto c = std::make_shared<plat::Container>();
    auto face = as<plat::Container>(makeLabelButton(QStringLiteral("OK"), 170, 70, QColor(0x4C, 0xC2, 0x6B), 38));
    // The button's face is 170 wide, so moving it left by 85 puts its middle on the container's x.
    // onAddComplete() can then centre it on the notice with x = 0.
    face->setPos(-85, 0);
    c->addChild(face);
    c->setMouseChildren(false);
    return c;
}

}  // namespace

// Callbacks registered under these two scopes capture this, so the scopes are closed before the
// members go.
ColouringBook::~ColouringBook() {
    appScope_.close();
    listenScope_.close();
}

// Returns the member itself, not a copy, so that declare() can bind a placed object to it. Numbers
// out of range are clamped: 0 gives thumb_1 and 11 gives thumb_10.
ContainerPtr& ColouringBook::thumbField(int n) {
    ContainerPtr* f[] = {&thumb_1, &thumb_2, &thumb_3, &thumb_4, &thumb_5,
                         &thumb_6, &thumb_7, &thumb_8, &thumb_9, &thumb_10};
    return *f[std::clamp(n, 1, 10) - 1];
}

ContainerPtr& ColouringBook::swatchField(int n) {
    ContainerPtr* f[] = {&c1, &c2, &c3, &c4, &c5, &c6, &c7};
    return *f[std::clamp(n, 1, 7) - 1];
}

// Looks the object up by name among the placed ones instead of reading the member, so the names
// here and in declare() must match.
ContainerPtr ColouringBook::thumb(int n) const {
    return as<plat::Container>(root.placed(QStringLiteral("thumb_") + QString::number(n)));
}

ContainerPtr ColouringBook::swatch(int n) const {
    return as<plat::Container>(root.placed(QStringLiteral("c") + QString::number(n)));
}

// Gives a null image for a handle that is not waiting, which includes a save whose outcome has
// already arrived.
QImage ColouringBook::snapshotOf(const plat::PhotoLibrary::Handle* h) const {
    auto it = inFlight_.find(h);
    return it == inFlight_.end() ? QImage() : it->second.snapshot;
}

// Registers a name, a maker and a binder for each object on frame 1. Handlers and pictures are not
// attached here; script() does that once the objects exist.
void ColouringBook::declare() {
    // The inner lambda captures the member that f refers to, so it stays valid after field()
    // returns. It does require this ColouringBook to exist whenever the binder runs.
    auto field = [](ContainerPtr& f) {
        return [&f](const ObjectPtr& o) { f = as<plat::Container>(o); };
    };
    auto box = [] { return std::make_shared<plat::Container>(); };
    auto place = [this](const QString& name, std::function<ObjectPtr()> make, std::function<void(const ObjectPtr&)> bind) {
        root.place(kScene, 1, {name, std::move(make), std::move(bind)});
    };

    // Bottom to top: the background, the picture, the palette, the tools, then
    // the gallery panel with its thumbnails over all of them.
    place(QStringLiteral("bg_mc"), box, field(bg_mc));
    // Sits at the canvas corner, so a picture at its local (0, 0) starts at the canvas's top left.
    // saveToPhotoLibrary() relies on that when it draws this container without a shift.
    place(QStringLiteral("prevw"), [] {
        auto c = std::make_shared<plat::Container>();
        c->setPos(kCanvasLeft, kCanvasTop);
        return c;
    }, field(prevw));
    // The empty binder means no member refers to this object; it is scenery only.
    place(QStringLiteral("palette_mc"), makePalette, {});
    for (int n = 1; n <= 7; ++n) {
        place(QStringLiteral("c") + QString::number(n), [n] {
            auto s = makeSwatch(kSwatchR, n == 7);
            s->setPos(kSwatchAt[n - 1].x(), kSwatchAt[n - 1].y());
            return s;
        }, field(swatchField(n)));
    }
    place(QStringLiteral("sc"), [] {
        auto s = makeSwatch(kCurrentR, false);
        s->setPos(kCurrentAt.x(), kCurrentAt.y());
        return s;
    }, field(sc));
    place(QStringLiteral("shine_mc"), makeShine, {});
    place(QStringLiteral("clear_btn"), [] {
        auto b = makeToolButton(QStringLiteral("Clear"), QStringLiteral("ลบ"), QColor(0xFF, 0x6B, 0x6B), eraserIcon);
        b->setPos(252, 652);
        return b;
    }, field(clear_btn));
    place(QStringLiteral("cap_btn"), [] {
        auto b = makeToolButton(QStringLiteral("Save"), QStringLiteral("บันทึก"), QColor(0x2F, 0xB3, 0x5A), saveIcon);
        b->setPos(477, 652);
        return b;
    }, field(cap_btn));
    place(QStringLiteral("gallery_btn"), [] {
        auto b = makeToolButton(QStringLiteral("Pictures"), QStringLiteral("รูปภาพ"), QColor(0x4F, 0x8D, 0xF5), galleryIcon);
        b->setPos(702, 652);
        return b;
    }, field(gallery_btn));
    place(QStringLiteral("backPaint_btn"), [] {
        auto b = makeHangingTag(QColor(0xFF, 0x8A, 0x1F), arrowLeft);
        b->setPos(25, -70);
        return b;
    }, field(backPaint_btn));
    place(QStringLiteral("homePaint_btn"), [] {
        auto b = makeHangingTag(QColor(0x2F, 0x8F, 0xFF), house);  // the blue of every Home
        b->setPos(140, -70);
        return b;
    }, field(homePaint_btn));
    place(QStringLiteral("choose_mc"), box, field(choose_mc));
    for (int n = 1; n <= 10; ++n) {
        place(QStringLiteral("thumb_") + QString::number(n), [n] {
            auto c = std::make_shared<plat::Container>();
            const QPointF at = thumbCentre(n);
            c->setPos(at.x(), at.y());
            return c;
        }, field(thumbField(n)));
    }
    place(QStringLiteral("save_success_mc"), [] {
        auto c = makeNotice();
        // The canvas's middle, (585, 350), since the card is drawn around its own origin.
        c->setPos((kCanvasLeft + kCanvasRight) / 2, (kCanvasTop + kCanvasBottom) / 2);
        return c;
    }, field(save_success_mc));
    // Placed on its own like the rest, but script() moves it into the notice, and its position
    // counts from there afterwards.
    place(QStringLiteral("ok_btn"), makeOk, field(ok_btn));
}

// Runs on entry to the frame and starts the visit afresh: gallery open, black paint, new loaders
// and an empty drawing. What must survive between visits, the resize registration and the pending
// saves, is left alone.
void ColouringBook::script() {
    plat::Stage* stage = &root.host().stage();

    save_success_mc->setVisible(false);
    ok_btn->setVisible(false);

    loadbg_draw = std::make_shared<plat::PictureLoader>(root.host().assets());
    loaddrawbg_draw = std::make_shared<plat::PictureLoader>(root.host().assets());
    loadfull = std::make_shared<plat::PictureLoader>(root.host().assets());

    color = 0x000000;
    nc = 7;
    // Swatch n paints with entry n - 1, so the order has to match the swatches on the palette and
    // the length has to match nc.
    cArray = {0x000000, 0xFF0000, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFFFF};
    colorchange = QColor();
    // The visit opens in the gallery, which keeps MouseDown() from drawing until a picture is
    // chosen.
    isChoose = 1;

    setStretchToFit(root.host());
    if (stage) {
        stage->setAlign(plat::StageAlign::TopLeft);
        stage->setQuality(plat::Quality::Low);
    }

    // The layout step follows the window from the first visit on, once.
    if (stage && stage->inDesktopWindow() && !layoutRegistered_) {
        // appScope_ stays open between visits. Without this flag each visit would add one more
        // resize listener, and a single resize would run doLayout() several times.
        layoutRegistered_ = true;
        stage->onResize(appScope_, [this] { doLayout(); });
    }

    loadfull->setScale(1);
    prevw->addChild(loadfull);
    loadfull->load(picturePath(1));

    using Select = void (ColouringBook::*)(const PointerEvent&);
    // Maps the thumbnail's number to its handler by position: entry n - 1 belongs to thumbnail n.
    static constexpr Select kSelect[] = {&ColouringBook::SelectGuide1, &ColouringBook::SelectGuide2,
                                         &ColouringBook::SelectGuide3, &ColouringBook::SelectGuide4,
                                         &ColouringBook::SelectGuide5, &ColouringBook::SelectGuide6,
                                         &ColouringBook::SelectGuide7, &ColouringBook::SelectGuide8,
                                         &ColouringBook::SelectGuide9, &ColouringBook::SelectGuide10};
    for (int n = 1; n <= 10; ++n) loadthumb_draw = loadInto(root.host(), *thumb(n), thumbPath(n), -80, -75, 0.7);
    for (int n = 1; n <= 10; ++n) {
        // A fresh constant in each pass, copied into the lambda, so each thumbnail keeps its own
        // handler.
        const Select fn = kSelect[n - 1];
        thumb(n)->on(plat::PointerKind::Release, [this, fn](const PointerEvent& e) { (this->*fn)(e); });
    }

    bg_mc->addChild(loadbg_draw);
    loadbg_draw->load(QStringLiteral("Painting_Menu/Painting/BG/Painting1.png"));
    loaddrawbg_draw->setPos(0, 0);
    choose_mc->addChild(loaddrawbg_draw);
    loaddrawbg_draw->load(QStringLiteral("Painting_Menu/Painting/BG/drawbg.jpg"));

    for (int n = 1; n <= static_cast<int>(nc); ++n) {
        ContainerPtr s = swatch(n);
        s->onTap([this](const PointerEvent& e) { ncColor(e); });
        // Swatch 7 is skipped because it is already drawn white with its outline, and a tint would
        // apply to the swatch as a whole. Its tap handler is attached like the others.
        if (n <= 6) {
            colorchange = QColor::fromRgb(cArray[n - 1]);
            s->setTint(colorchange);
        }
    }
    colorchange = QColor::fromRgb(static_cast<QRgb>(color));
    sc->setTint(colorchange);

    drawingLine = std::make_shared<plat::Drawing>();
    drawingLine->setCached(true);
    drawingLine->setLiveStrokes(true);
    // Strokes are paint, not controls: the pointer goes through them.
    drawingLine->setMouseEnabled(false);
    root.addChild(drawingLine);

    // Added to the root after the drawing, so that strokes do not cover the notice. The OK button
    // then goes inside it and moves and hides with it.
    root.addChild(save_success_mc);
    save_success_mc->addChild(ok_btn);

    // Ends whatever an earlier visit left listening before new listeners are added; otherwise one
    // press would be handled twice. The new scope is a child of the frame's, which ties the
    // listeners to this visit.
    stopListening();
    listenScope_ = root.frameScope().child();
    if (stage) {
        // Presses and releases are taken from the whole stage, not from the canvas, so lifting the
        // finger outside the canvas still ends the stroke.
        stage->listen(plat::StageEvent::Press, listenScope_, [this](const PointerEvent& e) { MouseDown(e); });
        stage->listen(plat::StageEvent::Release, listenScope_, [this](const PointerEvent& e) { MouseUp(e); });
    }

    clear_btn->onTap([this](const PointerEvent& e) { clearScreen(e); });
    cap_btn->onTap([this](const PointerEvent& e) { saveToPhotoLibrary(e); });
    gallery_btn->onTap([this](const PointerEvent& e) { callGallery(e); });
    backPaint_btn->onTap([this](const PointerEvent& e) { gotoBack_Gallery(e); });
    homePaint_btn->onTap([this](const PointerEvent& e) { gotoHome_Gallery(e); });

    doLayout();
    createBACKPaintMenu();
    ok_btn->onTap([this](const PointerEvent& e) { ok_btn_click(e); });
}

// Called once per visit by script() and again on window resizes. Only a stage that reports an ARM
// processor is switched to full screen; elsewhere just the counter changes.
void ColouringBook::doLayout() {
    ++layoutsRun_;
    plat::Stage* stage = &root.host().stage();
    if (stage && stage->cpuArchitecture() == QLatin1String("ARM")) stage->setDisplayState(plat::DisplayState::FullScreen);
}

// This button has the same position as backPaint_btn but leaves for the main menu, whereas that
// one returns to the gallery. It therefore exists only while the gallery is shown: selectGuide()
// removes it and showGallery() builds it again.
void ColouringBook::createBACKPaintMenu() {
    buildPictureButton(root.host(), root, PaintMenu_BACK, PaintMenu_BACK_Loader, PaintMenu_BACK_URL, 25, -70, 1,
                       QStringLiteral("Painting_Menu/backPaint_btn.png"),
                       [this](const PointerEvent& e) { gotoBackPaintMenu_Page(e); });
}

void ColouringBook::gotoBackPaintMenu_Page(const PointerEvent&) { leave(); }
void ColouringBook::gotoHome_Gallery(const PointerEvent&) { leave(); }

// Takes down what code added to the root, then stops the listeners, and changes scene last, when
// nothing of the visit can react any more. Setting drawingLine to null turns later clearing and
// drawing into no-ops. Pending saves are not cancelled; onAddComplete() deals with them.
void ColouringBook::leave() {
    clearStrokes();
    if (drawingLine) drawingLine->removeFromParent();
    drawingLine = nullptr;
    removePictureButton(PaintMenu_BACK);
    if (save_success_mc) {
        save_success_mc->setVisible(false);
        // Held by code since set-up: it goes with the visit, not with the frame.
        save_success_mc->removeFromParent();
    }
    if (ok_btn) ok_btn->setVisible(false);
    stopListening();
    root.gotoScene(scenes::kMainMenu);
}

void ColouringBook::stopListening() { listenScope_.close(); }

// Switches to the drawing view with picture n on a clean sheet. Removing the gallery's Back button
// leaves backPaint_btn as the way back to the gallery.
void ColouringBook::selectGuide(int n) {
    clearStrokes();
    Hide();
    loadfull->load(picturePath(n));
    removePictureButton(PaintMenu_BACK);
    scaleFullPic();
}

// script() loads the first picture at full size; after a choice the same loader shows its pictures
// at 95 percent for the rest of the visit.
void ColouringBook::scaleFullPic() {
    if (loadfull) loadfull->setScale(0.95, 0.95);
}

// Clearing isChoose is what allows MouseDown() to draw. The thumbnails are siblings of choose_mc,
// not its children, so hiding the panel does not hide them and each is switched off by itself.
void ColouringBook::Hide() {
    clearStrokes();
    choose_mc->setVisible(false);
    isChoose = 0;
    for (int n = 1; n <= 10; ++n) thumb(n)->setVisible(false);
}

void ColouringBook::callGallery(const PointerEvent&) { showGallery(); }
void ColouringBook::gotoBack_Gallery(const PointerEvent&) { showGallery(); }

// Going back to the gallery discards the strokes, so a drawing that was not saved is lost here.
void ColouringBook::showGallery() {
    clearStrokes();
    choose_mc->setVisible(true);
    // The gallery view shows exactly one Back button.
    removePictureButton(PaintMenu_BACK);
    createBACKPaintMenu();
    isChoose = 1;
    for (int n = 1; n <= 10; ++n) thumb(n)->setVisible(true);
}

void ColouringBook::ncColor(const PointerEvent& e) {
    if (!e.target) return;
    bool ok = false;
    // The number follows the first letter of the name: "c3" gives 3, so index 2, which is yellow
    // (0xFFFF00).
    const int index = e.target->name().mid(1).toInt(&ok) - 1;
    // Rejects names without a number after the first letter and numbers outside the palette, such
    // as "c0" (index -1) or "c8" (index 7). The current colour then stays as it was.
    if (!ok || index < 0 || index >= static_cast<int>(cArray.size())) return;
    color = cArray[index];
    colorchange = QColor::fromRgb(static_cast<QRgb>(color));
    sc->setTint(colorchange);
}

// The left and top edges are outside, the right and bottom edges inside: (250, 300) is rejected
// and (920, 600) accepted.
bool ColouringBook::inCanvas(double x, double y) {
    return x > kCanvasLeft && y > kCanvasTop && x <= kCanvasRight && y <= kCanvasBottom;
}

// Starts a stroke if the press falls on the canvas in the drawing view and not on a visible
// notice. The point is converted first, because the canvas limits and the strokes use the root's
// coordinates.
void ColouringBook::MouseDown(const PointerEvent& e) {
    const QPointF p = root.globalToLocal(e.stage);
    // A press on the shown saved notice is meant for the notice, not the page.
    const bool onNotice = save_success_mc && save_success_mc->visible() && save_success_mc->isOnStage() && e.hit && save_success_mc->contains(e.hit);
    if (inCanvas(p.x(), p.y()) && isChoose == 0 && drawingLine && !onNotice) {
        // Colour and width are fixed at the start of a stroke, so picking another paint affects
        // the next stroke and not those already drawn.
        drawingLine->lineStyle(kStrokeWidth, QColor::fromRgb(static_cast<QRgb>(color)), 1, true, true);
        drawingLine->moveTo(p.x(), p.y());
        // One stroke at a time: its move listener lives while the finger is down.
        strokeScope_.close();
        // As a child of the visit's scope, the move listener cannot outlast the visit even if no
        // release arrives.
        strokeScope_ = listenScope_.child();
        root.host().stage().listen(plat::StageEvent::Move, strokeScope_, [this](const PointerEvent& ev) { MouseMove(ev); });
        return;
    }
    // Reached by each press that starts no stroke, including those in the gallery or on the
    // notice; it only leaves a trace.
    root.host().trace().write(QStringLiteral("OUT"));
    root.host().trace().write(QString::number(p.x()) + QStringLiteral(" ") + QString::number(p.y()));
}

// Points outside the canvas are skipped but do not end the stroke. If the finger leaves and
// returns without lifting, the next point inside is joined by a straight line to the last one
// inside.
void ColouringBook::MouseMove(const PointerEvent& e) {
    const QPointF p = root.globalToLocal(e.stage);
    if (drawingLine && inCanvas(p.x(), p.y())) drawingLine->lineTo(p.x(), p.y());
}

void ColouringBook::MouseUp(const PointerEvent&) { strokeScope_.close(); }

void ColouringBook::clearStrokes() {
    if (drawingLine) drawingLine->clear();
}

void ColouringBook::clearScreen(const PointerEvent&) { clearStrokes(); }

// Flattens picture and strokes into one image and hands it over; the outcome comes back through
// the handle's callbacks. Several saves may be pending at once, each with its own handle and
// image.
void ColouringBook::saveToPhotoLibrary(const PointerEvent&) {
    auto handle = std::make_shared<plat::PhotoLibrary::Handle>();
    latestSave = handle;
    if (!root.host().services().photos->supportsAdding()) {
        root.host().trace().write(QStringLiteral("not support"));
        return;
    }
    root.host().trace().write(QStringLiteral("saved!!!!"));
    // The size equals the canvas, 920 - 250 by 600 - 100, so one canvas unit becomes one pixel. A
    // new QImage has undefined contents, hence the white fill before drawing.
    QImage shot(kSaveWidth, kSaveHeight, QImage::Format_RGB32);
    shot.fill(QColor(0xFF, 0xFF, 0xFF));
    if (prevw) plat::drawInto(shot, *prevw);
    // Strokes are stored in the root's coordinates, so they are shifted by the canvas corner: a
    // point at (250, 100) lands on pixel (0, 0).
    if (drawingLine) plat::drawInto(shot, *drawingLine, QTransform::fromTranslate(-kCanvasLeft, -kCanvasTop));
    bmp = shot;
    // Every save keeps its own snapshot until its own outcome arrives.
    inFlight_[handle.get()] = Save{handle, shot, save_success_mc, ok_btn, root.frameScope()};
    handle->onComplete([this](plat::PhotoLibrary::Handle& h) { onAddComplete(h); });
    handle->onError([this](plat::PhotoLibrary::Handle& h, const QString& error) { onAddError(h, error); });
    // Comes last, so that the entry and both callbacks are in place however soon the outcome
    // arrives.
    root.host().services().photos->add(handle, shot);
}

// Copies what it needs out of the entry before reset() erases it. The notice appears only if the
// visit that made the save is still open; a later visit to this screen does not count.
void ColouringBook::onAddComplete(plat::PhotoLibrary::Handle& handle) {
    auto it = inFlight_.find(&handle);
    std::shared_ptr<plat::Container> notice, ok;
    bool stillHere = false;
    if (it != inFlight_.end()) {
        notice = it->second.notice.lock();
        ok = it->second.ok.lock();
        stillHere = it->second.visit.isOpen();
    }
    reset(handle);
    // A save that lands after its visit was left shows nothing.
    if (!stillHere || !notice || !ok) return;
    notice->setVisible(true);
    ok->setVisible(true);
    // Relative to the notice, whose card runs from y = -158 to 142. The button is 70 tall and so
    // fills 50 to 120, below the two lines of text.
    ok->setPos(0, 50);
}

// A failed save is cleaned up silently: no notice is shown, and the error text is not used.
void ColouringBook::onAddError(plat::PhotoLibrary::Handle& handle, const QString&) { reset(handle); }

void ColouringBook::reset(plat::PhotoLibrary::Handle& handle) {
    handle.clearHandlers();
    // Only the latest save may drop the shared snapshot. If save A finishes after save B was
    // started, bmp already holds B's image and has to stay.
    if (latestSave.get() == &handle) bmp = QImage();
    inFlight_.erase(&handle);
}

// Hides both but keeps them in place, so the next save of the same visit can show them again.
void ColouringBook::ok_btn_click(const PointerEvent&) {
    ok_btn->setVisible(false);
    save_success_mc->setVisible(false);
}

}  // namespace learning
