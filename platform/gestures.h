// Touch points and their desktop stand-ins turned into what the stage hands
// on: one pointer, driven by the first finger down, and zoom, rotate and pan
// gestures, driven by two fingers.
//
// Desktop stand-ins for people without a touch screen: a trackpad's pinch and
// rotation (the window system's native gestures), Ctrl+wheel for zoom,
// Shift+wheel for rotate and a right-button drag for pan.
//
// The recogniser knows nothing of the stage: it is fed positions in whatever
// coordinates its user chooses (the stage feeds design units, which are
// pixels when the stage is not scaled) and reports through two callbacks.
#pragma once

#include <QPoint>
#include <QPointF>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace plat {

enum class GestureKind { Zoom, Rotate, Pan };
enum class GesturePhase { Begin, Update, End };

// A gesture event. Begin and end carry no change; each update carries the
// change since the previous event of the same gesture, so that the updates
// of one gesture multiply (zoom) or add up (rotate, pan) to the whole
// movement since the fingers came down.
struct GestureEvent {
    GestureKind kind = GestureKind::Zoom;
    GesturePhase phase = GesturePhase::Begin;
    QPointF position;               // the gesture's centre
    double scaleX = 1, scaleY = 1;  // zoom: factor (above 1 spreads)
    double rotation = 0;            // rotate: degrees, clockwise on screen
    double offsetX = 0, offsetY = 0;  // pan: movement
};

// Cancel: the pointer is let go without counting as a release on anything
// (the window system took the touches away).
enum class PointerAction { Press, Move, Release, Cancel };

struct TouchPoint {
    enum State { Pressed, Moved, Stationary, Released };
    int id = 0;
    QPointF pos;
    State state = Moved;
};

class GestureRecognizer {
public:
    // How far two fingers must move, from where they came down, before a
    // gesture of that kind begins: a pan, spreading or turning that small is
    // the jitter of fingers that rest.
    static constexpr double kPanSlop = 10;       // units of movement of the centre
    static constexpr double kZoomSlop = 0.06;    // fraction of the fingers' distance
    static constexpr double kRotateSlop = 5;     // degrees
    // The wheel: one notch (120 eighths of a degree) zooms by this factor or
    // turns by this many degrees.
    static constexpr double kWheelZoom = 1.1;
    static constexpr double kWheelRotate = 5;

    std::function<void(PointerAction, QPointF)> onPointer;
    std::function<void(const GestureEvent&)> onGesture;

    // One touch frame: the points that changed (or all of them). Points not
    // mentioned keep their last position.
    void touch(const std::vector<TouchPoint>& points);
    // The window system took the touches away: gestures end, and the pointer
    // is cancelled.
    void cancelTouch();
    int fingersDown() const { return static_cast<int>(fingers_.size()); }

    // A trackpad's native gesture sequence. `zoomBy` is the change in scale
    // (0.05 for 5 % larger), `rotateBy` the change in degrees.
    void nativeBegin(QPointF at);
    void nativeZoom(double zoomBy, QPointF at);
    void nativeRotate(double rotateBy, QPointF at);
    void nativeEnd(QPointF at);

    // A wheel turn with its keyboard modifiers; returns false when it is not
    // a gesture (no Ctrl or Shift).
    bool wheel(QPoint angleDelta, bool ctrl, bool shift, QPointF at);

    // The right mouse button: a drag with it pans.
    void panPress(QPointF at);
    void panMove(QPointF at);
    void panRelease(QPointF at);

private:
    enum Source { Touch, Native, Drag, kSources };
    struct Sequence {
        std::array<bool, 3> began{};
        QPointF at;
    };
    void send(GestureKind k, GesturePhase ph, QPointF at, double scale = 1, double rot = 0, QPointF off = {});
    void update(Source s, GestureKind k, QPointF at, double scale, double rot, QPointF off);
    void endAll(Source s, QPointF at);
    void trackPair();

    struct Finger {
        int id;
        QPointF pos;
    };
    std::vector<Finger> fingers_;  // in the order they came down
    std::optional<int> primary_;   // the finger that is the pointer
    QPointF primaryPos_;
    // The two fingers of the current gesture, with where they started and
    // where they were at the previous frame.
    struct Pair {
        int a, b;
        double startDist, startAngle;
        QPointF startCentre;
        double prevDist, prevAngle;
        QPointF prevCentre;
    };
    std::optional<Pair> pair_;
    std::array<Sequence, kSources> seq_{};
    bool nativeOpen_ = false;
    std::optional<QPointF> dragPrev_;
};

}  // namespace plat
