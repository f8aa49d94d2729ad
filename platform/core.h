// Core services of the platform layer: scopes, the scheduler with its clocks,
// interval timers, the debug trace and the random source.
//
// Everything runs on one thread. The scheduler delivers timer ticks, delayed
// calls, per-frame steps and load completions one after another. In the app
// its clock follows real time; in tests a manual clock is advanced by hand, so
// every test is exact. Only post() may be called from other threads.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace plat {

class Host;

using Ms = std::int64_t;

// A scope groups everything a screen, page or view starts. Once closed, none
// of the callbacks registered under it (or under a scope opened inside it)
// runs again. Scopes are cheap shared handles.
class Scope {
public:
    Scope() = default;  // a scope that is never closed, of no host
    static Scope open();                 // a new open top-level scope, of no host
    Scope child() const;                 // a new scope closed together with this one
    void close();
    bool isOpen() const;
    bool operator==(const Scope& o) const { return s_ == o.s_; }
    // The host this scope belongs to (inherited from the scope it was opened
    // in); nullptr for scopes opened outside any host.
    Host* host() const { return s_ ? s_->host : nullptr; }
    // What a visit takes away when it ends: runs once when this scope (or one
    // it was opened in) closes, the latest registered first; at once when the
    // scope is closed already. A scope that is never closed keeps nothing.
    void onClose(std::function<void()> fn) const;

private:
    friend class Host;
    struct State {
        bool open = true;
        bool cleaned = false;  // its onClose work has run
        bool linked = false;   // known to its parent (it has work to run)
        std::shared_ptr<State> parent;
        Host* host = nullptr;
        std::vector<std::function<void()>> cleanups;
        std::vector<std::weak_ptr<State>> kids;  // those with work to run
    };
    static void cleanUp(State& s);
    explicit Scope(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::shared_ptr<State> s_;
};

using TaskId = std::uint64_t;

// The scheduler: one queue of timed callbacks plus the frame beat.
class Scheduler {
public:
    // The learning app's frame rate, the default of every host.
    static constexpr int kFrameRate = 25;
    static constexpr Ms kFrameInterval = 1000 / kFrameRate;  // 40 ms

    explicit Scheduler(int frameRate = kFrameRate);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    Ms now() const { return now_; }
    Ms frameInterval() const { return frameInterval_; }
    std::uint64_t frameCount() const { return frames_; }
    // Frame beats delivered (a resting beat delivers none).
    std::uint64_t beatsDelivered() const { return beats_; }

    // One-shot call `delay` ms from now (0 runs it at the next delivery).
    TaskId after(Ms delay, const Scope& scope, std::function<void()> fn);
    void cancel(TaskId id);
    bool pending(TaskId id) const;

    // Completion of background work: runs at the next delivery, in order,
    // on the scheduler's thread, unless its scope was closed by then. Safe
    // to call from any thread: the queue is locked, and the real-time driver
    // is woken through a queued call on the scheduler's thread.
    void post(const Scope& scope, std::function<void()> fn);

    // Per-frame steps, called on every frame beat after the display has advanced.
    TaskId everyFrame(const Scope& scope, std::function<void()> fn);
    void removeFrameStep(TaskId id);

    // The frame beat itself (the stage advances its playing clips here and
    // repaints). Runs before the per-frame steps.
    void setFrameHandler(std::function<void()> fn) { frameHandler_ = std::move(fn); }

    // Driving the clock.
    // Manual: move time forward by `ms`, delivering everything that falls due
    // in time order (frame beats included).
    void advance(Ms ms);
    // Moves to the next frame beat and delivers it.
    void nextFrame();
    // Delivers posted completions (and anything due now) without moving time.
    void deliverPosted();
    // Real: deliver everything due up to `t`.
    void runUntil(Ms t);
    // Real: after a stall (a suspended machine), beats that were missed by
    // more than a few frames are dropped instead of replayed in a burst.
    void skipMissedBeats(Ms t);
    // Time of the next timed event (task or frame beat), for the real clock.
    Ms nextDue() const;
    // Time of the next delayed call or timer tick, or -1 when there is none.
    Ms nextTaskDue() const;
    // Real clock: whether the frame beat has anything to do, a per-frame step
    // or what `fn` reports (the host: playing clips, something to repaint).
    // When it has not, the real-time driver lets the beat rest until a task,
    // a post, input or wake() comes; a screen at rest then costs nothing.
    void setBeatWanted(std::function<bool()> fn) { beatWanted_ = std::move(fn); }
    bool beatWanted() const;
    // Real clock, back from a rest at `t`: the beat goes on from the next
    // beat after `t` rather than making up the beats it rested through.
    void resumeBeat(Ms t);
    // Delayed calls and per-frame steps that may still run (their scope open).
    int pendingCount() const;
    bool hasPosted() const;
    // Lets the real-time driver know something was posted (called on the
    // scheduler's thread).
    void setWakeUp(std::function<void()> fn) { wakeUp_ = std::move(fn); }
    void wake() { if (wakeUp_) wakeUp_(); }

private:
    struct Task {
        Ms due;
        std::uint64_t seq;
        Scope scope;
        std::function<void()> fn;
    };
    struct FrameStep {
        TaskId id;
        Scope scope;
        std::function<void()> fn;
        bool removed = false;
    };
    void runTask(Task t);
    void frameBeat();
    Ms nextBeat() const { return static_cast<Ms>(frames_ + 1) * frameInterval_; }

    Ms frameInterval_;
    Ms now_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t beats_ = 0;
    std::uint64_t seq_ = 1;
    std::map<std::pair<Ms, std::uint64_t>, Task> tasks_;
    std::map<TaskId, std::pair<Ms, std::uint64_t>> taskIndex_;
    mutable std::mutex postLock_;
    std::vector<std::pair<Scope, std::function<void()>>> posted_;  // guarded by postLock_
    bool wakeQueued_ = false;                                      // guarded by postLock_
    QObject waker_;  // lives on the scheduler's thread; queued wake-ups go through it
    std::vector<std::shared_ptr<FrameStep>> frameSteps_;
    std::function<void()> frameHandler_;
    std::function<void()> wakeUp_;
    std::function<bool()> beatWanted_;
};

// An interval timer: the first tick comes one period after start(), then one
// every period until stop(). Its ticks run under the scope it was made with,
// on the scheduler of that scope's host.
class IntervalTimer {
public:
    IntervalTimer(Ms period, Scope scope);
    IntervalTimer(Scheduler& scheduler, Ms period, Scope scope = Scope());
    ~IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;

    void onTick(std::function<void()> fn) { tick_ = std::move(fn); }
    void start();
    void stop();
    void reset();  // stop and count back to 0
    bool running() const { return running_; }
    int currentCount() const { return count_; }
    Ms period() const { return period_; }

private:
    void arm();
    Scheduler* scheduler_;
    Ms period_;
    Scope scope_;
    std::function<void()> tick_;
    TaskId task_ = 0;
    bool running_ = false;
    int count_ = 0;
    std::shared_ptr<bool> alive_;
};

// The debug trace: every line goes to stderr (unless echo is off) and is
// kept for tests.
class Trace {
public:
    void write(const QString& line);
    QStringList lines() const { return lines_; }
    void clear() { lines_.clear(); }
    bool contains(const QString& needle) const;
    void setEcho(bool on) { echo_ = on; }
    bool echo() const { return echo_; }

private:
    QStringList lines_;
    bool echo_ = true;
};

// A seedable source of uniform reals in [0, 1).
class Random {
public:
    Random();
    double next();
    void seed(std::uint64_t s) { engine_.seed(s); }

private:
    std::mt19937_64 engine_;
};

}  // namespace plat
