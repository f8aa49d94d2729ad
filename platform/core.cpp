/*
 * Runs timed, posted and per-frame work in a fixed order on a clock that runUntil moves forward,
 * and ties that work to scopes. A task, post or frame step carries a scope that is tested just
 * before it runs, so closing a scope silences its work without searching the queues. IntervalTimer
 * is built from one-shot tasks that renew themselves. Posting goes through a lock and may come
 * from other threads; tasks and frame steps have no lock and belong to the scheduler's thread.
 */
#include "core.h"

#include "host.h"

#include <algorithm>
#include <cstdio>

namespace plat {

// ---- Scope ------------------------------------------------------------------

Scope Scope::open() { return Scope(std::make_shared<State>()); }

// The child holds its parent strongly, while the parent doesn't know the child until onClose links
// them. The host is copied now; without a state here, the child has neither parent nor host.
Scope Scope::child() const {
    auto s = std::make_shared<State>();
    s->parent = s_;
    s->host = s_ ? s_->host : nullptr;
    return Scope(s);
}

void Scope::close() {
    if (!s_ || !s_->open) return;
    // Marked closed before the cleanups run, so that they already see this scope and those inside
    // it as closed.
    s_->open = false;
    cleanUp(*s_);
}

void Scope::cleanUp(State& s) {
    if (s.cleaned) return;
    // A child closed on its own and later reached again through its parent must not clean up
    // twice.
    s.cleaned = true;
    // Scopes opened inside first: a visit's pages go before the visit.
    auto kids = std::move(s.kids);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto k = it->lock()) cleanUp(*k);
    // Moved out and run backwards, so what was set up last goes first. A cleanup registered
    // meanwhile doesn't join this list: onClose finds the scope closed and runs it at once.
    auto fns = std::move(s.cleanups);
    for (auto it = fns.rbegin(); it != fns.rend(); ++it)
        if (*it) (*it)();
}

void Scope::onClose(std::function<void()> fn) const {
    if (!s_ || !fn) return;
    if (!isOpen()) {
        fn();
        return;
    }
    s_->cleanups.push_back(std::move(fn));
    // The scopes it was opened in learn of it, so that closing them runs it.
    for (std::shared_ptr<State> st = s_; st->parent && !st->linked; st = st->parent) {
        // For a row inside a page inside a visit, the first cleanup on the row links the row to
        // the page and the page to the visit. The climb stops at a scope already linked, since
        // those above it were linked at the same time.
        st->linked = true;
        st->parent->kids.push_back(st);
    }
}

// Closing a scope doesn't touch the flags of those inside it, so the whole chain up to the root
// has to be asked.
bool Scope::isOpen() const {
    for (const State* s = s_.get(); s; s = s->parent.get())
        if (!s->open) return false;
    return true;
}

// ---- Scheduler --------------------------------------------------------------

Scheduler::Scheduler(int frameRate) : frameInterval_(1000 / std::clamp(frameRate, 1, 1000)) {}

Scheduler::~Scheduler() = default;

TaskId Scheduler::after(Ms delay, const Scope& scope, std::function<void()> fn) {
    if (delay < 0) delay = 0;
    const std::uint64_t seq = seq_++;
    // Ordered by due time, then by number, so tasks due together run in the order they were added.
    // At time 100, a delay of 50 with number 7 gives the key (150, 7). taskIndex_ leads from the
    // number back to this key for cancel.
    const auto key = std::make_pair(now_ + delay, seq);
    tasks_.emplace(key, Task{now_ + delay, seq, scope, std::move(fn)});
    taskIndex_.emplace(seq, key);
    wake();  // a resting driver learns of the new time
    return seq;
}

// Unknown ids are ignored. A task leaves the index before it runs, so one that cancels itself does
// nothing here.
void Scheduler::cancel(TaskId id) {
    auto it = taskIndex_.find(id);
    if (it == taskIndex_.end()) return;
    tasks_.erase(it->second);
    taskIndex_.erase(it);
}

bool Scheduler::pending(TaskId id) const { return taskIndex_.count(id) != 0; }

void Scheduler::post(const Scope& scope, std::function<void()> fn) {
    bool queueWake = false;
    {
        std::lock_guard lock(postLock_);
        posted_.emplace_back(scope, std::move(fn));
        if (!wakeQueued_) queueWake = wakeQueued_ = true;
    }
    // One queued wake-up covers every post until it runs.
    if (queueWake)
        QMetaObject::invokeMethod(
            &waker_,
            [this] {
                {
                    std::lock_guard lock(postLock_);
                    // Lowered before wake(), so a post that arrives from now on queues its own
                    // wake-up. Lowered afterwards, such a post could be left waiting with nothing
                    // queued for it.
                    wakeQueued_ = false;
                }
                wake();
            },
            Qt::QueuedConnection);
}

bool Scheduler::hasPosted() const {
    std::lock_guard lock(postLock_);
    return !posted_.empty();
}

TaskId Scheduler::everyFrame(const Scope& scope, std::function<void()> fn) {
    const TaskId id = seq_++;
    // Held by shared_ptr so that the copy frameBeat walks through sees the `removed` mark set on
    // this entry.
    frameSteps_.push_back(std::make_shared<FrameStep>(FrameStep{id, scope, std::move(fn)}));
    wake();
    return id;
}

// Marks the step instead of erasing it, so a step removed by an earlier one is skipped within the
// same beat. frameBeat erases it afterwards.
void Scheduler::removeFrameStep(TaskId id) {
    for (auto& f : frameSteps_)
        if (f->id == id) f->removed = true;
}

void Scheduler::runTask(Task t) {
    if (t.scope.isOpen() && t.fn) t.fn();
}

void Scheduler::deliverPosted() {
    // Completions posted while delivering are delivered in the same call.
    for (;;) {
        std::vector<std::pair<Scope, std::function<void()>>> batch;
        {
            std::lock_guard lock(postLock_);
            if (posted_.empty()) break;
            // The batch is taken out and run without the lock, because the functions may post
            // again. The loop ends when the queue is empty, so work that repeats without end must
            // use a delay or a frame step rather than post itself again.
            batch.swap(posted_);
        }
        for (auto& [scope, fn] : batch)
            if (scope.isOpen() && fn) fn();
    }
    // Tasks due now (delay 0).
    while (!tasks_.empty() && tasks_.begin()->first.first <= now_) {
        // The task is taken out of both tables before it runs, so it may freely add or cancel
        // tasks.
        auto node = tasks_.extract(tasks_.begin());
        taskIndex_.erase(node.mapped().seq);
        runTask(std::move(node.mapped()));
    }
}

void Scheduler::frameBeat() {
    // frames_ is the place on the beat grid and can be moved ahead by resumeBeat and
    // skipMissedBeats; beats_ counts the beats really run.
    ++frames_;
    ++beats_;
    if (frameHandler_) frameHandler_();
    // Steps added during this beat wait for the next one.
    const auto steps = frameSteps_;
    for (const auto& f : steps) {
        if (f->removed) continue;
        if (!f->scope.isOpen()) {
            f->removed = true;
            continue;
        }
        f->fn();
    }
    std::erase_if(frameSteps_, [](const auto& f) { return f->removed; });
}

// Tasks of closed scopes stay in the table until they fall due, so they are filtered out here.
// Posted functions aren't counted.
int Scheduler::pendingCount() const {
    int n = 0;
    for (const auto& [key, t] : tasks_)
        if (t.scope.isOpen()) ++n;
    for (const auto& f : frameSteps_)
        if (!f->removed && f->scope.isOpen()) ++n;
    return n;
}

Ms Scheduler::nextDue() const {
    Ms beat = nextBeat();
    if (!tasks_.empty()) return std::min(beat, tasks_.begin()->first.first);
    return beat;
}

Ms Scheduler::nextTaskDue() const { return tasks_.empty() ? -1 : tasks_.begin()->first.first; }

bool Scheduler::beatWanted() const {
    for (const auto& f : frameSteps_)
        if (!f->removed && f->scope.isOpen()) return true;
    return beatWanted_ && beatWanted_();
}

// After a rest, moves the grid up to `t` so that the beats missed meanwhile aren't replayed: with
// 40 ms a beat and t = 1010, frames_ becomes 25. Nothing changes if the next beat is still ahead.
void Scheduler::resumeBeat(Ms t) {
    if (t >= nextBeat()) frames_ = static_cast<std::uint64_t>(t / frameInterval_);
}

void Scheduler::runUntil(Ms t) {
    deliverPosted();
    for (;;) {
        const Ms beat = nextBeat();
        const bool haveTask = !tasks_.empty() && tasks_.begin()->first.first <= t;
        const Ms taskDue = haveTask ? tasks_.begin()->first.first : 0;
        // On a tie the task goes before the beat. With a beat due at 40, tasks at 30 and 40 and t
        // = 50, the order is task, task, beat, and the clock ends at 50.
        if (haveTask && taskDue <= beat) {
            // The clock stands at the due time while the task runs, so a delay it asks for counts
            // from there and not from `t`. It doesn't run backwards for an overdue task.
            now_ = std::max(now_, taskDue);
            auto node = tasks_.extract(tasks_.begin());
            taskIndex_.erase(node.mapped().seq);
            runTask(std::move(node.mapped()));
            deliverPosted();
            continue;
        }
        if (beat <= t) {
            now_ = std::max(now_, beat);
            frameBeat();
            deliverPosted();
            continue;
        }
        break;
    }
    now_ = std::max(now_, t);
}

void Scheduler::skipMissedBeats(Ms t) {
    const Ms beat = nextBeat();
    // A lag of up to four intervals is caught up beat by beat; a longer one is dropped. At 40 ms
    // with a beat due at 200, t = 360 still runs the late beats, while t = 361 sets frames_ to 9.
    // Late tasks aren't dropped.
    if (t - beat > 4 * frameInterval_) frames_ = static_cast<std::uint64_t>(t / frameInterval_);
}

void Scheduler::advance(Ms ms) { runUntil(now_ + ms); }

void Scheduler::nextFrame() { runUntil(nextBeat()); }

// ---- IntervalTimer ----------------------------------------------------------

IntervalTimer::IntervalTimer(Ms period, Scope scope)
    : scheduler_(scope.host() ? &scope.host()->scheduler() : nullptr), period_(period > 0 ? period : 1),
      scope_(std::move(scope)), alive_(std::make_shared<bool>(true)) {
    Q_ASSERT_X(scheduler_, "IntervalTimer", "a timer's scope must belong to a host");
}

IntervalTimer::IntervalTimer(Scheduler& scheduler, Ms period, Scope scope)
    : scheduler_(&scheduler), period_(period > 0 ? period : 1), scope_(std::move(scope)),
      alive_(std::make_shared<bool>(true)) {}

IntervalTimer::~IntervalTimer() {
    *alive_ = false;
    stop();
}

void IntervalTimer::arm() {
    std::weak_ptr<bool> alive = alive_;
    if (!scheduler_) return;
    // A one-shot task that renews itself. The weak flag is tested before anything of the timer is
    // touched, as `this` may be gone by then. Since runUntil sets the clock to the due time, a 500
    // ms timer ticks at 500, 1000 and 1500 even when the clock is moved in one large jump.
    task_ = scheduler_->after(period_, scope_, [this, alive] {
        auto a = alive.lock();
        if (!a || !*a || !running_) return;
        ++count_;
        arm();  // re-arm first, so that a tick that stops the timer wins
        if (tick_) {
            // The copy keeps the function alive if the tick replaces it or destroys the timer;
            // nothing of the timer is used after the call.
            auto keep = tick_;
            keep();
        }
    });
}

// Starting a running timer changes nothing, so there is no second chain of tasks. The first tick
// comes after a full period.
void IntervalTimer::start() {
    if (running_) return;
    running_ = true;
    arm();
}

// Keeps the tick count; reset clears it as well.
void IntervalTimer::stop() {
    running_ = false;
    if (task_ && scheduler_) scheduler_->cancel(task_);
    task_ = 0;
}

void IntervalTimer::reset() {
    stop();
    count_ = 0;
}

// ---- trace ------------------------------------------------------------------

namespace {
// Much of what is traced comes from files (paths, words from lists): a line
// break or other control character in it is written escaped, so that one
// trace line is always one line and a file cannot forge others.
QString escapeControls(const QString& line) {
    auto isControl = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029;
    };
    if (std::none_of(line.begin(), line.end(), isControl)) return line;
    QString out;
    out.reserve(line.size() + 16);
    for (QChar c : line) {
        if (!isControl(c))
            out += c;
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    return out;
}
}  // namespace

void Trace::write(const QString& raw) {
    const QString line = escapeControls(raw);
    lines_.append(line);
    if (lines_.size() > 20000) lines_.remove(0, 10000);
    if (echo_) {
        const QByteArray b = line.toUtf8();
        std::fprintf(stderr, "%s\n", b.constData());
    }
}

// Searches the lines still kept, in escaped form, so a needle with a real line break finds
// nothing.
bool Trace::contains(const QString& needle) const {
    for (const auto& l : lines_)
        if (l.contains(needle)) return true;
    return false;
}

Random::Random() : engine_(std::random_device{}()) {}

// Evenly spread from 0 up to, but by definition not including, 1.
double Random::next() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

}  // namespace plat
