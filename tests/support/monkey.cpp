/*
 * Drives the app through a Harness with random input from one seeded generator and reports the
 * first broken rule. run() notes the current scene and the root's children, lets step() send one
 * event or a short group, settles the harness, and hands the notes to check(), which returns an
 * empty string when its rules hold. down_ carries a held press from one step into the next, and
 * traceSeen_ how much of the trace has been read.
 */
#include "monkey.h"

namespace testing {

namespace {
// Walks depth first, parents before children; a hidden or mouse-disabled object cuts off its whole
// subtree. The raw pointers in out last only while the tree keeps the objects, so use them before
// sending the next event.
void collectTappable(const plat::DisplayObject& o, std::vector<const plat::DisplayObject*>& out) {
    if (!o.visible() || !o.mouseEnabled()) return;
    if (o.hasHandler(plat::PointerKind::Tap) || o.hasHandler(plat::PointerKind::Press) ||
        o.hasHandler(plat::PointerKind::Release))
        out.push_back(&o);
    if (o.isContainer())
        for (const auto& c : static_cast<const plat::Container&>(o).children()) collectTappable(*c, out);
}

bool showsSomething(const plat::DisplayObject& o) {
    if (!shows(&o)) return false;
    return !o.bounds(nullptr).isEmpty();
}
}  // namespace

// Keeps references: the harness and the root must outlive the monkey.
Monkey::Monkey(Harness& h, plat::Timeline& root, quint64 seed) : h_(h), root_(root), rng_(seed) {}

int Monkey::eventsFromEnv(int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MONKEY_EVENTS", &ok);
    return ok && n > 0 ? n : fallback;
}

quint64 Monkey::seedFromEnv(quint64 fallback) {
    bool ok = false;
    const quint64 s = qEnvironmentVariable("MONKEY_SEED").toULongLong(&ok);
    return ok ? s : fallback;
}

QPointF Monkey::randomPoint() {
    std::uniform_real_distribution<double> x(-20, 1044), y(-20, 788);
    // Braces evaluate left to right, so x takes the first draw and y the second; the same
    // generator state gives the same point.
    return {x(rng_), y(rng_)};
}

QPointF Monkey::pointOnSomethingTappable() {
    std::vector<const plat::DisplayObject*> list;
    collectTappable(*h_.stage().top(), list);
    if (list.empty()) return randomPoint();
    const auto* o = list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng_)];
    const QRectF b = o->bounds(nullptr);
    if (b.isEmpty()) return randomPoint();
    // Stays off the edges: an object at x 200 and 100 wide is hit between 215 and 285.
    std::uniform_real_distribution<double> fx(0.15, 0.85);
    return {b.x() + b.width() * fx(rng_), b.y() + b.height() * fx(rng_)};
}

QPointF Monkey::pointOnAnExit() {
    // Back and Home sit in the top-left corner of every screen.
    std::vector<const plat::DisplayObject*> list, exits;
    collectTappable(*h_.stage().top(), list);
    for (const auto* o : list)
        if (const QRectF b = o->bounds(nullptr); !b.isEmpty() && b.top() < 40 && b.left() < 300 && b.bottom() > 10 && b.width() < 300) exits.push_back(o);
    if (exits.empty()) return pointOnSomethingTappable();
    const QRectF b = exits[std::uniform_int_distribution<size_t>(0, exits.size() - 1)(rng_)]->bounds(nullptr);
    // A bottom of 80 gives y 50; a bottom of 20 gives 5, not -10.
    return {b.center().x(), std::max(5.0, b.bottom() - 30)};
}

// The choices draw from rng_, so adding, dropping or reordering a draw shifts what follows, and a
// known seed no longer leads to the same events.
void Monkey::step(int i) {
    (void)i;
    // Now and then a child heads for Back or Home, so that every screen
    // gets its share of the events.
    if (std::uniform_int_distribution<int>(0, 99)(rng_) < 2) {
        const QPointF p = pointOnAnExit();
        if (down_) h_.release(p.x(), p.y());
        h_.tap(p.x(), p.y());
        down_ = false;
        return;
    }
    // Out of 100: 40 taps, 10 drags, 8 holds, 8 moves, 6 releases, 10 keys and 18 waits.
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng_);
    auto target = [&] { return std::uniform_int_distribution<int>(0, 9)(rng_) < 7 ? pointOnSomethingTappable() : randomPoint(); };
    if (kind < 40) {  // tap
        const QPointF p = target();
        if (down_) h_.release(p.x(), p.y());
        h_.tap(p.x(), p.y());
        down_ = false;
    } else if (kind < 50) {  // drag
        const QPointF a = target(), b = randomPoint();
        if (down_) h_.release(a.x(), a.y());
        h_.press(a.x(), a.y());
        const int steps = std::uniform_int_distribution<int>(1, 6)(rng_);
        for (int s = 1; s <= steps; ++s) {
            // Ends on b when s equals steps: from (0,0) to (100,40) in 4 steps gives (25,10),
            // (50,20), (75,30), (100,40).
            const QPointF p = a + (b - a) * (double(s) / steps);
            h_.move(p.x(), p.y());
            if (std::uniform_int_distribution<int>(0, 3)(rng_) == 0) h_.advance(plat::Scheduler::kFrameInterval);
        }
        h_.release(b.x(), b.y());
        down_ = false;
    } else if (kind < 58) {  // press and keep holding
        const QPointF p = target();
        if (down_) h_.release(p.x(), p.y());
        h_.press(p.x(), p.y());
        // Stays held across steps, so later moves drag, until a tap, drag, new press or release
        // lets it go.
        down_ = true;
    } else if (kind < 66) {
        const QPointF p = randomPoint();
        h_.move(p.x(), p.y());
    } else if (kind < 72) {
        const QPointF p = target();
        h_.release(p.x(), p.y());
        down_ = false;
    } else if (kind < 82) {  // key release: mostly letters, some others
        const int code = std::uniform_int_distribution<int>(0, 3)(rng_) ? std::uniform_int_distribution<int>(65, 90)(rng_)
                                                                        : std::uniform_int_distribution<int>(0, 300)(rng_);
        h_.keyUp(code, std::uniform_int_distribution<int>(0, 1)(rng_));
    } else {  // time passes
        static const plat::Ms steps[] = {0, 10, 40, 40, 120, 400, 500, 1000, 1200, 2500, 3000, 7000};
        h_.advance(steps[std::uniform_int_distribution<size_t>(0, std::size(steps) - 1)(rng_)]);
    }
    // Pictures arrive at random moments, not always at once.
    if (std::uniform_int_distribution<int>(0, 2)(rng_) == 0) h_.settle();
}

QString Monkey::check(const std::vector<plat::ObjectPtr>& before, const QString& sceneBefore) {
    if (root_.parent() != h_.stage().top().get()) return QStringLiteral("the root left the stage");
    if (root_.numChildren() > 400) return QStringLiteral("the root holds %1 children").arg(root_.numChildren());
    const QStringList lines = h_.trace();
    // Reads only lines added since the last check: with 10 seen and 13 there, 10 to 12. A hit
    // returns before traceSeen_ moves on.
    for (int i = traceSeen_; i < lines.size(); ++i)
        for (const auto& m : markers_)
            if (lines[i].contains(m)) return QStringLiteral("trace: %1").arg(lines[i]);
    traceSeen_ = lines.size();
    // An object that left the root has another parent and passes; one that is still a direct child
    // must show nothing.
    if (root_.currentScene() != sceneBefore) {
        // Nothing of the screen that was left shows any more.
        for (const auto& o : before)
            if (o->parent() == &root_ && showsSomething(*o))
                return QStringLiteral("an object of %1 still shows on %2 (at %3,%4, %5 x %6)")
                    .arg(sceneBefore, root_.currentScene())
                    .arg(o->bounds(nullptr).x())
                    .arg(o->bounds(nullptr).y())
                    .arg(o->bounds(nullptr).width())
                    .arg(o->bounds(nullptr).height());
    }
    return {};
}

MonkeyReport Monkey::run(int events) {
    MonkeyReport r;
    for (int i = 0; i < events; ++i) {
        const QString scene = root_.currentScene();
        // A copy, since the step may change the root's children; it also lets check() look at
        // objects the step took off.
        std::vector<plat::ObjectPtr> before(root_.children().begin(), root_.children().end());
        step(i);
        h_.settle();
        ++r.events;
        r.scenesSeen[root_.currentScene()]++;
        const QString why = check(before, scene);
        if (!why.isEmpty()) {
            r.ok = false;
            r.failedAt = i;
            r.failure = why;
            return r;
        }
        if (i % 1000 == 999) (void)h_.render();  // paint now and then, too
    }
    return r;
}

}  // namespace testing
