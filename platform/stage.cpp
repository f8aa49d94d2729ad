#include "stage.h"

#include "host.h"

#include <QPainter>
#include <QSet>
#include <QSysInfo>

namespace plat {

// The top container knows its stage, so every object can find the stage it
// is on by walking up.
class StageTop : public Container {
public:
    explicit StageTop(Stage* s) { topOf_ = s; }
    ~StageTop() override { topOf_ = nullptr; }
};

namespace {
// What input or a resize starts (a clip, a step, a repaint) needs the frame
// beat, which may be resting: the host's scheduler is woken once the
// handlers have run.
struct WakeOnReturn {
    Host* host;
    explicit WakeOnReturn(Host* h) : host(h) {}
    ~WakeOnReturn() {
        if (host) host->scheduler().wake();
    }
};
}  // namespace

QSizeF stageArea(const Stage* stage) {
    if (!stage) return QSizeF(1024, 768);
    // Without scaling the stage is as large as what shows it.
    if (stage->scaleMode() == ScaleMode::NoScale) return QSizeF(stage->outputSize());
    return QSizeF(stage->designSize());
}

Stage::Stage(Host* host, QSize designSize)
    : host_(host), design_(designSize.isEmpty() ? QSize(1024, 768) : designSize),
      top_(std::make_shared<StageTop>(this)), fonts_(fallbackFontFamilies()), output_(design_) {
    const QString arch = QSysInfo::currentCpuArchitecture();
    cpu_ = arch.startsWith(QLatin1String("arm")) ? QStringLiteral("ARM") : QStringLiteral("x86");
    markDirty();
    gestures_.onPointer = [this](PointerAction a, QPointF p) {
        switch (a) {
        case PointerAction::Press: press(p); break;
        case PointerAction::Move: move(p); break;
        case PointerAction::Release: release(p); break;
        case PointerAction::Cancel:
            tapOwner_.reset();
            release(p);
            break;
        }
    };
    gestures_.onGesture = [this](const GestureEvent& e) { gesture(e); };
}

Stage::~Stage() {
    // Objects kept elsewhere must not find a stage that is gone.
    top_->removeChildren();
}

void Stage::setDefaultFontFamilies(const QStringList& f) {
    if (f.isEmpty() || f == fonts_) return;
    fonts_ = f;
    markDirty();
}

void Stage::notePlaying(const ObjectPtr& clip) {
    playing_.push_back(clip);
    // The beat may be resting.
    if (host_) host_->scheduler().wake();
}

void Stage::advancePlayingClips() {
    std::vector<std::shared_ptr<Clip>> now;
    now.reserve(playing_.size());
    for (auto& w : playing_)
        if (auto o = w.lock())
            // One taken off the stage is noted again when it is put back on.
            if (auto c = std::static_pointer_cast<Clip>(o); c->isPlaying() && c->stage() == this) now.push_back(c);
    // Keep each playing clip once; drop stopped and dead ones.
    playing_.clear();
    std::vector<std::shared_ptr<Clip>> once;
    QSet<const void*> seen;
    for (auto& c : now) {
        if (seen.contains(c.get())) continue;
        seen.insert(c.get());
        playing_.push_back(c);
        once.push_back(c);
    }
    // A clip's frame may start others playing: they wait for the next beat.
    for (auto& c : once)
        if (c->isPlaying() && c->stage() == this) c->advance();
}

void Stage::setScaleMode(ScaleMode m) { if (m != scale_) { scale_ = m; markDirty(); } }
void Stage::setAlign(StageAlign a) { if (a != align_) { align_ = a; markDirty(); } }
void Stage::setQuality(Quality q) { if (q != quality_) { quality_ = q; markDirty(); } }

void Stage::setDisplayState(DisplayState d) {
    if (d == display_) return;
    display_ = d;
    markDirty();
    if (displayChanged_) displayChanged_();
}

void Stage::setOutputSize(QSize s) {
    if (s == output_ || s.isEmpty()) return;
    WakeOnReturn wake(host_);
    output_ = s;
    markDirty();
    const auto list = resize_;
    for (const auto& r : list)
        if (r.scope.isOpen() && r.fn) r.fn();
}

TaskId Stage::onResize(const Scope& scope, std::function<void()> fn) {
    const TaskId id = nextId_++;
    resize_.push_back({id, scope, std::move(fn)});
    return id;
}

QTransform Stage::viewTransform() const {
    const double w = output_.width(), h = output_.height();
    double sx = 1, sy = 1;
    const double dw = design_.width(), dh = design_.height();
    switch (scale_) {
    case ScaleMode::StretchToFit:
        sx = w / dw;
        sy = h / dh;
        break;
    case ScaleMode::ShowAll:
        sx = sy = std::min(w / dw, h / dh);
        break;
    case ScaleMode::NoScale:
        break;
    }
    double ox = 0, oy = 0;
    if (align_ == StageAlign::Center) {
        ox = (w - dw * sx) / 2;
        oy = (h - dh * sy) / 2;
    }
    QTransform t;
    t.translate(ox, oy);
    t.scale(sx, sy);
    return t;
}

TaskId Stage::listen(StageEvent kind, const Scope& scope, Listener fn) {
    const TaskId id = nextId_++;
    listeners_.push_back(std::make_shared<L>(L{id, kind, scope, std::move(fn)}));
    return id;
}

TaskId Stage::listenKeys(const Scope& scope, std::function<void(const KeyEvent&)> fn) {
    const TaskId id = nextId_++;
    keys_.push_back(std::make_shared<K>(K{id, scope, std::move(fn)}));
    return id;
}

TaskId Stage::listenKeyPresses(const Scope& scope, std::function<void(const KeyEvent&)> fn) {
    const TaskId id = nextId_++;
    keys_.push_back(std::make_shared<K>(K{id, scope, std::move(fn), false, true}));
    return id;
}

TaskId Stage::listenWheel(const Scope& scope, std::function<void(QPointF, QPoint)> fn) {
    const TaskId id = nextId_++;
    wheel_.push_back({id, scope, std::move(fn)});
    return id;
}

void Stage::wheel(QPoint angleDelta, QPointF at) {
    std::erase_if(wheel_, [](const W& w) { return !w.scope.isOpen(); });
    const auto list = wheel_;
    for (const auto& w : list)
        if (w.scope.isOpen()) w.fn(at, angleDelta);
}

void Stage::unlisten(TaskId id) {
    std::erase_if(wheel_, [id](const W& w) { return w.id == id; });
    for (auto& l : listeners_)
        if (l->id == id) l->removed = true;
    for (auto& k : keys_)
        if (k->id == id) k->removed = true;
    std::erase_if(resize_, [id](const R& r) { return r.id == id; });
}

int Stage::listenerCount() const {
    int n = 0;
    for (const auto& l : listeners_)
        if (!l->removed && l->scope.isOpen()) ++n;
    for (const auto& k : keys_)
        if (!k->removed && k->scope.isOpen()) ++n;
    for (const auto& r : resize_)
        if (r.scope.isOpen()) ++n;
    for (const auto& w : wheel_)
        if (w.scope.isOpen()) ++n;
    return n;
}

void Stage::notify(StageEvent kind, const PointerEvent& e) {
    const auto list = listeners_;
    for (const auto& l : list) {
        if (l->removed || l->kind != kind) continue;
        if (!l->scope.isOpen()) {
            l->removed = true;
            continue;
        }
        PointerEvent ev = e;
        ev.target = nullptr;
        l->fn(ev);
    }
    std::erase_if(listeners_, [](const auto& l) { return l->removed; });
}

DisplayObject* Stage::owner(DisplayObject* hit, PointerKind kind) const {
    for (DisplayObject* o = hit; o && o != top_.get(); o = o->parent())
        if (o->hasHandler(kind)) return o;
    return nullptr;
}

void Stage::press(QPointF p) {
    WakeOnReturn wake(host_);
    pointer_ = p;
    down_ = true;
    DisplayObject* hit = hitTest(*top_, p);
    PointerEvent e{p, nullptr, hit};
    DisplayObject* tap = owner(hit, PointerKind::Tap);
    tapOwner_ = tap ? tap->weak_from_this() : std::weak_ptr<DisplayObject>();
    if (DisplayObject* o = owner(hit, PointerKind::Press)) o->dispatch(PointerKind::Press, e);
    notify(StageEvent::Press, e);
}

void Stage::move(QPointF p) {
    WakeOnReturn wake(host_);
    pointer_ = p;
    if (auto d = drag_.lock()) {
        const QPointF inParent = d->parent() ? d->parent()->globalToLocal(p) : p;
        d->setPos(inParent.x() + dragOffset_.x(), inParent.y() + dragOffset_.y());
    }
    PointerEvent e{p, nullptr, hitTest(*top_, p)};
    notify(StageEvent::Move, e);
}

void Stage::release(QPointF p) {
    WakeOnReturn wake(host_);
    pointer_ = p;
    down_ = false;
    DisplayObject* hit = hitTest(*top_, p);
    PointerEvent e{p, nullptr, hit};
    std::shared_ptr<DisplayObject> tapTarget;
    if (DisplayObject* t = owner(hit, PointerKind::Tap)) tapTarget = t->shared_from_this();
    auto pressed = tapOwner_.lock();
    tapOwner_.reset();
    if (DisplayObject* o = owner(hit, PointerKind::Release)) o->dispatch(PointerKind::Release, e);
    notify(StageEvent::Release, e);
    if (pressed && pressed == tapTarget && pressed->isOnStage() && pressed->hasHandler(PointerKind::Tap)) {
        // Still the topmost taker of taps under the pointer?
        DisplayObject* now = owner(hitTest(*top_, p), PointerKind::Tap);
        if (now == pressed.get()) pressed->dispatch(PointerKind::Tap, e);
    }
}

void Stage::keyUp(const KeyEvent& k) { sendKey(k, false); }
void Stage::keyDown(const KeyEvent& k) { sendKey(k, true); }

void Stage::sendKey(const KeyEvent& k, bool press) {
    WakeOnReturn wake(host_);
    const auto list = keys_;
    for (const auto& l : list) {
        if (l->removed || l->presses != press) continue;
        if (!l->scope.isOpen()) {
            l->removed = true;
            continue;
        }
        l->fn(k);
    }
    std::erase_if(keys_, [](const auto& l) { return l->removed; });
}

void Stage::touch(const std::vector<TouchPoint>& points) { gestures_.touch(points); }
void Stage::cancelTouch() { gestures_.cancelTouch(); }

void Stage::gesture(const GestureEvent& e) {
    auto& target = gestureTargets_[static_cast<int>(e.kind)];
    // Sources that make one kind of gesture at once (a pinch while the wheel
    // zooms) make one gesture of it for its target: the first begin, every
    // update, the last end. Otherwise a second begin would take the target
    // from the first, whose end would then go nowhere and leave the target
    // waiting for it.
    int& open = gesturesOpen_[static_cast<int>(e.kind)];
    if (e.phase == GesturePhase::End) {
        if (open == 0 || --open > 0) return;
    }
    if (e.phase == GesturePhase::Begin) {
        // Two fingers are not a tap on what the first one pressed.
        tapOwner_.reset();
        if (open++ > 0) return;
        target.reset();
        for (DisplayObject* o = hitTest(*top_, e.position); o; o = o->parent())
            if (o->hasGestureHandler(e.kind)) {
                target = o->weak_from_this();
                break;
            }
    }
    auto t = target.lock();
    if (e.phase == GesturePhase::End) target.reset();
    if (t) t->dispatchGesture(e);
}

void Stage::startDrag(const ObjectPtr& o) {
    if (!o) return;
    drag_ = o;
    const QPointF inParent = o->parent() ? o->parent()->globalToLocal(pointer_) : pointer_;
    dragOffset_ = QPointF(o->x() - inParent.x(), o->y() - inParent.y());
}

void Stage::stopDrag() { drag_.reset(); }

void Stage::render(QPainter& p, QSize size) const {
    // Low quality roughens only the strokes drawn as they come (Drawing::
    // setLiveStrokes); pictures are scaled once to the screen and keep their
    // smoothing, and text stays antialiased, so that no screen changes its
    // look once the setting is made.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(QRect(QPoint(0, 0), size), QColor(0xFF, 0xFF, 0xFF));
    Stage* self = const_cast<Stage*>(this);
    const QSize keep = output_;
    self->output_ = size;
    p.setTransform(viewTransform());
    self->output_ = keep;
    paintObject(p, *top_);
}

QImage Stage::renderImage(QSize size) const {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    render(p, size);
    p.end();
    return img;
}

bool overlaps(const DisplayObject& a, const DisplayObject& b) {
    const QRectF ra = a.bounds(nullptr), rb = b.bounds(nullptr);
    if (ra.isNull() || rb.isNull()) return false;
    return ra.intersects(rb);
}

}  // namespace plat
