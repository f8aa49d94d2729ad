/*
 * Moves an object's scales and alpha towards their targets, with progress taken from the
 * scheduler's clock rather than from a count of steps. The registered frame step owns the tween,
 * while the tween holds its target only weakly; if the object goes away, the next step stops the
 * tween without the end notice.
 */
#include "tween.h"

#include <algorithm>

namespace plat {

double ease(Easing e, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (e) {
    case Easing::Linear: return t;
    // Fast at first: t = 0.5 already gives 0.75, where EaseInOut gives 0.5.
    case Easing::EaseOut: return 1 - (1 - t) * (1 - t);
    case Easing::EaseInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

std::shared_ptr<Tween> Tween::start(Scheduler& scheduler, const Scope& scope, const ObjectPtr& target, TweenTargets to,
                                    Ms duration, Easing easing, std::function<void()> onEnd) {
    auto t = std::shared_ptr<Tween>(new Tween);
    t->scheduler_ = &scheduler;
    t->scope_ = scope.child();
    t->target_ = target;
    t->from_ = {target->scaleX(), target->scaleY(), target->alpha()};
    t->to_ = to;
    t->begin_ = scheduler.now();
    // A negative duration becomes 0, which step() treats as finished, avoiding a division by zero.
    t->duration_ = std::max<Ms>(duration, 0);
    t->easing_ = easing;
    t->onEnd_ = std::move(onEnd);
    t->running_ = true;
    // The frame step holds the tween; it goes when the step is removed.
    t->frameStep_ = scheduler.everyFrame(t->scope_, [t] { t->step(); });
    return t;
}

void Tween::stop() {
    if (!running_) return;
    running_ = false;
    scope_.close();
    scheduler_->removeFrameStep(frameStep_);
}

void Tween::step() {
    if (!running_) return;
    auto o = target_.lock();
    if (!o) {
        stop();
        return;
    }
    const double t = duration_ == 0 ? 1.0 : double(scheduler_->now() - begin_) / double(duration_);
    const double k = ease(easing_, t);
    auto mix = [k](std::optional<double> from, std::optional<double> to) { return *from + (*to - *from) * k; };
    if (to_.scaleX) o->setScaleX(t >= 1 ? *to_.scaleX : mix(from_.scaleX, to_.scaleX));
    if (to_.scaleY) o->setScaleY(t >= 1 ? *to_.scaleY : mix(from_.scaleY, to_.scaleY));
    if (to_.alpha) o->setAlpha(t >= 1 ? *to_.alpha : mix(from_.alpha, to_.alpha));
    if (t >= 1) {
        // Taken out before stop(), so the notice runs from a local after the tween has ended and
        // may start another one.
        auto end = std::move(onEnd_);
        stop();
        if (end) end();
    }
}

}  // namespace plat
