// Tweens: an object's scales and opacity moved to target values over a
// duration, one step per frame beat, on the scheduler's clock (so tests step
// them with the manual clock). The end notice runs once, after the last step
// has set the targets exactly.
#pragma once

#include "display.h"

#include <functional>
#include <memory>
#include <optional>

namespace plat {

enum class Easing { Linear, EaseOut, EaseInOut };

// Eased progress for t in [0, 1].
double ease(Easing e, double t);

struct TweenTargets {
    std::optional<double> scaleX, scaleY, alpha;
};

class Tween {
public:
    // Starts at once from the object's current values. Nothing runs once
    // `scope` is closed or the tween is stopped; a tween keeps itself going
    // without anyone holding it.
    static std::shared_ptr<Tween> start(Scheduler& scheduler, const Scope& scope, const ObjectPtr& target,
                                        TweenTargets to, Ms duration, Easing easing = Easing::EaseOut,
                                        std::function<void()> onEnd = {});
    void stop();  // stays where it is; no end notice
    bool running() const { return running_; }

private:
    void step();
    Scheduler* scheduler_ = nullptr;
    Scope scope_;
    std::weak_ptr<DisplayObject> target_;
    TweenTargets from_, to_;
    Ms begin_ = 0, duration_ = 0;
    Easing easing_ = Easing::Linear;
    std::function<void()> onEnd_;
    TaskId frameStep_ = 0;
    bool running_ = false;
};

}  // namespace plat
