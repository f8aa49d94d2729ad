// The stage: the design stage (1024 x 768 for the learning app) with its
// settings, input dispatch (pointer and keys), dragging, what changed since
// the last paint, the clips it advances, and rendering with QPainter.
#pragma once

#include "display.h"

#include <QImage>
#include <QSize>

#include <array>

namespace plat {

enum class ScaleMode { ShowAll, StretchToFit, NoScale };
enum class StageAlign { Center, TopLeft };
enum class Quality { Low, High };
enum class DisplayState { Normal, FullScreen };
enum class StageEvent { Press, Move, Release };

class Stage {
public:
    static constexpr double kWidth = 1024;
    static constexpr double kHeight = 768;

    explicit Stage(Host* host = nullptr, QSize designSize = QSize(1024, 768));
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The host this stage belongs to (nullptr for a stage of its own).
    Host* host() const { return host_; }
    QSize designSize() const { return design_; }

    // The top container: the app's root object goes in here.
    const ContainerPtr& top() const { return top_; }

    // What changed since the last paint.
    Damage& damage() { return damage_; }
    void markDirty() { damage_.markAll(); }
    bool takeDirty() { return damage_.takeDirty(); }
    bool takeDamage(QRectF* stageRect) { return damage_.take(stageRect); }

    // Clips playing on this stage advance one frame per beat.
    void notePlaying(const ObjectPtr& clip);
    void advancePlayingClips();
    bool hasPlayingClips() const { return !playing_.empty(); }

    // The bitmap a one-off paint of this stage's objects goes into (see
    // DirectPainting), or nullptr.
    const QPaintDevice* directDevice() const { return direct_; }
    void setDirectDevice(const QPaintDevice* d) { direct_ = d; }

    // The default font's families (the app's fallback order).
    const QStringList& defaultFontFamilies() const { return fonts_; }
    void setDefaultFontFamilies(const QStringList& f);

    // Settings
    ScaleMode scaleMode() const { return scale_; }
    void setScaleMode(ScaleMode m);
    StageAlign align() const { return align_; }
    void setAlign(StageAlign a);
    Quality quality() const { return quality_; }
    void setQuality(Quality q);
    DisplayState displayState() const { return display_; }
    void setDisplayState(DisplayState d);
    // "ARM" on ARM processors, "x86" on Intel and AMD ones.
    QString cpuArchitecture() const { return cpu_; }
    void setCpuArchitecture(const QString& a) { cpu_ = a; }
    bool inDesktopWindow() const { return desktop_; }
    void setInDesktopWindow(bool on) { desktop_ = on; }

    // The output (window or image) size and its resize notice.
    QSize outputSize() const { return output_; }
    void setOutputSize(QSize s);  // sends the resize notice when it changes
    TaskId onResize(const Scope& scope, std::function<void()> fn);
    // Asked for by full screen; the window follows it.
    void onDisplayStateChange(std::function<void()> fn) { displayChanged_ = std::move(fn); }

    // Design units -> output pixels for the current settings.
    QTransform viewTransform() const;

    // Stage listeners: see every press, move and release wherever it falls.
    using Listener = std::function<void(const PointerEvent&)>;
    TaskId listen(StageEvent kind, const Scope& scope, Listener fn);
    TaskId listenKeys(const Scope& scope, std::function<void(const KeyEvent&)> fn);  // releases
    TaskId listenKeyPresses(const Scope& scope, std::function<void(const KeyEvent&)> fn);
    // Wheel turns that are not gestures (no Ctrl or Shift): where, and the
    // turn in eighths of a degree (120 a notch).
    TaskId listenWheel(const Scope& scope, std::function<void(QPointF at, QPoint angleDelta)> fn);
    void unlisten(TaskId id);
    // Stage, key and resize listeners that may still be called (scope open).
    int listenerCount() const;

    // Input, in design units.
    void press(QPointF p);
    void move(QPointF p);
    void release(QPointF p);
    void keyUp(const KeyEvent& k);
    void keyDown(const KeyEvent& k);  // also each repeat of a key held down
    void wheel(QPoint angleDelta, QPointF at);
    // Touch: the first finger is the pointer, two make gestures (see
    // GestureRecognizer). A press that turns into a gesture taps nothing.
    void touch(const std::vector<TouchPoint>& points);
    void cancelTouch();
    // The desktop's stand-ins for two fingers feed the same recogniser.
    GestureRecognizer& gestureInput() { return gestures_; }
    QPointF pointer() const { return pointer_; }
    bool pointerDown() const { return down_; }

    // Dragging: the object follows the pointer, keeping the grab offset.
    void startDrag(const ObjectPtr& o);
    void stopDrag();
    ObjectPtr dragged() const { return drag_.lock(); }

    // Rendering
    void render(QPainter& p, QSize size) const;
    QImage renderImage(QSize size = QSize(1024, 768)) const;
    QImage renderDesign() const { return renderImage(design_); }
    int framesPainted() const { return painted_; }
    void notePainted() { ++painted_; }

private:
    struct L {
        TaskId id;
        StageEvent kind;
        Scope scope;
        Listener fn;
        bool removed = false;
    };
    struct K {
        TaskId id;
        Scope scope;
        std::function<void(const KeyEvent&)> fn;
        bool removed = false;
        bool presses = false;
    };
    struct R {
        TaskId id;
        Scope scope;
        std::function<void()> fn;
    };
    void notify(StageEvent kind, const PointerEvent& e);
    void sendKey(const KeyEvent& k, bool press);
    void gesture(const GestureEvent& e);
    DisplayObject* owner(DisplayObject* hit, PointerKind kind) const;

    Host* host_;
    QSize design_;
    ContainerPtr top_;
    Damage damage_;
    std::vector<std::weak_ptr<DisplayObject>> playing_;
    QStringList fonts_;
    const QPaintDevice* direct_ = nullptr;
    ScaleMode scale_ = ScaleMode::ShowAll;
    StageAlign align_ = StageAlign::Center;
    Quality quality_ = Quality::High;
    DisplayState display_ = DisplayState::Normal;
    QString cpu_;
    bool desktop_ = false;
    QSize output_{1024, 768};
    std::vector<std::shared_ptr<L>> listeners_;
    std::vector<std::shared_ptr<K>> keys_;
    std::vector<R> resize_;
    struct W {
        TaskId id;
        Scope scope;
        std::function<void(QPointF, QPoint)> fn;
    };
    std::vector<W> wheel_;
    std::function<void()> displayChanged_;
    TaskId nextId_ = 1;

    QPointF pointer_;
    bool down_ = false;
    std::weak_ptr<DisplayObject> tapOwner_;
    std::weak_ptr<DisplayObject> drag_;
    QPointF dragOffset_;
    int painted_ = 0;

    GestureRecognizer gestures_;
    // Where each kind of gesture that has begun goes until it ends, and how
    // many sources (touch, trackpad, wheel, right button) make it now.
    std::array<std::weak_ptr<DisplayObject>, 3> gestureTargets_;
    std::array<int, 3> gesturesOpen_{};
};

// Overlap of two objects' bounding boxes in stage coordinates.
bool overlaps(const DisplayObject& a, const DisplayObject& b);

}  // namespace plat
