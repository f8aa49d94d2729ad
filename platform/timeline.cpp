/*
 * Moves a playhead over scenes laid end to end and keeps the placed children in step with it.
 * Scenes have to be declared before the placements and scripts that name them, since labels are
 * resolved at once. Jumps and playback both end in enterFrame(), which renews the scopes, removes
 * and creates placed objects and then runs the frame's script. A placement's live pointer marks
 * the object as the timeline's own; childAdded() clears it when code takes the object over.
 */
#include "timeline.h"

#include "host.h"

namespace plat {

// Position 0 lies before every scene, so until begin() there is no current scene and the frame
// number reads 0.
Timeline::Timeline() : Clip(0) { setTotalFrames(1); current_ = 0; }

void Timeline::addScene(const QString& label, int frames) {
    // Scenes of 3 and 5 frames start at positions 1 and 4, and the total becomes 4 + 5 - 1 = 8.
    const int first = scenes_.empty() ? 1 : scenes_.back().first + scenes_.back().frames;
    scenes_.push_back({label, first, frames});
    setTotalFrames(first + frames - 1);
}

void Timeline::place(const QString& scene, int first, int last, Placed p) {
    for (int i = 0; i < static_cast<int>(scenes_.size()); ++i)
        if (scenes_[i].label == scene) {
            placements_.push_back({i, first, last, std::move(p), nullptr});
            return;
        }
}

// Both overloads fill the same map by position, so a later script for a position replaces the
// earlier one.
void Timeline::setScript(int position, std::function<void()> fn) { scripts_[position] = std::move(fn); }

void Timeline::setScript(const QString& scene, int frame, std::function<void()> fn) {
    for (const auto& s : scenes_)
        if (s.label == scene && frame >= 1 && frame <= s.frames) {
            scripts_[s.first + frame - 1] = std::move(fn);
            return;
        }
    Q_ASSERT_X(false, "Timeline::setScript", "no such scene or frame");
}

int Timeline::sceneIndexAt(int position) const {
    for (int i = 0; i < static_cast<int>(scenes_.size()); ++i)
        if (position >= scenes_[i].first && position < scenes_[i].first + scenes_[i].frames) return i;
    return -1;
}

bool Timeline::stands(const Placement& p, int position) const {
    const Scene& s = scenes_[p.sceneIndex];
    const int f = position - s.first + 1;
    return sceneIndexAt(position) == p.sceneIndex && f >= p.first && f <= p.last;
}

// The frame is clamped into the scene: frame 9 of a five-frame scene starting at 4 gives position
// 8. The scene needs at least one frame for the clamp to be valid. An unknown label gives -1.
int Timeline::positionOf(const QString& scene, int frame) const {
    for (const auto& s : scenes_)
        if (s.label == scene) return s.first + std::clamp(frame, 1, s.frames) - 1;
    return -1;
}

QString Timeline::currentScene() const {
    const int i = sceneIndexAt(current_);
    return i < 0 ? QString() : scenes_[i].label;
}

int Timeline::currentFrameInScene() const {
    const int i = sceneIndexAt(current_);
    return i < 0 ? 0 : current_ - scenes_[i].first + 1;
}

ObjectPtr Timeline::placed(const QString& name) const {
    for (const auto& p : placements_)
        if (p.live && p.decl.name == name) return p.live;
    return nullptr;
}

bool Timeline::isCodeHeld(const DisplayObject* o) const {
    if (!o || o->parent() != this) return false;
    for (const auto& p : placements_)
        if (p.live.get() == o) return false;
    return true;
}

void Timeline::childAdded(const ObjectPtr& child) {
    // The timeline's own additions come while live is already set; without this check each new
    // object would at once pass to code.
    if (entering_) return;
    // Code added a placed object again: from now on code holds it.
    for (auto& p : placements_)
        if (p.live == child) p.live.reset();
}

void Timeline::enterFrame(int position) {
    const int newScene = sceneIndexAt(position);
    if (newScene < 0) return;
    const int old = current_;
    // Set before anything else changes, so that the bind callbacks and the script already read the
    // new position.
    current_ = position;

    // Scopes of a root on a host's stage belong to that host.
    const Stage* st = stage();
    const Scope base = st && st->host() ? st->host()->scope() : Scope();
    // Renewed on each entry, even into the same frame, while the scene's scope survives moves
    // within its scene.
    frameScope_.close();
    frameScope_ = base.child();
    if (newScene != sceneNow_) {
        sceneScope_.close();
        sceneScope_ = base.child();
        sceneNow_ = newScene;
    }

    // Take away what does not stand on the new frame.
    for (auto& p : placements_) {
        if (!p.live || stands(p, position)) continue;
        // The local pointer keeps the object alive through its removal and the emptying of its
        // field. If code has moved it to another parent, it stays there.
        ObjectPtr gone = std::move(p.live);
        p.live.reset();
        if (gone->parent() == this) removeChild(gone);
        if (p.decl.bind) p.decl.bind(nullptr);
    }
    // Create what is missing, beneath the code-made objects. Placed objects
    // stack in the order they were declared, like the layers of a frame.
    entering_ = true;
    for (size_t i = 0; i < placements_.size(); ++i) {
        Placement& p = placements_[i];
        if (!stands(p, position) || p.live) continue;
        ObjectPtr o = p.decl.make ? p.decl.make() : std::make_shared<Container>();
        if (!o) continue;
        o->setName(p.decl.name);
        // Goes just above the highest present object declared earlier, or to the bottom if there
        // is none. With earlier ones at 0 and 1 it is inserted at 2, and a code-made object at 2
        // moves up to 3.
        int at = 0;
        for (size_t j = 0; j < i; ++j)
            if (placements_[j].live && placements_[j].live->parent() == this)
                at = std::max(at, indexOf(placements_[j].live.get()) + 1);
        p.live = o;
        addChildAt(o, at);
        if (p.decl.bind) p.decl.bind(o);
    }
    // Cleared before the script runs, so that objects the script adds again are recognised as held
    // by code.
    entering_ = false;
    if (Stage* on = stage()) on->markDirty();
    (void)old;

    auto it = scripts_.find(position);
    if (it != scripts_.end() && it->second) {
        ++scriptsRun_;
        // A copy, because the script may replace its own entry through setScript(). It may also
        // jump, which nests another enterFrame(), so running it has to stay the last step.
        auto fn = it->second;
        fn();
    }
}

void Timeline::begin() {
    setPlaying(false);
    enterFrame(1);
}

void Timeline::gotoScene(const QString& label) {
    const int pos = positionOf(label, 1);
    if (pos < 0) return;
    setPlaying(false);
    enterFrame(pos);
}

void Timeline::gotoFrame(int frameInScene) {
    const int i = sceneIndexAt(current_);
    if (i < 0) return;
    setPlaying(false);
    enterFrame(scenes_[i].first + std::clamp(frameInScene, 1, scenes_[i].frames) - 1);
}

void Timeline::nextFrame() {
    setPlaying(false);
    if (current_ < total_) enterFrame(current_ + 1);
}

void Timeline::play() { setPlaying(true); }
void Timeline::stop() { setPlaying(false); }

void Timeline::gotoAndStop(int position) {
    // Stopped before entering, so that a play() in the frame's script still takes effect.
    setPlaying(false);
    enterFrame(std::clamp(position, 1, total_));
}

void Timeline::gotoAndPlay(int position) {
    enterFrame(std::clamp(position, 1, total_));
    setPlaying(true);
}

void Timeline::advance() {
    if (!playing_) return;
    // The playhead stops at the end of the timeline rather than wrapping.
    if (current_ >= total_) {
        setPlaying(false);
        return;
    }
    enterFrame(current_ + 1);
}

}  // namespace plat
