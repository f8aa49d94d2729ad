#include "host.h"

#include "services.h"
#include "window.h"

namespace plat {

Host::Host(HostSettings s) : settings_(std::move(s)) {
    auto state = std::make_shared<Scope::State>();
    state->host = this;
    scope_ = Scope(std::move(state));
    if (settings_.manualClock) assets_.setMode(Assets::Mode::Manual);
    if (!settings_.assetRoot.isEmpty()) assets_.setRoot(settings_.assetRoot);
    if (!settings_.defaultFonts.isEmpty()) setDefaultFontFamilies(settings_.defaultFonts);
    stage_ = std::make_unique<Stage>();
    stage_->setScaleMode(settings_.scaleMode);
    stage_->setAlign(settings_.align);
    services_.photos = std::make_shared<PhotoLibrary>();
}

Host::~Host() {
    scope_.close();
    driver_.reset();
    window_.reset();
    stage_->top()->removeChildren();
}

Scheduler& Host::scheduler() { return plat::scheduler(); }
Trace& Host::trace() { return defaultTrace(); }
Random& Host::random() { return defaultRandom(); }

StageWindow& Host::showWindow(QSize size) {
    window_ = std::make_unique<StageWindow>(*stage_);
    window_->resize(size);
    stage_->setOutputSize(size);
    scheduler().setFrameHandler([this] {
        advancePlayingClips();
        if (window_) window_->frame();
    });
    window_->show();
    driver_ = std::make_unique<RealTimeDriver>();
    driver_->start();
    return *window_;
}

}  // namespace plat
