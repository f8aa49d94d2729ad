// The display tree: objects with position, scale, rotation, alpha, visibility,
// name, colour tint and extra named values; containers whose child order is
// the stacking order; pictures; text fields; clips with frames of their own.
#pragma once

#include "core.h"
#include "gestures.h"
#include "projection.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace plat {

class DisplayObject;
class Container;
using ObjectPtr = std::shared_ptr<DisplayObject>;
using ContainerPtr = std::shared_ptr<Container>;

class Stage;

// What changed on a stage since it was last painted. Objects on the stage
// report their own changes, so that only the area they cover before and
// after is painted again; markAll() asks for the whole stage.
struct Damage {
    void markAll() {
        dirty = true;
        full = true;
    }
    // Returns and clears the flag (and the area).
    bool takeDirty();
    // The area to paint again since the last call, in stage coordinates;
    // returns true when the whole stage must be painted.
    bool take(QRectF* stageRect);

    bool dirty = true;
    bool full = true;
    std::uint64_t frame = 1;
    QRectF rect;
    std::vector<std::weak_ptr<const DisplayObject>> changed;
};

// The area an object and its visible children paint, in stage coordinates.
QRectF stagePaintBounds(const DisplayObject& o);
// Paint again a rectangle given in an object's own coordinates (what a
// drawing adds to itself).
void addDamage(const DisplayObject& o, const QRectF& local);

// A pointer event as handlers see it. `target` is the object whose handler
// runs; `hit` the topmost object under the pointer (target or a descendant).
struct PointerEvent {
    QPointF stage;  // position in stage (design) units
    DisplayObject* target = nullptr;
    DisplayObject* hit = nullptr;
};

struct KeyEvent {
    int keyCode = 0;  // 65..90 for the letters A..Z, shifted or not
    bool shift = false;
    QString text;
};

enum class PointerKind { Press, Release, Tap };
// An object (or a container holding it) was put on the stage or taken off.
enum class StageNotice { Added, Removed };
using PointerHandler = std::function<void(const PointerEvent&)>;
using HandlerId = std::uint64_t;

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // Identity
    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }

    // Placement in the parent's coordinates
    double x() const { return x_; }
    double y() const { return y_; }
    void setX(double v);
    void setY(double v);
    void setPos(double x, double y);
    double scaleX() const { return sx_; }
    double scaleY() const { return sy_; }
    void setScaleX(double v);
    void setScaleY(double v);
    void setScale(double v) { setScale(v, v); }
    void setScale(double sx, double sy);
    double rotation() const { return rot_; }  // degrees, clockwise
    void setRotation(double deg);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    // Colour tint: every visible pixel takes the colour, transparency kept.
    const std::optional<QColor>& tint() const { return tint_; }
    void setTint(std::optional<QColor> c);
    // Clipping: a rectangle in the parent's coordinates outside which the
    // object and its children are neither drawn nor hit (a window onto a
    // scrolling list). Bounds are not clipped.
    const std::optional<QRectF>& clipRect() const { return clip_; }
    void setClipRect(std::optional<QRectF> r);
    // 3D placement: a 4 x 4 transform that takes the place of the 2D
    // placement (x, y, scale and rotation are then not used). The object is
    // seen through the perspective projection of its nearest ancestor that
    // has one, else the stage's own (55 degrees, centred on the stage).
    const std::optional<Transform3D>& pose() const { return pose_; }
    void setPose(std::optional<Transform3D> m);

    // Kept as a bitmap: the object and its children are painted once per
    // scale and rotation on screen and copied while only their place
    // changes; any change to the object's content or to its children paints
    // them again. Drawn at whole device pixels.
    bool cacheAsBitmap() const { return bitmap_ != nullptr; }
    void setCacheAsBitmap(bool on);
    // With cache-as-bitmap on, bitmaps for up to `n` different scales and
    // rotations on screen are kept (1 by default): an object that turns
    // through the same few angles again and again, a waving wing, is then
    // painted once per angle. The one shown least recently goes first; a
    // change to the content drops them all.
    void setBitmapVariants(int n);

    // Input: objects that are not mouse-enabled are never hit.
    bool mouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool on) { mouseEnabled_ = on; }

    // Extra named values that code sets on an object (e.g. "step", "id").
    QVariant value(const QString& key) const { return values_.value(key); }
    void setValue(const QString& key, const QVariant& v) { values_.insert(key, v); }
    bool hasValue(const QString& key) const { return values_.contains(key); }

    // Tree
    Container* parent() const { return parent_; }
    // The stage this object is on (under its top container), or nullptr.
    Stage* stage() const;
    bool isOnStage() const { return stage() != nullptr; }
    void removeFromParent();

    // Geometry
    // With a 3D placement on the way, these are projective maps of the
    // object's plane, as it is drawn.
    QTransform localTransform() const;   // own coordinates -> parent's
    QTransform globalTransform() const;  // own coordinates -> stage
    QPointF localToGlobal(QPointF p) const;
    QPointF globalToLocal(QPointF p) const;
    // Bounds of this object (content and visible children) in another
    // object's coordinates; nullptr means stage coordinates.
    QRectF bounds(const DisplayObject* space) const;
    // Bounds in own coordinates. Empty rectangle when there is nothing.
    virtual QRectF localBounds() const;
    double width() const;   // in the parent's coordinates
    double height() const;
    virtual void setWidth(double w);   // by scaling
    virtual void setHeight(double h);

    // Painting and hit testing of the object's own content (not children),
    // in own coordinates.
    virtual void paintContent(QPainter& p) const;
    virtual bool hitContent(QPointF local) const;

    // Pointer handlers on this object.
    HandlerId on(PointerKind kind, PointerHandler fn);
    void off(HandlerId id);
    void offAll(PointerKind kind);
    bool hasHandler(PointerKind kind) const;
    // Stage notices: sent to an object, and to everything inside it, when it
    // comes onto the stage, and before it leaves it. A handler under a
    // scope stops with the scope.
    HandlerId onStageNotice(StageNotice kind, std::function<void()> fn, std::optional<Scope> scope = std::nullopt);
    void offStageNotice(HandlerId id);
    bool hasStageHandler(StageNotice kind) const;
    // Gesture handlers: a gesture goes to the topmost object under where it
    // begins, or its nearest ancestor, with a handler for its kind; its
    // updates and end follow it there wherever the fingers go.
    using GestureHandler = std::function<void(const GestureEvent&)>;
    HandlerId onGesture(GestureKind kind, GestureHandler fn);
    void offGesture(HandlerId id);
    bool hasGestureHandler(GestureKind kind) const;
    void dispatchGesture(const GestureEvent& e);
    void onTap(PointerHandler fn) { offAll(PointerKind::Tap); on(PointerKind::Tap, std::move(fn)); }
    void dispatch(PointerKind kind, const PointerEvent& e);

    virtual bool isContainer() const { return false; }

    // What the object's own content paints, in own coordinates (children
    // not included); may reach beyond localBounds (text overflowing its box).
    virtual QRectF ownPaintBounds() const { return {}; }

protected:
    friend class Container;
    // Called before a change to how the object looks, and after it was put
    // on the stage: records the area to paint again.
    void willChange();
    void wasShown();
    // Before a change of the object's own placement: it looks the same
    // inside, so its own bitmap stays.
    void willMove();
    // Bitmaps of this object and every ancestor no longer show it.
    void dropBitmaps();
    std::uint64_t damageStamp_ = 0;
    QString name_;
    double x_ = 0, y_ = 0, sx_ = 1, sy_ = 1, rot_ = 0, alpha_ = 1;
    bool visible_ = true;
    bool mouseEnabled_ = true;
    std::optional<QColor> tint_;
    std::optional<QRectF> clip_;
    QVariantMap values_;
    Container* parent_ = nullptr;
    Stage* topOf_ = nullptr;  // set on a stage's top container only
    HandlerId nextHandler_ = 1;
    struct Handler {
        HandlerId id;
        PointerKind kind;
        PointerHandler fn;
    };
    std::vector<Handler> handlers_;

private:
    friend void paintInner(QPainter&, const DisplayObject&, double);
    friend void addDamage(const DisplayObject&, const QRectF&);
    struct StageHandler {
        HandlerId id;
        StageNotice kind;
        std::function<void()> fn;
        std::optional<Scope> scope;
    };
    struct Bitmap;
    void noteChange();
    void sendStageNotice(StageNotice kind);
    QTransform placement() const;
    std::vector<StageHandler> stageHandlers_;
    struct GestureSlot {
        HandlerId id;
        GestureKind kind;
        GestureHandler fn;
    };
    std::vector<GestureSlot> gestureHandlers_;
    std::optional<Transform3D> pose_;
    std::unique_ptr<Bitmap> bitmap_;
    int variants_ = 1;
};

class Container : public DisplayObject {
public:
    Container() = default;
    ~Container() override;

    // Adds on top; a child already here moves to the top; a child of another
    // container moves here.
    void addChild(const ObjectPtr& child);
    void addChildAt(const ObjectPtr& child, int index);
    void removeChild(const ObjectPtr& child);
    void removeChild(DisplayObject* child);
    void removeChildren();
    int numChildren() const { return static_cast<int>(children_.size()); }
    ObjectPtr childAt(int i) const;
    int indexOf(const DisplayObject* child) const;
    bool contains(const DisplayObject* descendant) const;  // self or below
    ObjectPtr childByName(const QString& name) const;     // direct children
    ObjectPtr find(const QString& name) const;            // depth first
    const std::vector<ObjectPtr>& children() const { return children_; }

    // When false, a hit on any descendant counts as a hit on this container.
    bool mouseChildren() const { return mouseChildren_; }
    void setMouseChildren(bool on) { mouseChildren_ = on; }

    QRectF localBounds() const override;
    bool isContainer() const override { return true; }

    // The perspective projection through which 3D-placed objects inside are
    // seen; its centre is in this container's coordinates.
    const std::optional<PerspectiveProjection>& projection() const { return projection_; }
    void setProjection(std::optional<PerspectiveProjection> p);

protected:
    // Called after a child was put on this container (also when it only
    // moved to the top).
    virtual void childAdded(const ObjectPtr&) {}
    std::vector<ObjectPtr> children_;
    bool mouseChildren_ = true;

private:
    std::optional<PerspectiveProjection> projection_;
};

// Adds `child` on top of `parent` for as long as `scope` is open: closing the
// scope takes it off again (unless it moved elsewhere meanwhile).
void addUnder(Container& parent, const ObjectPtr& child, const Scope& scope);

template <class T>
std::shared_ptr<T> as(const ObjectPtr& o) {
    return std::dynamic_pointer_cast<T>(o);
}

// A bitmap picture, its top-left corner at the origin.
class Picture : public DisplayObject {
public:
    explicit Picture(QImage img = {});
    const QImage& image() const { return img_; }
    void setImage(QImage img);
    void setSmooth(bool s) { smooth_ = s; }
    QRectF localBounds() const override;
    QRectF ownPaintBounds() const override { return localBounds(); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override;

private:
    QImage img_;
    QSize size_;  // on the stage: a picture decoded below its own size keeps that size
    bool smooth_ = true;
    // The picture scaled for the last device transform it was drawn with, so
    // a frame at screen resolution is a plain copy.
    mutable QImage scaled_;
    mutable QRect scaledRect_;
    mutable bool scaledSmooth_ = false;
};

// Text formats: font family, size in points (1 pt = 1 design unit), colour.
struct TextFormat {
    QString font;  // empty: the default font
    double size = 12;
    QColor color = Qt::black;
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
};

// The default font's families of text measured before it is on a stage (on
// a stage, the stage's own default families count).
QStringList fallbackFontFamilies();

// A plain-text field drawn in a box of its own size. Text fields are labels:
// they are not hit by the pointer unless made mouse-enabled. Its font is the
// format's font, falling back to the stage's default families.
class TextField : public DisplayObject {
public:
    TextField();
    const QString& text() const { return text_; }
    void setText(const QString& t);
    void appendText(const QString& t) { setText(text_ + t); }
    const TextFormat& format() const { return fmt_; }
    void setFormat(const TextFormat& f);
    void setBox(double w, double h);
    double boxWidth() const { return w_; }
    double boxHeight() const { return h_; }
    void setWordWrap(bool on);
    // A text that does not fit its box (one line: its width; wrapped: its
    // height) is drawn in smaller type, down to `smallestSize`, and what
    // still does not fit ends in "…"; text that fits is drawn as it is. The
    // text itself stays whole. 0 turns it off.
    void setShrinkToFit(double smallestSize);
    // Width and height of a text field set its box, not its scale.
    void setWidth(double w) override { setBox(w, h_); }
    void setHeight(double h) override { setBox(w_, h); }
    QRectF localBounds() const override { return QRectF(0, 0, w_, h_); }
    QRectF ownPaintBounds() const override;
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override;
    QFont qfont() const;

private:
    QString text_;
    TextFormat fmt_;
    double w_ = 100, h_ = 22;
    bool wrap_ = false;
    double shrinkTo_ = 0;
    // The glyphs' extent, and what is drawn of a text that had to fit, are
    // measured again only when the text, its format, box or fonts change:
    // every change to a moving object asks for them.
    struct Measured {
        QStringList families;
        QRectF bounds;
        QFont font;
        QString shown;
        double dy = 0;  // a smaller type keeps the full size's baseline
    };
    mutable std::optional<Measured> measured_;
    const Measured& measure() const;
};

// A container with frames of its own. Frame art is a callback that sets the
// clip up for the frame shown; frame scripts run each time their frame is
// entered. A clip on the stage that is playing advances one frame per beat
// and wraps from its last frame to its first.
class Clip : public Container {
public:
    explicit Clip(int totalFrames = 1);
    ~Clip() override;

    int totalFrames() const { return total_; }
    int currentFrame() const { return current_; }
    bool isPlaying() const { return playing_; }

    virtual void play();
    virtual void stop();
    virtual void gotoAndStop(int frame);
    virtual void gotoAndPlay(int frame);
    virtual void nextFrame();
    virtual void prevFrame();

    void setFrameArt(std::function<void(Clip&, int)> art);
    void setFrameScript(int frame, std::function<void()> fn);
    // Entering a frame repaints the whole clip, unless its frame art only
    // changes what reports its own changes (placement, visibility, texts,
    // children): then only what the art changed is painted again, and a
    // frame that changes nothing on screen paints nothing.
    void setArtDamagesOnlyChanges(bool on) { artDamagesOnlyChanges_ = on; }

    // Called by the stage on every frame beat while playing.
    virtual void advance();
    // Shows the current frame's art again (after a change to what it draws).
    void refreshArt();

protected:
    void setTotalFrames(int n) { total_ = n < 1 ? 1 : n; }
    virtual void enterFrame(int frame);
    void setPlaying(bool on);
    int total_;
    int current_ = 1;
    bool playing_ = false;
    std::function<void(Clip&, int)> art_;
    std::map<int, std::function<void()>> scripts_;
    bool artDamagesOnlyChanges_ = false;
};

// The registry of library symbols of one host: objects made by class name.
class Symbols {
public:
    using Factory = std::function<ObjectPtr()>;
    void define(const QString& name, Factory f);
    ObjectPtr make(const QString& name) const;  // nullptr for an unknown name
    bool has(const QString& name) const { return table_.count(name) != 0; }

private:
    std::map<QString, Factory> table_;
};

// Painting a subtree: the object with its own placement, under `p`'s
// current transform.
void paintObject(QPainter& p, const DisplayObject& o, double parentAlpha = 1.0);
// Paints only the object's content and children (its own placement ignored).
void paintInner(QPainter& p, const DisplayObject& o, double alpha = 1.0);

// Whether art covering `local` (in the painter's current coordinates) would
// leave no mark: it lies wholly outside the painter's clip, or outside the
// device when nothing is clipped. A repaint of a small damaged area then
// skips rasterising shapes elsewhere, which costs as much as drawing them.
bool outsidePaint(const QPainter& p, const QRectF& local);

// Topmost object under a point given in `root`'s parent coordinates (stage
// coordinates for the stage's top container).
DisplayObject* hitTest(const DisplayObject& root, QPointF parentPoint);

}  // namespace plat
