// The host: everything one app runs on, owned in one place.
//
// A host holds the scheduler with its clock (real or manual), the stage and
// its damage state, the asset tree and its loader, the library symbols, the
// debug trace, the random source and the device services. Two hosts in one
// process share nothing of these: two stages, two clocks, two traces. Tests
// run several apps side by side by making several hosts.
//
// Scopes reach their host: the host's scope() is the app-wide scope, and
// every scope opened inside it (child()) knows the host it belongs to
// (Scope::host()). Code that is given a scope therefore needs nothing else
// to start timers or loads on the right host: IntervalTimer(period, scope)
// runs on scope.host()->scheduler().
#pragma once

#include "core.h"
#include "device/services.h"
#include "display.h"
#include "loading.h"
#include "stage.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

namespace plat {

class StageWindow;
class StageSurface;
class RealTimeDriver;

// What differs from app to app.
struct HostSettings {
    QSize designSize{1024, 768};
    ScaleMode scaleMode = ScaleMode::ShowAll;
    StageAlign align = StageAlign::Center;
    int frameRate = 25;
    QStringList defaultFonts;  // families of the default font, in fallback order
    QString displayFont;       // family of the display font, when the app has one
    QString albumName;         // the photo library's folder under the user's Pictures
    QString assetRoot;         // the app's asset tree
    bool manualClock = false;  // tests: time and loads move only when told to
};

class Host {
public:
    explicit Host(HostSettings s = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostSettings& settings() const { return settings_; }

    Scheduler& scheduler() { return scheduler_; }
    Stage& stage() { return *stage_; }
    Trace& trace() { return trace_; }
    Random& random() { return random_; }
    Assets& assets() { return *assets_; }     // asset root, picture/text loading, the shared decoder
    Symbols& symbols() { return symbols_; }   // library symbols
    DeviceServices& services() { return services_; }
    Scope scope() const { return scope_; }    // the app-wide scope, closed when the host goes

    // Loads the fonts of the asset tree into the process's font database
    // (once per process is enough). Returns false when there were none.
    bool loadBundledFonts();

    // Running for real: a window of `size` showing the stage and feeding it
    // input, the frame beat advancing playing clips and repainting what
    // changed, and the clock following real time. Returns the window (owned
    // by the host).
    StageWindow& showWindow(QSize size);
    // The same in a window of another kind (one that holds widgets over the
    // stage: StageWidget), fed and painted by its StageSurface as the plain
    // one is. W has surface(), resize() and show().
    template <class W>
    W& showWindow(std::unique_ptr<W> window, QSize size) {
        W& w = *window;
        StageSurface& surface = w.surface();
        w.resize(size);
        run(std::move(window), surface, size, [&w] { w.show(); });
        return w;
    }
    // The shown window's input and painting, or null before showWindow.
    StageSurface* surface() const { return surface_; }

private:
    void run(std::unique_ptr<QObject> window, StageSurface& surface, QSize size, const std::function<void()>& show);

    HostSettings settings_;
    Scope scope_;
    Scheduler scheduler_;
    Trace trace_;
    Random random_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<Assets> assets_;
    Symbols symbols_;
    DeviceServices services_;
    std::unique_ptr<QObject> window_;
    StageSurface* surface_ = nullptr;
    std::unique_ptr<RealTimeDriver> driver_;
};

}  // namespace plat
