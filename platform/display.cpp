/*
 * Keeps the tree of objects drawn on a stage: where each one stands, what has to be repainted, how
 * it is painted and which object a point hits. A setter reports to the stage's Damage before it
 * changes anything, so the old area is recorded; Damage::take adds the new area when the frame is
 * collected. Painting goes down the tree from paintObject, through an object's kept bitmap if it
 * has one, and hit testing goes down the same tree with the topmost child first. Parents own their
 * children, while a child's pointer to its parent is plain and is cleared on removal.
 */
#include "display.h"

#include "picture_decoding.h"

#include "stage.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
const QStringList kFallbackFamilies{QStringLiteral("Andika"), QStringLiteral("Loma")};

Damage* damageOf(const DisplayObject& o) {
    Stage* s = o.stage();
    return s ? &s->damage() : nullptr;
}

// Playing clips in a subtree that was just put on a stage start advancing.
void notePlayingClips(Stage& stage, const ObjectPtr& o) {
    // Clip::setPlaying can only register a clip with a stage it is already on. A clip started
    // earlier, perhaps deep inside a subtree, is registered by this walk when the subtree is
    // added.
    if (auto* clip = dynamic_cast<Clip*>(o.get()); clip && clip->isPlaying()) stage.notePlaying(o);
    if (o->isContainer())
        for (const auto& c : static_cast<const Container&>(*o).children()) notePlayingClips(stage, c);
}
}  // namespace

QSizeF stageArea(const Stage* stage);  // stage.cpp: the stage's size in its own units

// An object's bitmaps while it is kept as one: one for each scale and
// rotation on screen it was last shown at, up to `keep` of them.
struct DisplayObject::Bitmap {
    struct Variant {
        QImage image;
        QPoint origin;      // of the image, relative to the object's origin on the device
        QTransform linear;  // the device transform's linear part it was painted for
        QPainter::RenderHints hints;
        // The value of `shows` when this variant was last drawn, so the variant with the smallest
        // number is the one unused for longest and goes first.
        std::uint64_t shown = 0;
    };
    std::vector<Variant> variants;
    int keep = 1;
    std::uint64_t shows = 0;
    bool valid = false;  // the variants show the content as it is
};

namespace {
// The area an object and its visible descendants may paint, in the object's own coordinates. It
// starts from ownPaintBounds, which may reach past localBounds (text running out of its box). Clip
// rectangles are not applied, so the result can be larger than what shows.
QRectF paintExtent(const DisplayObject& o) {
    QRectF r = o.ownPaintBounds();
    if (o.isContainer())
        for (const auto& c : static_cast<const Container&>(o).children()) {
            if (!c->visible()) continue;
            const QRectF cr = paintExtent(*c);
            if (cr.isNull()) continue;
            r = r.united(c->localTransform().mapRect(cr));
        }
    return r;
}
}  // namespace

// An object that paints nothing gives a null rectangle, which adds nothing when it is united with
// the damage.
QRectF stagePaintBounds(const DisplayObject& o) {
    const QRectF e = paintExtent(o);
    if (e.isNull()) return {};
    return o.globalTransform().mapRect(e);
}

// Reports a change to just a part of an object, given in its own coordinates. The object is not
// stamped as changed, so a later willChange() in the same frame still records its whole area.
void addDamage(const DisplayObject& o, const QRectF& local) {
    const_cast<DisplayObject&>(o).dropBitmaps();
    Damage* d = damageOf(o);
    if (!d) return;
    d->dirty = true;
    if (d->full) return;
    d->rect = d->rect.united(o.globalTransform().mapRect(local));
}

// Hands over the damage since the last call and starts a new frame. True means the whole stage
// must be repainted, and the rectangle is then null. Otherwise it covers the areas recorded before
// the changes, united with the areas where the changed objects are now. Objects that have died or
// left the stage add no new area; their old one is already in `rect`.
bool Damage::take(QRectF* stageRect) {
    const bool wasFull = full;
    QRectF r = rect;
    if (!wasFull)
        for (const auto& w : changed)
            if (auto o = w.lock(); o && o->isOnStage()) r = r.united(stagePaintBounds(*o));
    changed.clear();
    rect = QRectF();
    full = false;
    dirty = false;
    // Outdates the stamps the objects carry, so that their next change is recorded again.
    ++frame;
    if (stageRect) *stageRect = wasFull ? QRectF() : r;
    return wasFull;
}

bool Damage::takeDirty() {
    const bool d = dirty;
    take(nullptr);
    return d;
}

// An ancestor's bitmap contains this object's pixels too, so the whole chain up to the root is
// marked stale. The images stay until paintInner next draws the object and clears them.
void DisplayObject::dropBitmaps() {
    for (DisplayObject* o = this; o; o = o->parent_)
        if (o->bitmap_) o->bitmap_->valid = false;
}

// For changes to what the object itself shows. Call it before the change: noteChange measures the
// area as it is at that moment.
void DisplayObject::willChange() {
    dropBitmaps();
    noteChange();
}

// For changes to how the object sits in its parent: position, scale, rotation, alpha, clip. Its
// own bitmap stays valid, since none of these are painted into it; only the bitmaps above it go
// stale.
void DisplayObject::willMove() {
    if (parent_) parent_->dropBitmaps();
    noteChange();
}

void DisplayObject::noteChange() {
    Damage* d = damageOf(*this);
    if (!d) return;
    d->dirty = true;
    // The first change in a frame records the area last painted, and later ones need no record.
    // Moved from x 0 to 10 and then to 30 within one frame, an object damages its area at 0 here
    // and its area at 30 in Damage::take; nothing was painted at 10.
    if (d->full || damageStamp_ == d->frame) return;
    damageStamp_ = d->frame;
    d->rect = d->rect.united(stagePaintBounds(*this));
    d->changed.push_back(weak_from_this());
}

// For an object that has just appeared, by being added or made visible. There is no old area to
// record, so it is only listed, and Damage::take measures it where it ends up.
void DisplayObject::wasShown() {
    if (parent_) parent_->dropBitmaps();
    Damage* d = damageOf(*this);
    if (!d) return;
    d->dirty = true;
    if (d->full || damageStamp_ == d->frame) return;
    damageStamp_ = d->frame;
    d->changed.push_back(weak_from_this());
}

// ---- DisplayObject ----------------------------------------------------------

DisplayObject::DisplayObject() = default;
DisplayObject::~DisplayObject() = default;

void DisplayObject::setX(double v) { if (x_ != v) { willMove(); x_ = v; } }
void DisplayObject::setY(double v) { if (y_ != v) { willMove(); y_ = v; } }
void DisplayObject::setPos(double x, double y) { setX(x); setY(y); }
void DisplayObject::setScaleX(double v) { if (sx_ != v) { willMove(); sx_ = v; } }
void DisplayObject::setScaleY(double v) { if (sy_ != v) { willMove(); sy_ = v; } }
void DisplayObject::setScale(double sx, double sy) { setScaleX(sx); setScaleY(sy); }
void DisplayObject::setRotation(double deg) { if (rot_ != deg) { willMove(); rot_ = deg; } }
void DisplayObject::setAlpha(double a) { if (alpha_ != a) { willMove(); alpha_ = a; } }
void DisplayObject::setVisible(bool v) {
    if (visible_ == v) return;
    // Hidden objects count for nothing in their own paint area, so record
    // the area while shown (before hiding, after showing).
    if (v) {
        visible_ = v;
        wasShown();
    } else {
        willMove();
        visible_ = v;
    }
}
void DisplayObject::setTint(std::optional<QColor> c) { willChange(); tint_ = c; }
void DisplayObject::setClipRect(std::optional<QRectF> r) { willMove(); clip_ = r; }

void DisplayObject::setPose(std::optional<Transform3D> m) {
    if (pose_ == m) return;
    willMove();
    pose_ = std::move(m);
    if (isOnStage()) wasShown();
}

// willChange() runs while the old bitmap is still there, and the new one starts empty: it is
// painted when the object is next drawn. The number of variants is remembered in variants_, so it
// survives switching the bitmap off and on.
void DisplayObject::setCacheAsBitmap(bool on) {
    if (on == cacheAsBitmap()) return;
    willChange();
    const int keep = variants_;
    bitmap_ = on ? std::make_unique<Bitmap>() : nullptr;
    if (bitmap_) bitmap_->keep = keep;
}

void DisplayObject::setBitmapVariants(int n) {
    // At least one variant is kept, so 0 or a negative number counts as 1. Lowering the limit
    // drops the variants that were shown longest ago.
    variants_ = std::max(1, n);
    if (!bitmap_) return;
    bitmap_->keep = variants_;
    auto& v = bitmap_->variants;
    while (int(v.size()) > variants_)
        v.erase(std::min_element(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.shown < b.shown; }));
}

void Container::setProjection(std::optional<PerspectiveProjection> p) {
    if (!p && !projection_) return;
    projection_ = p;
    dropBitmaps();
    // Everything 3D below looks different, wherever it is.
    if (Damage* d = damageOf(*this)) d->markAll();
}

// Only the root of a tree carries topOf_, so the answer is found by walking up, and is null for a
// tree that is on no stage.
Stage* DisplayObject::stage() const {
    const DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->topOf_;
}

void DisplayObject::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

// The flat placement, leaving any pose aside. QTransform applies the last call first: scale, then
// rotation, then the move. With scale 2, rotation 90 and position (10, 0), the point (1, 0)
// becomes (2, 0), then (0, 2), then (10, 2).
QTransform DisplayObject::placement() const {
    QTransform t;
    t.translate(x_, y_);
    if (rot_ != 0) t.rotate(rot_);
    t.scale(sx_, sy_);
    return t;
}

namespace {
bool placedIn3D(const DisplayObject* o) {
    for (; o; o = o->parent())
        if (o->pose()) return true;
    return false;
}

// The plane of a chain with a 3D placement in it, as drawn on the stage:
// carried in 3D up to the nearest container with a projection, projected
// there, and on from that container as it is drawn itself.
QTransform planeToStage(const DisplayObject& o) {
    auto own = [](const DisplayObject& d) {
        return d.pose() ? *d.pose() : Transform3D::fromAffine(d.localTransform());
    };
    // The walk starts at the parent, so a projection set on the object itself concerns only what
    // is inside it.
    Transform3D m = own(o);
    bool depth = o.pose().has_value();
    for (const DisplayObject* p = o.parent(); p; p = p->parent()) {
        const auto* c = static_cast<const Container*>(p);
        // A projection counts only once something at or below this level has a pose; flat content
        // passes through it unchanged. The nearest such container ends the walk, and the way from
        // there to the stage is its own global transform.
        if (depth && c->projection()) {
            const auto& proj = *c->projection();
            return proj.projectPlane(m, proj.focalLength(stageArea(o.stage()).width())) * p->globalTransform();
        }
        // With Transform3D the parent goes on the left, while the QTransform products in this file
        // put it on the right. Swapping either order would apply the parent's placement before the
        // child's.
        m = own(*p) * m;
        depth = depth || p->pose().has_value();
    }
    if (!depth) return m.flattened();
    const QSizeF area = stageArea(o.stage());
    // Used when no container on the way has a projection. The vanishing point is the middle of the
    // stage: (400, 300) on a stage of 800 by 600.
    const PerspectiveProjection stageDefault{55, QPointF(area.width() / 2, area.height() / 2)};
    return stageDefault.projectPlane(m, stageDefault.focalLength(area.width()));
}
}  // namespace

QTransform DisplayObject::localTransform() const {
    if (!pose_) return placement();
    // Projection is not linear in depth: the way from this plane to the
    // parent's is what remains of the whole way once the parent's is undone.
    const QTransform mine = planeToStage(*this);
    if (!parent_) return mine;
    bool ok = true;
    const QTransform parentInv = parent_->globalTransform().inverted(&ok);
    // A parent squeezed flat (a scale of 0) cannot be undone; the whole way to the stage then
    // stands in for the local one.
    return ok ? mine * parentInv : mine;
}

QTransform DisplayObject::globalTransform() const {
    // One pose anywhere up the chain rules out multiplying flat placements, because depth has to
    // be carried up to the projection that applies to it.
    if (placedIn3D(this)) return planeToStage(*this);
    QTransform t = placement();
    for (const DisplayObject* p = parent_; p; p = p->parent_) t = t * p->placement();
    return t;
}

QPointF DisplayObject::localToGlobal(QPointF p) const { return globalTransform().map(p); }
QPointF DisplayObject::globalToLocal(QPointF p) const { return globalTransform().inverted().map(p); }

QRectF DisplayObject::localBounds() const { return {}; }

QRectF DisplayObject::bounds(const DisplayObject* space) const {
    const QRectF lb = localBounds();
    // Without content there is no rectangle to map, but the object still has a place: the answer
    // is its origin in the asked space, with no size. A null `space` means stage coordinates.
    if (lb.isNull()) {
        QTransform t = globalTransform();
        if (space) t = t * space->globalTransform().inverted();
        const QPointF o = t.map(QPointF(0, 0));
        return QRectF(o, QSizeF(0, 0));
    }
    QTransform t = globalTransform();
    if (space) t = t * space->globalTransform().inverted();
    return t.mapRect(lb);
}

// Measured in the parent's coordinates, so it includes scale and rotation: content 100 by 50
// turned by 90 degrees is 50 wide.
double DisplayObject::width() const { return localTransform().mapRect(localBounds()).width(); }
double DisplayObject::height() const { return localTransform().mapRect(localBounds()).height(); }

// Sets the scale from the unscaled content: content 200 wide asked to be 50 gets a scale of 0.25.
// Rotation is not taken into account, and an object without width keeps its scale, as there is
// nothing to divide by.
void DisplayObject::setWidth(double w) {
    const double lw = localBounds().width();
    if (lw > 0) setScaleX(w / lw);
}
void DisplayObject::setHeight(double h) {
    const double lh = localBounds().height();
    if (lh > 0) setScaleY(h / lh);
}

void DisplayObject::paintContent(QPainter&) const {}
bool DisplayObject::hitContent(QPointF) const { return false; }

HandlerId DisplayObject::on(PointerKind kind, PointerHandler fn) {
    // Pointer, stage and gesture handlers draw their ids from one counter, so an id is not
    // repeated across the three lists of an object. Each list has its own call for removal, which
    // ignores the ids of the others.
    const HandlerId id = nextHandler_++;
    handlers_.push_back({id, kind, std::move(fn)});
    return id;
}

void DisplayObject::off(HandlerId id) {
    std::erase_if(handlers_, [id](const Handler& h) { return h.id == id; });
}

void DisplayObject::offAll(PointerKind kind) {
    std::erase_if(handlers_, [kind](const Handler& h) { return h.kind == kind; });
}

bool DisplayObject::hasHandler(PointerKind kind) const {
    return std::any_of(handlers_.begin(), handlers_.end(), [kind](const Handler& h) { return h.kind == kind; });
}

HandlerId DisplayObject::onStageNotice(StageNotice kind, std::function<void()> fn, std::optional<Scope> scope) {
    const HandlerId id = nextHandler_++;
    stageHandlers_.push_back({id, kind, std::move(fn), std::move(scope)});
    return id;
}

HandlerId DisplayObject::onGesture(GestureKind kind, GestureHandler fn) {
    const HandlerId id = nextHandler_++;
    gestureHandlers_.push_back({id, kind, std::move(fn)});
    return id;
}

void DisplayObject::offGesture(HandlerId id) {
    std::erase_if(gestureHandlers_, [id](const GestureSlot& h) { return h.id == id; });
}

bool DisplayObject::hasGestureHandler(GestureKind kind) const {
    return std::any_of(gestureHandlers_.begin(), gestureHandlers_.end(), [kind](const GestureSlot& h) { return h.kind == kind; });
}

void DisplayObject::dispatchGesture(const GestureEvent& e) {
    // Keeps the object alive while its handlers run, which requires it to be owned by a
    // shared_ptr. The handlers are copied, so one that is removed by an earlier one still gets
    // this gesture.
    auto self = shared_from_this();
    std::vector<GestureHandler> fns;
    for (const auto& h : gestureHandlers_)
        if (h.kind == e.kind) fns.push_back(h.fn);
    for (auto& fn : fns) fn(e);
}

bool DisplayObject::hasStageHandler(StageNotice kind) const {
    return std::any_of(stageHandlers_.begin(), stageHandlers_.end(), [kind](const StageHandler& h) { return h.kind == kind; });
}

void DisplayObject::offStageNotice(HandlerId id) {
    std::erase_if(stageHandlers_, [id](const StageHandler& h) { return h.id == id; });
}

namespace {
// A look ahead that spares sendStageNotice the copy of the whole subtree in the common case that
// nobody listens.
bool anyStageHandlers(const DisplayObject& o, StageNotice kind) {
    if (o.hasStageHandler(kind)) return true;
    if (o.isContainer())
        for (const auto& c : static_cast<const Container&>(o).children())
            if (anyStageHandlers(*c, kind)) return true;
    return false;
}

void collect(const ObjectPtr& o, std::vector<ObjectPtr>& out) {
    out.push_back(o);
    if (o->isContainer())
        for (const auto& c : static_cast<const Container&>(*o).children()) collect(c, out);
}
}  // namespace

void DisplayObject::sendStageNotice(StageNotice kind) {
    // The object first, then what is inside it, as the tree stands now;
    // handlers may change the tree, or remove themselves or each other.
    if (!anyStageHandlers(*this, kind)) return;
    // The list holds the objects by shared_ptr, so one that a handler takes out of the tree stays
    // alive and still gets its notice. Objects added by a handler are not in the list.
    std::vector<ObjectPtr> all;
    collect(shared_from_this(), all);
    for (const auto& o : all) {
        if (o->stageHandlers_.empty()) continue;
        std::vector<std::pair<HandlerId, std::function<void()>>> fns;
        for (const auto& h : o->stageHandlers_)
            if (h.kind == kind && (!h.scope || h.scope->isOpen())) fns.emplace_back(h.id, h.fn);
        for (auto& [id, fn] : fns) {
            // Checked again just before each call, because an earlier handler may have removed
            // this one; a removed handler must not run, unlike in dispatch().
            const bool still = std::any_of(o->stageHandlers_.begin(), o->stageHandlers_.end(), [id = id](const StageHandler& h) { return h.id == id; });
            if (still) fn();
        }
    }
}

void DisplayObject::dispatch(PointerKind kind, const PointerEvent& e) {
    // Copy first: a handler may remove handlers, or the object itself.
    auto self = shared_from_this();
    std::vector<PointerHandler> fns;
    for (const auto& h : handlers_)
        if (h.kind == kind) fns.push_back(h.fn);
    PointerEvent ev = e;
    // Each object that handles the event sees itself as the target; the caller's event is left as
    // it was.
    ev.target = this;
    for (auto& fn : fns) fn(ev);
}

// ---- Container --------------------------------------------------------------

Container::~Container() {
    // Others may still hold a child, whose plain pointer to its parent would otherwise dangle.
    for (auto& c : children_) c->parent_ = nullptr;
}

void Container::addChild(const ObjectPtr& child) { addChildAt(child, numChildren()); }

// Inserts a child, taking it out of its old parent first. An index out of range is clamped. Moving
// a child within the same container is a reorder and sends no stage notices.
void Container::addChildAt(const ObjectPtr& child, int index) {
    if (!child || child.get() == this) return;
    // `child` may be a reference to the very slot in children_ that is erased below; this copy
    // keeps the object alive and reachable.
    ObjectPtr keep = child;
    bool arrives = true;
    if (child->parent_ == this) {
        const int at = indexOf(child.get());
        children_.erase(children_.begin() + at);
        // The index refers to the list before the child was taken out. Moving A to 2 in A B C D
        // leaves B C D, the index becomes 1, and the result is B A C D: A stands before C, which
        // was at 2.
        if (index > at) --index;
        arrives = false;
    } else if (child->parent_) {
        child->parent_->removeChild(child.get());
    }
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, keep);
    keep->parent_ = this;
    dropBitmaps();
    Stage* st = stage();
    const bool onStage = st != nullptr;
    if (st) {
        // Clips set playing before they were on this stage start advancing.
        notePlayingClips(*st, keep);
        keep->wasShown();
    }
    childAdded(keep);
    // childAdded() runs first and may already have moved the child elsewhere, in which case the
    // notice is not sent from here.
    if (arrives && onStage && keep->parent_ == this) keep->sendStageNotice(StageNotice::Added);
}

void Container::removeChild(const ObjectPtr& child) { removeChild(child.get()); }

// Ties a child's stay under the parent to a scope. Both are held weakly, so the scope keeps
// neither alive, and on closing the child is removed only if it is still under this parent. The
// parent must be owned by a shared_ptr for its weak pointer to lock.
void addUnder(Container& parent, const ObjectPtr& child, const Scope& scope) {
    if (!child) return;
    parent.addChild(child);
    std::weak_ptr<DisplayObject> c = child;
    std::weak_ptr<DisplayObject> p = parent.weak_from_this();
    scope.onClose([c, p] {
        auto obj = c.lock();
        auto par = p.lock();
        if (obj && par && obj->parent() == par.get()) static_cast<Container*>(par.get())->removeChild(obj);
    });
}

void Container::removeChild(DisplayObject* child) {
    if (!child || child->parent_ != this) return;
    const int at = indexOf(child);
    if (at < 0) return;
    ObjectPtr keep = children_[at];  // lives until the end of this call
    if (keep->isOnStage()) {
        // Told while still on the stage; a handler may move it elsewhere.
        keep->sendStageNotice(StageNotice::Removed);
        if (keep->parent_ != this) return;
    }
    // A handler may have reordered the children, so the position found before the notice may no
    // longer be right.
    const int now = indexOf(child);
    // Has to come before parent_ is cleared: the stage, and with it the damage, is found through
    // the parent.
    keep->willMove();
    dropBitmaps();
    children_.erase(children_.begin() + now);
    keep->parent_ = nullptr;
}

void Container::removeChildren() {
    if (isOnStage()) {
        // A copy, since handlers may add, remove or move children while the notices go out. Those
        // no longer here when their turn comes are skipped.
        const auto leaving = children_;
        for (const auto& c : leaving)
            if (c->parent_ == this) c->sendStageNotice(StageNotice::Removed);
    }
    for (auto& c : children_) c->willMove();
    dropBitmaps();
    // The children are taken out in one go, and their parent pointers are cleared while `old`
    // still keeps them alive.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) c->parent_ = nullptr;
}

ObjectPtr Container::childAt(int i) const {
    if (i < 0 || i >= numChildren()) return nullptr;
    return children_[i];
}

int Container::indexOf(const DisplayObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == child) return i;
    return -1;
}

bool Container::contains(const DisplayObject* d) const {
    for (; d; d = d->parent_)
        if (d == this) return true;
    return false;
}

ObjectPtr Container::childByName(const QString& n) const {
    for (const auto& c : children_)
        if (c->name() == n) return c;
    return nullptr;
}

// Searches depth first: everything inside a child comes before the child's next sibling. The
// container itself is not considered.
ObjectPtr Container::find(const QString& n) const {
    for (const auto& c : children_) {
        if (c->name() == n) return c;
        if (c->isContainer())
            if (auto f = static_cast<const Container&>(*c).find(n)) return f;
    }
    return nullptr;
}

// The union of the visible children's bounds in this container's coordinates. Children without
// bounds are left out, so that empty ones do not stretch the box to their position.
QRectF Container::localBounds() const {
    QRectF r = DisplayObject::localBounds();
    for (const auto& c : children_) {
        if (!c->visible()) continue;
        QRectF cb = c->localBounds();
        if (cb.isNull()) continue;
        cb = c->localTransform().mapRect(cb);
        r = r.isNull() ? cb : r.united(cb);
    }
    return r;
}

// ---- Picture ----------------------------------------------------------------

Picture::Picture(QImage img) : img_(std::move(img)), size_(shownSize(img_)) {}

void Picture::setImage(QImage img) {
    willChange();
    img_ = std::move(img);
    size_ = shownSize(img_);
    // The scaled copy was made from the old image. paintContent compares only size and smoothing,
    // so it would go on showing the old one.
    scaled_ = QImage();
}

QRectF Picture::localBounds() const {
    if (img_.isNull()) return {};
    return QRectF(0, 0, size_.width(), size_.height());
}

void Picture::paintContent(QPainter& p) const {
    if (img_.isNull()) return;
    if (outsidePaint(p, QRectF(0, 0, size_.width(), size_.height()))) return;
    // Smooth scaling needs both the picture's own setting and an antialiasing painter, so a
    // painter without that hint gets the fast kind.
    const bool smooth = smooth_ && p.testRenderHint(QPainter::Antialiasing);
    const QTransform t = p.transform();
    // Mirrored, rotated or perspective pictures fail this test and are drawn through the transform
    // at the end.
    if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
        // Scale once, then copy: the common case of an unrotated picture.
        const QRectF dev = t.mapRect(QRectF(0, 0, size_.width(), size_.height()));
        // The size follows the scale alone, so that a picture moving by
        // fractions of a pixel (a dragged piece) keeps its scaled copy.
        const QRect r(qRound(dev.x()), qRound(dev.y()), qRound(dev.width()), qRound(dev.height()));
        if (r.width() <= 0 || r.height() <= 0) return;
        if (r.size() == img_.size()) {
            p.save();
            p.resetTransform();
            p.drawImage(r.topLeft(), img_);
            p.restore();
            return;
        }
        if (r.width() * r.height() <= 4096 * 4096) {
            if (scaled_.isNull() || scaledRect_.size() != r.size() || scaledSmooth_ != smooth) {
                scaled_ = img_.scaled(r.size(), Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
                scaledSmooth_ = smooth;
            }
            scaledRect_ = r;
            p.save();
            // The target is already in device pixels, so the transform must not be applied a
            // second time.
            p.resetTransform();
            p.drawImage(r.topLeft(), scaled_);
            p.restore();
            return;
        }
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(QRectF(0, 0, size_.width(), size_.height()), img_);
}

bool Picture::hitContent(QPointF l) const {
    // The right and bottom edges are outside, so of two pictures placed side by side only one is
    // hit on the shared edge.
    return !img_.isNull() && l.x() >= 0 && l.y() >= 0 && l.x() < size_.width() && l.y() < size_.height();
}

// ---- TextField --------------------------------------------------------------

QStringList fallbackFontFamilies() { return kFallbackFamilies; }

// hitRec passes over objects with the mouse disabled, so a click on text reaches what lies behind
// it.
TextField::TextField() { mouseEnabled_ = false; }

void TextField::setText(const QString& t) {
    if (t == text_) return;
    willChange();
    text_ = t;
    measured_.reset();
}

void TextField::setFormat(const TextFormat& f) {
    willChange();
    fmt_ = f;
    measured_.reset();
}

void TextField::setBox(double w, double h) {
    willChange();
    w_ = w;
    h_ = h;
    measured_.reset();
}

void TextField::setWordWrap(bool on) {
    willChange();
    wrap_ = on;
    measured_.reset();
}

void TextField::setShrinkToFit(double smallestSize) {
    willChange();
    shrinkTo_ = smallestSize;
    measured_.reset();
}

// Works out font, shown text, vertical shift and painted area, and keeps them until a setter
// resets them. The families are compared as well, because they depend on the stage: a field that
// moves to another stage may get other fonts without any setter being called.
const TextField::Measured& TextField::measure() const {
    QFont font = qfont();
    if (measured_ && measured_->families == font.families()) return *measured_;
    Measured m{font.families(), {}, font, text_, 0};
    // The text keeps 2 units clear of each edge of the box, so a box 100 wide leaves 96. A box
    // smaller than that leaves 0, not a negative room.
    const double room = std::max(0.0, w_ - 4), roomHigh = std::max(0.0, h_ - 4);
    int flags = static_cast<int>(fmt_.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    if (wrap_) flags |= Qt::TextWordWrap;
    // One line fits by its width; wrapped lines by their height.
    const auto fits = [&](const QFontMetricsF& fm, const QString& s) {
        if (!wrap_) return fm.horizontalAdvance(s) <= room;
        return fm.boundingRect(QRectF(0, 0, room, 1e6), flags, s).height() <= roomHigh;
    };
    if (shrinkTo_ > 0 && !fits(QFontMetricsF(font), text_)) {
        const double ascent = QFontMetricsF(font).ascent();
        QFont smaller = font;
        // Tries one pixel less at a time, down to the rounded smallest size: 8.4 stops at 8, 8.5
        // at 9. If nothing fits, `smaller` is left at the last size tried and the text is cut
        // below.
        for (int px = font.pixelSize() - 1; px >= std::max(1, static_cast<int>(shrinkTo_ + 0.5)); --px) {
            smaller.setPixelSize(px);
            if (fits(QFontMetricsF(smaller), text_)) break;
        }
        const QFontMetricsF fm(smaller);
        m.font = smaller;
        if (!fits(fm, text_)) {
            if (!wrap_) {
                m.shown = fm.elidedText(text_, Qt::ElideRight, room);
            } else {
                // The longest beginning that still fits with "…" after it.
                const auto cut = [&](qsizetype n) { return text_.left(n).trimmed() + QChar(0x2026); };
                qsizetype lo = 0, hi = text_.size();
                while (lo < hi) {
                    // Rounded up so that the search moves on when two lengths are left: with lo 3
                    // and hi 4 it tries 4, and then either lo becomes 4 or hi becomes 3. Rounded
                    // down it would try 3 for ever. If nothing fits, only the ellipsis remains.
                    const qsizetype mid = (lo + hi + 1) / 2;
                    if (fits(fm, cut(mid)))
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                m.shown = cut(lo);
            }
        }
        // Moves smaller text down so that its first baseline stays where the full size had it: an
        // ascent of 19 shrunk to 15 gives a shift of 4.
        m.dy = ascent - fm.ascent();
    }
    // Text may run past its box; the glyphs' own rectangle, with room for
    // antialiasing and overhanging strokes.
    const QFontMetricsF fm(m.font);
    // The rectangle and flags must match those in paintContent, or the damage would miss part of
    // the text. The extra 1000 in height lets lines below the box count.
    const QRectF text = fm.boundingRect(QRectF(2, 2 + m.dy, room, roomHigh + 1000), flags, m.shown);
    const double margin = fmt_.size * 0.25 + 2;
    m.bounds = QRectF(0, 0, w_, h_).united(text.adjusted(-margin, -margin, margin, margin));
    measured_ = std::move(m);
    return *measured_;
}

QRectF TextField::ownPaintBounds() const {
    if (text_.isEmpty()) return QRectF(0, 0, w_, h_);
    return measure().bounds;
}

QFont TextField::qfont() const {
    QFont f;
    QStringList fams;
    if (!fmt_.font.isEmpty()) fams << fmt_.font;
    if (const Stage* st = stage())
        fams << st->defaultFontFamilies();
    else
        fams << kFallbackFamilies;
    f.setFamilies(fams);
    // Rounded to whole pixels, so 11.5 becomes 12, and at least 1, because QFont does not accept a
    // pixel size of 0.
    f.setPixelSize(std::max(1, static_cast<int>(fmt_.size + 0.5)));
    f.setBold(fmt_.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void TextField::paintContent(QPainter& p) const {
    if (text_.isEmpty()) return;
    const Measured& m = measure();
    if (outsidePaint(p, m.bounds)) return;
    p.setFont(m.font);
    p.setPen(fmt_.color);
    int flags = static_cast<int>(fmt_.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop;
    if (wrap_) flags |= Qt::TextWordWrap;
    p.drawText(QRectF(2, 2 + m.dy, std::max(0.0, w_ - 4), std::max(0.0, h_ - 4) + 1000), flags, m.shown);
}

bool TextField::hitContent(QPointF l) const { return l.x() >= 0 && l.y() >= 0 && l.x() < w_ && l.y() < h_; }

// ---- Clip -------------------------------------------------------------------

Clip::Clip(int totalFrames) : total_(totalFrames < 1 ? 1 : totalFrames) {}
Clip::~Clip() = default;

// Starting registers the clip with its stage, if it is on one; otherwise addChildAt does so later.
// The weak pointer is locked because a clip not yet owned by a shared_ptr, as during construction,
// would make shared_from_this() throw.
void Clip::setPlaying(bool on) {
    if (on == playing_) return;
    playing_ = on;
    if (!on) return;
    if (Stage* st = stage())
        if (auto self = weak_from_this().lock()) st->notePlaying(self);
}

void Clip::play() { setPlaying(true); }
void Clip::stop() { setPlaying(false); }

void Clip::gotoAndStop(int f) {
    // Stops before entering the frame, so a frame script that calls play() has the last word.
    // Going to the frame already shown runs neither art nor script.
    setPlaying(false);
    f = std::clamp(f, 1, total_);
    if (f != current_) enterFrame(f);
}

void Clip::gotoAndPlay(int f) {
    f = std::clamp(f, 1, total_);
    if (f != current_) enterFrame(f);
    setPlaying(true);
}

void Clip::nextFrame() {
    setPlaying(false);
    if (current_ < total_) enterFrame(current_ + 1);
}

void Clip::prevFrame() {
    setPlaying(false);
    if (current_ > 1) enterFrame(current_ - 1);
}

void Clip::setFrameArt(std::function<void(Clip&, int)> art) {
    art_ = std::move(art);
    refreshArt();
}

// Draws the current frame's art again without running its script.
void Clip::refreshArt() {
    willChange();
    if (art_) art_(*this, current_);
}

void Clip::setFrameScript(int frame, std::function<void()> fn) { scripts_[frame] = std::move(fn); }

// Damage first, then the frame number, the art and last the script, so a script finds the clip
// already showing its frame. With artDamagesOnlyChanges_ set, the art has to report its own
// damage.
void Clip::enterFrame(int f) {
    if (!artDamagesOnlyChanges_) willChange();
    current_ = f;
    if (art_) art_(*this, f);
    auto it = scripts_.find(f);
    if (it != scripts_.end() && it->second) {
        // Called through a copy, since the script may replace itself with setFrameScript() while
        // it runs.
        auto fn = it->second;
        fn();
    }
}

void Clip::advance() {
    if (!playing_ || total_ <= 1) return;
    // After the last frame comes the first: a clip of 10 frames goes 9, 10, 1. A clip of one frame
    // returns above, so its script is not run again and again.
    enterFrame(current_ < total_ ? current_ + 1 : 1);
}

// ---- symbols ----------------------------------------------------------------

void Symbols::define(const QString& name, Factory f) { table_[name] = std::move(f); }

// Makes a new object with each call, or gives null for a name that is not defined.
ObjectPtr Symbols::make(const QString& name) const {
    auto it = table_.find(name);
    if (it == table_.end() || !it->second) return nullptr;
    auto o = it->second();
    if (o && o->name().isEmpty()) o->setName(QString());
    return o;
}

// ---- painting and hit testing ------------------------------------------------

namespace {
void paintChildren(QPainter& p, const DisplayObject& o, double alpha) {
    if (!o.isContainer()) return;
    for (const auto& c : static_cast<const Container&>(o).children()) paintObject(p, *c, alpha);
}

void paintTinted(QPainter& p, const DisplayObject& o, double alpha) {
    // Draw the subtree into a layer in device space, then colour it in.
    const QTransform dev = p.transform();
    const QRectF lb = o.localBounds();
    if (lb.isNull()) return;
    if (outsidePaint(p, paintExtent(o))) return;
    QRect area = dev.mapRect(lb).toAlignedRect().adjusted(-2, -2, 2, 2);
    // Nothing outside the device can show, so a greatly enlarged object does not ask for an
    // equally large layer.
    if (p.device()) area = area.intersected(QRect(0, 0, p.device()->width(), p.device()->height()));
    // Only what the repaint can show needs the layer.
    if (p.hasClipping() && dev.type() != QTransform::TxProject) {
        const QRectF clip = p.clipBoundingRect();
        if (!clip.isEmpty()) area = area.intersected(dev.mapRect(clip).toAlignedRect().adjusted(-2, -2, 2, 2));
    }
    if (area.isEmpty()) return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.setTransform(dev * QTransform::fromTranslate(-area.x(), -area.y()));
        o.paintContent(lp);
        // Painted at full opacity; the alpha is applied once, when the finished layer is drawn, so
        // overlapping children do not show through each other.
        paintChildren(lp, o, 1.0);
        // SourceIn keeps the layer's coverage and replaces its colour, so soft edges stay soft and
        // empty places stay empty.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.resetTransform();
        lp.fillRect(layer.rect(), *o.tint());
    }
    p.save();
    p.resetTransform();
    p.setOpacity(alpha);
    p.drawImage(area.topLeft(), layer);
    p.restore();
}
}  // namespace

namespace {
void paintUncached(QPainter& p, const DisplayObject& o, double alpha) {
    if (o.tint()) {
        paintTinted(p, o, alpha);
        return;
    }
    p.setOpacity(alpha);
    o.paintContent(p);
    paintChildren(p, o, alpha);
}
}  // namespace

void paintInner(QPainter& p, const DisplayObject& o, double alpha) {
    if (alpha <= 0) return;
    if (o.bitmap_) {
        DisplayObject::Bitmap& b = *o.bitmap_;
        const QTransform t = p.transform();
        // Seen in perspective, a bitmap would only blur: paint it as it is.
        if (t.type() == QTransform::TxProject) {
            paintUncached(p, o, alpha);
            return;
        }
        // The key leaves out the translation, so an object that only moves reuses its bitmap,
        // while a new scale, rotation or set of hints needs another variant.
        const QTransform lin(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
        const auto hints = p.renderHints();
        if (!b.valid) {
            b.variants.clear();
            b.valid = true;
        }
        auto it = std::find_if(b.variants.begin(), b.variants.end(),
                               [&](const DisplayObject::Bitmap::Variant& v) { return v.linear == lin && v.hints == hints; });
        if (it == b.variants.end()) {
            const QRectF extent = paintExtent(o);
            const double s = std::sqrt(std::abs(lin.determinant()));
            // Room for antialiased edges and strokes reaching past their
            // outlines.
            const int pad = int(std::ceil(3 * s)) + 2;
            const QRect dev = lin.mapRect(extent).toAlignedRect().adjusted(-pad, -pad, pad, pad);
            // Too large to keep: 3000 by 1000 device pixels still fits under the limit of
            // 4,194,304, but 3000 by 2000 does not. Multiplying as doubles keeps a huge size from
            // overflowing an int.
            if (extent.isNull() || s <= 0 || double(dev.width()) * dev.height() > 2048.0 * 2048.0) {
                paintUncached(p, o, alpha);
                return;
            }
            // Makes room before adding, so there are no more than `keep` variants at a time.
            if (int(b.variants.size()) >= b.keep)
                b.variants.erase(std::min_element(b.variants.begin(), b.variants.end(),
                                                  [](const auto& x, const auto& y) { return x.shown < y.shown; }));
            DisplayObject::Bitmap::Variant v;
            v.image = QImage(dev.size(), QImage::Format_ARGB32_Premultiplied);
            v.image.fill(Qt::transparent);
            QPainter bp(&v.image);
            bp.setRenderHints(hints);
            bp.setTransform(lin * QTransform::fromTranslate(-dev.x(), -dev.y()));
            // Opaque, so the same bitmap serves whatever alpha the object is shown with. A tint is
            // painted in, which is why setTint() calls willChange() and setAlpha() only
            // willMove().
            paintUncached(bp, o, 1.0);
            bp.end();
            v.origin = dev.topLeft();
            v.linear = lin;
            v.hints = hints;
            b.variants.push_back(std::move(v));
            it = b.variants.end() - 1;
        }
        it->shown = ++b.shows;
        const DisplayObject::Bitmap::Variant& shown = *it;
        p.save();
        p.resetTransform();
        // Whole device pixels, so the bitmap is copied without being resampled and stays sharp.
        const QRect at(QPoint(qRound(t.dx()) + shown.origin.x(), qRound(t.dy()) + shown.origin.y()), shown.image.size());
        if (!outsidePaint(p, at)) {
            p.setOpacity(alpha);
            p.drawImage(at.topLeft(), shown.image);
        }
        p.restore();
        return;
    }
    if (o.tint()) {
        paintTinted(p, o, alpha);
        return;
    }
    p.setOpacity(alpha);
    o.paintContent(p);
    paintChildren(p, o, alpha);
}

void paintObject(QPainter& p, const DisplayObject& o, double parentAlpha) {
    if (!o.visible()) return;
    // Alpha multiplies down the tree: 0.5 inside 0.5 is painted at 0.25, and everything below an
    // alpha of 0 is skipped.
    const double a = parentAlpha * o.alpha();
    if (a <= 0) return;
    p.save();
    // Set before the object's own transform, so the clip rectangle is in the parent's coordinates
    // and does not move with the object. Inside another clip it can only narrow the area.
    if (o.clipRect()) p.setClipRect(*o.clipRect(), p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.setTransform(o.localTransform(), true);
    paintInner(p, o, a);
    p.restore();
}

namespace {
// Gives the topmost object under a point in the parent's coordinates, or null. A hidden object, or
// one with the mouse disabled, takes its whole subtree out of the test.
DisplayObject* hitRec(const DisplayObject& o, QPointF parentPoint) {
    if (!o.visible() || !o.mouseEnabled()) return nullptr;
    // Compared with the parent's point, as the clip in paintObject is in the parent's coordinates
    // too.
    if (o.clipRect() && !o.clipRect()->contains(parentPoint)) return nullptr;
    const QTransform t = o.localTransform();
    bool ok = true;
    const QTransform inv = t.inverted(&ok);
    // Scaled to nothing, the object covers no area that could be hit.
    if (!ok) return nullptr;
    const QPointF local = inv.map(parentPoint);
    // The mirror image of what lies behind the viewer is not there.
    if (o.pose() && !inFront(o.globalTransform(), local)) return nullptr;
    if (o.isContainer()) {
        const auto& c = static_cast<const Container&>(o);
        const auto& kids = c.children();
        // Backwards, because later children are painted over earlier ones.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            if (DisplayObject* h = hitRec(**it, local))
                return c.mouseChildren() ? h : const_cast<DisplayObject*>(&o);
        }
    }
    // The object's own content lies beneath its children, so it is asked last.
    if (o.hitContent(local)) return const_cast<DisplayObject*>(&o);
    return nullptr;
}
}  // namespace

DisplayObject* hitTest(const DisplayObject& root, QPointF parentPoint) { return hitRec(root, parentPoint); }

// Tells whether painting `local` can be skipped. The answer is true only when the rectangle surely
// misses the clip, or the device when there is no clip; a case that cannot be decided gives false,
// which costs time but loses no pixels.
bool outsidePaint(const QPainter& p, const QRectF& local) {
    if (local.isEmpty()) return false;  // a line along an axis still paints
    const QTransform& t = p.transform();
    // Seen through a perspective, a rectangle's image may wrap round: paint.
    if (t.type() == QTransform::TxProject) return false;
    QRectF area;
    if (p.hasClipping()) {
        area = p.clipBoundingRect();
        if (area.isEmpty()) return false;  // an unknown clip: paint
    } else if (const QPaintDevice* d = p.device()) {
        bool ok = false;
        const QTransform inv = t.inverted(&ok);
        if (!ok) return false;
        area = inv.mapRect(QRectF(0, 0, d->width(), d->height()));
    } else {
        return false;
    }
    // Antialiased edges reach about a device pixel beyond the shape.
    const double s = std::sqrt(std::abs(t.determinant()));
    // Two device pixels in local units: at half scale that is 4 units, at double scale 1.
    const double pad = s > 0 ? 2.0 / s : 0;
    return !area.adjusted(-pad, -pad, pad, pad).intersects(local);
}

}  // namespace plat
