// A headless stage for tests: the manual clock, loads delivered by hand,
// pointer and keys at design coordinates, the trace, and rendering.
#pragma once

#include "platform.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace testing {

// The generated asset tree of the build.
QString assetDir();

// The learning app's host settings on the manual clock.
plat::HostSettings testSettings(const QString& assetRoot = assetDir());

class Harness {
public:
    // A host of its own: its scheduler at time 0 on the manual clock, manual
    // loading from `assetRoot`, its stage, its trace (kept off stderr), and a
    // photo library in a folder of its own that goes with the harness.
    explicit Harness(const QString& assetRoot = assetDir());
    explicit Harness(const plat::HostSettings& settings);
    ~Harness();

    plat::Host& host() { return *host_; }
    plat::Stage& stage() { return host_->stage(); }
    plat::Scheduler& clock() { return host_->scheduler(); }

    // Pointer, in design units.
    void press(double x, double y);
    void move(double x, double y);
    void release(double x, double y);
    void tap(double x, double y);
    // Press at `from`, move in `steps` steps to `to`, release there.
    void drag(QPointF from, QPointF to, int steps = 8);
    void keyUp(int keyCode, bool shift = false);

    // Time. Loads that finish while time passes are delivered too when
    // `autoSettle` is on (the default): pictures arrive "at once".
    void advance(plat::Ms ms);
    void frames(int n = 1);
    int settle();  // delivers every pending load (also those that follow)
    void setAutoSettle(bool on) { autoSettle_ = on; }
    QStringList pendingLoads() const { return host_->assets().pending(); }
    bool deliver(const QString& path) { return host_->assets().deliver(path); }
    bool fail(const QString& path) { return host_->assets().fail(path); }

    // What a person sees.
    QImage render() const { return host_->stage().renderDesign(); }
    QRgb pixel(int x, int y) const;

    // The debug trace since the harness started.
    QStringList trace() const { return host_->trace().lines(); }
    bool traced(const QString& needle) const { return host_->trace().contains(needle); }

    // The topmost object under a stage point.
    plat::DisplayObject* hitAt(double x, double y) const;

private:
    QTemporaryDir pictures_;  // the photo library of this test
    std::unique_ptr<plat::Host> host_;
    bool autoSettle_ = true;
};

// Is `o` on the stage and drawn (itself and every ancestor visible)?
bool shows(const plat::DisplayObject* o);
bool shows(const plat::ObjectPtr& o);

}  // namespace testing
