/*
 * Wires one app's stage, asset loader, device services and frame clock together through one
 * scheduler, and takes them down in a fixed order. The scheduler's frame handler advances clips
 * and then paints the surface, if there is one. run() adopts a window, gives the first loads time
 * to land, then shows it and starts the driver.
 */
#include "host.h"

#include "services.h"
#include "window.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtMath>

#include <algorithm>

namespace plat {

Host::Host(HostSettings s) : settings_(std::move(s)), scheduler_(settings_.frameRate) {
    auto state = std::make_shared<Scope::State>();
    state->host = this;
    scope_ = Scope(std::move(state));
    stage_ = std::make_unique<Stage>(this, settings_.designSize);
    stage_->setScaleMode(settings_.scaleMode);
    stage_->setAlign(settings_.align);
    if (!settings_.defaultFonts.isEmpty()) stage_->setDefaultFontFamilies(settings_.defaultFonts);
    assets_ = std::make_unique<Assets>(scheduler_, trace_);
    // For a 1024 x 768 design on a 1920 x 1080 output the ratios are 1.875 and about 1.41; the
    // larger gives 1920 x 1440. An output smaller than the design keeps scale 1.
    assets_->setMaxShown([this] {
        const QSize design = stage_->designSize(), out = stage_->outputSize();
        if (design.isEmpty()) return out;
        const double scale = std::max({1.0, double(out.width()) / design.width(), double(out.height()) / design.height()});
        return QSize(qCeil(design.width() * scale), qCeil(design.height() * scale));
    });
    if (settings_.manualClock) assets_->setMode(Assets::Mode::Manual);
    if (!settings_.assetRoot.isEmpty()) assets_->setRoot(settings_.assetRoot);
    services_.photos = std::make_shared<PhotoLibrary>(scheduler_, trace_, settings_.albumName);
    installQtDeviceServices(services_, scheduler_);
    scheduler_.setFrameHandler([this] {
        stage_->advancePlayingClips();
        if (surface_) surface_->frame();
    });
    scheduler_.setBeatWanted([this] { return stage_->hasPlayingClips() || stage_->damage().dirty; });
}

Host::~Host() {
    // Nothing of the app runs from here on.
    scope_.close();
    // surface_ points into the window, so the driver goes and the pointer is cleared before the
    // window is destroyed.
    driver_.reset();
    surface_ = nullptr;
    window_.reset();
    scheduler_.setFrameHandler(nullptr);
    assets_->dropPending();
    stage_->top()->removeChildren();
}

bool Host::loadBundledFonts() { return !fonts::loadBundled(*assets_, trace()).isEmpty(); }

StageWindow& Host::showWindow(QSize size) { return showWindow(std::make_unique<StageWindow>(*stage_), size); }

void Host::run(std::unique_ptr<QObject> window, StageSurface& surface, QSize size, const std::function<void()>& show) {
    driver_.reset();
    surface_ = nullptr;
    window_ = std::move(window);
    surface_ = &surface;
    stage_->setOutputSize(size);
    // The first frame shows the first screen complete: the pictures that its
    // script asked for are decoded and in place before the window maps (a
    // picture that takes too long arrives later, as it would anyway).
    QElapsedTimer waited;
    waited.start();
    // A worker posts its result before lowering the count, so a count of zero, read first, cannot
    // hide a result not yet posted. Delivered completions may start further loads, and the loop
    // waits for those too within the same 1.5 seconds.
    while ((assets_->decoding() > 0 || scheduler_.hasPosted()) && waited.elapsed() < 1500) {
        if (scheduler_.hasPosted())
            scheduler_.deliverPosted();
        else
            QThread::usleep(300);
    }
    show();
    driver_ = std::make_unique<RealTimeDriver>(scheduler_);
    driver_->start();
}

}  // namespace plat
