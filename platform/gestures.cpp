/*
 * Turns touch points, trackpad steps, wheel turns and drags into pointer actions and zoom, rotate
 * and pan gestures. Touch, trackpad and drag each have their own sequence in seq_: update() sends
 * a Begin before the first Update of a kind, and endAll() sends the matching End. touch() first
 * brings the finger list up to date, then trackPair() compares two fingers with their earlier
 * positions. Results leave through the onPointer and onGesture callbacks, called synchronously and
 * skipped when unset.
 */
#include "gestures.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {
constexpr GestureKind kKinds[] = {GestureKind::Zoom, GestureKind::Rotate, GestureKind::Pan};

// Angle of the line from a to b in degrees; with y pointing down, growing
// angles turn clockwise on screen.
double angleOf(QPointF a, QPointF b) { return std::atan2(b.y() - a.y(), b.x() - a.x()) * 180.0 / M_PI; }

// The shortest signed turn, above -180 and up to 180. From 170 to -170 the raw difference of -340
// becomes 20, so crossing the half circle does not look like almost a full turn back.
double turn(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}
}  // namespace

void GestureRecognizer::send(GestureKind k, GesturePhase ph, QPointF at, double scale, double rot, QPointF off) {
    if (!onGesture) return;
    GestureEvent e;
    e.kind = k;
    e.phase = ph;
    e.position = at;
    e.scaleX = e.scaleY = scale;
    e.rotation = rot;
    e.offsetX = off.x();
    e.offsetY = off.y();
    onGesture(e);
}

void GestureRecognizer::update(Source s, GestureKind k, QPointF at, double scale, double rot, QPointF off) {
    bool& began = seq_[s].began[static_cast<int>(k)];
    if (!began) {
        // Set before sending, so a callback that leads back here does not cause a second Begin.
        began = true;
        send(k, GesturePhase::Begin, at);
    }
    seq_[s].at = at;
    send(k, GesturePhase::Update, at, scale, rot, off);
}

// Kinds that have not begun are passed over, so calling this with nothing open is harmless and
// sends nothing.
void GestureRecognizer::endAll(Source s, QPointF at) {
    for (GestureKind k : kKinds) {
        bool& began = seq_[s].began[static_cast<int>(k)];
        if (!began) continue;
        began = false;
        send(k, GesturePhase::End, at);
    }
}

// ---- touch --------------------------------------------------------------------

void GestureRecognizer::touch(const std::vector<TouchPoint>& points) {
    for (const TouchPoint& p : points) {
        auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == p.id; });
        switch (p.state) {
        case TouchPoint::Pressed:
            if (it != fingers_.end()) {
                it->pos = p.pos;
                break;
            }
            fingers_.push_back({p.id, p.pos});
            // Only the first finger of a touch is the pointer; fingers that
            // join it make gestures, and never move the pointer.
            if (fingers_.size() == 1 && !primary_) {
                // Once the pointer finger lifts, a finger that stayed down does not take over.
                // With A and B down, A lifting and C joining leaves two fingers and no pointer; a
                // new one needs a press with no other finger down.
                primary_ = p.id;
                primaryPos_ = p.pos;
                if (onPointer) onPointer(PointerAction::Press, p.pos);
            }
            break;
        case TouchPoint::Moved:
        case TouchPoint::Stationary:
            if (it == fingers_.end()) break;
            it->pos = p.pos;
            if (primary_ == p.id && p.pos != primaryPos_) {
                primaryPos_ = p.pos;
                if (onPointer) onPointer(PointerAction::Move, p.pos);
            }
            break;
        case TouchPoint::Released:
            if (it == fingers_.end()) break;
            fingers_.erase(it);
            if (primary_ == p.id) {
                primary_.reset();
                primaryPos_ = p.pos;
                if (onPointer) onPointer(PointerAction::Release, p.pos);
            }
            break;
        }
    }
    // Runs after the whole batch, so two fingers that moved together are measured once, both at
    // their new places.
    trackPair();
}

void GestureRecognizer::cancelTouch() {
    // Read before the pair is dropped, so the gestures end at the last known centre.
    const QPointF at = pair_ ? pair_->prevCentre : primaryPos_;
    pair_.reset();
    endAll(Touch, at);
    fingers_.clear();
    if (primary_) {
        primary_.reset();
        if (onPointer) onPointer(PointerAction::Cancel, primaryPos_);
    }
}

void GestureRecognizer::trackPair() {
    auto posOf = [&](int id) -> std::optional<QPointF> {
        for (const Finger& f : fingers_)
            if (f.id == id) return f.pos;
        return std::nullopt;
    };
    if (pair_) {
        const auto a = posOf(pair_->a), b = posOf(pair_->b);
        if (!a || !b) {
            // A finger of the pair lifted: its gestures end where they were.
            const QPointF at = pair_->prevCentre;
            pair_.reset();
            endAll(Touch, at);
        } else {
            Pair& pr = *pair_;
            const double d = QLineF(*a, *b).length();
            const double ang = angleOf(*a, *b);
            const QPointF c = (*a + *b) / 2;
            Sequence& s = seq_[Touch];
            bool& zoom = s.began[static_cast<int>(GestureKind::Zoom)];
            bool& rot = s.began[static_cast<int>(GestureKind::Rotate)];
            bool& pan = s.began[static_cast<int>(GestureKind::Pan)];
            // Fingers that touch each other have no distance or angle to speak of.
            const bool apart = d >= 1 && pr.startDist >= 1;
            if (apart) {
                if (!zoom) {
                    // Slop is measured from the start of the pair, and the first update carries
                    // the whole change since then; later ones carry steps. Fingers 100 apart that
                    // pass the slop at 150 send 1.5, then 1.2 at 180, and the product 1.8 is the
                    // full change.
                    if (std::abs(d / pr.startDist - 1) > kZoomSlop) update(Touch, GestureKind::Zoom, c, d / pr.startDist, 0, {});
                } else if (d != pr.prevDist && pr.prevDist >= 1) {
                    update(Touch, GestureKind::Zoom, c, d / pr.prevDist, 0, {});
                }
                if (!rot) {
                    const double t = turn(pr.startAngle, ang);
                    if (std::abs(t) > kRotateSlop) update(Touch, GestureKind::Rotate, c, 1, t, {});
                } else if (ang != pr.prevAngle) {
                    update(Touch, GestureKind::Rotate, c, 1, turn(pr.prevAngle, ang), {});
                }
            }
            if (!pan) {
                if (QLineF(pr.startCentre, c).length() > kPanSlop) update(Touch, GestureKind::Pan, c, 1, 0, c - pr.startCentre);
            } else if (c != pr.prevCentre) {
                update(Touch, GestureKind::Pan, c, 1, 0, c - pr.prevCentre);
            }
            pr.prevDist = d;
            // While the fingers are too close the last usable angle stays, and rotation goes on
            // from it once they part.
            if (apart) pr.prevAngle = ang;
            pr.prevCentre = c;
            return;
        }
    }
    // Also reached right after a pair broke up: a remaining pair starts afresh from its current
    // positions, so nothing jumps.
    if (!pair_ && fingers_.size() >= 2) {
        const Finger& a = fingers_[0];
        const Finger& b = fingers_[1];
        const double d = QLineF(a.pos, b.pos).length();
        const double ang = angleOf(a.pos, b.pos);
        const QPointF c = (a.pos + b.pos) / 2;
        pair_ = Pair{a.id, b.id, d, ang, c, d, ang, c};
    }
}

// ---- trackpad -------------------------------------------------------------------

void GestureRecognizer::nativeBegin(QPointF at) {
    // Closes whatever an earlier sequence left open without an end.
    endAll(Native, at);
    nativeOpen_ = true;
}

void GestureRecognizer::nativeZoom(double zoomBy, QPointF at) {
    // zoomBy is a change, so 0.1 means a factor of 1.1. The negated test refuses NaN as well as
    // steps that would make the factor zero or negative.
    if (!(1 + zoomBy > 0) || zoomBy == 0) return;
    update(Native, GestureKind::Zoom, at, 1 + zoomBy, 0, {});
    // Some window systems send the steps without a sequence round them.
    if (!nativeOpen_) endAll(Native, at);
}

void GestureRecognizer::nativeRotate(double rotateBy, QPointF at) {
    if (rotateBy == 0 || !std::isfinite(rotateBy)) return;
    update(Native, GestureKind::Rotate, at, 1, rotateBy, {});
    if (!nativeOpen_) endAll(Native, at);
}

void GestureRecognizer::nativeEnd(QPointF at) {
    nativeOpen_ = false;
    endAll(Native, at);
}

// ---- wheel and right button ---------------------------------------------------------

bool GestureRecognizer::wheel(QPoint angleDelta, bool ctrl, bool shift, QPointF at) {
    if (!ctrl && !shift) return false;
    // Some systems turn a wheel with Shift held into a sideways one.
    const double notches = (angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x()) / 120.0;
    // Qt counts 120 per wheel notch, so 240 is 2 notches. A turn of 0 with a modifier held is
    // still claimed.
    if (notches == 0) return true;
    // A wheel has no touch to begin or end with: every turn is a whole gesture.
    const GestureKind k = ctrl ? GestureKind::Zoom : GestureKind::Rotate;
    // Sent directly, not through update(), so the began flags of the other sources stay untouched.
    // Ctrl wins when both keys are held.
    send(k, GesturePhase::Begin, at);
    if (ctrl)
        send(k, GesturePhase::Update, at, std::pow(kWheelZoom, notches));
    else
        send(k, GesturePhase::Update, at, 1, notches * kWheelRotate);
    send(k, GesturePhase::End, at);
    return true;
}

// No Begin goes out yet; the first real movement sends it, so a press and release on one spot
// makes no gesture.
void GestureRecognizer::panPress(QPointF at) {
    endAll(Drag, at);
    dragPrev_ = at;
}

void GestureRecognizer::panMove(QPointF at) {
    if (!dragPrev_ || at == *dragPrev_) return;
    const QPointF off = at - *dragPrev_;
    dragPrev_ = at;
    update(Drag, GestureKind::Pan, at, 1, 0, off);
}

void GestureRecognizer::panRelease(QPointF at) {
    if (!dragPrev_) return;
    // Delivers the last stretch up to the release point before the End.
    panMove(at);
    dragPrev_.reset();
    endAll(Drag, at);
}

}  // namespace plat
