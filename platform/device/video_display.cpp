/*
 * Follows one picture source at a time and repaints with its newest frame. Attaching detaches from
 * the earlier source first; each frame then arrives at showFrame, which records the damage before
 * it swaps the image that paintContent draws.
 */
#include "video_display.h"

#include <QPainter>

namespace plat {

VideoDisplay::VideoDisplay(double width, double height) : w_(width), h_(height) {}

VideoDisplay::~VideoDisplay() {
    detach();
    // detach() ends by opening a fresh scope, which has to be closed here too.
    scope_.close();
}

void VideoDisplay::detach() {
    // At most one source is attached, so listener_ belongs to whichever pointer still locks; 0
    // means none.
    if (auto c = camera_.lock(); c && listener_) c->removeFrameListener(listener_);
    if (auto s = stream_.lock(); s && listener_) s->removeFrameListener(listener_);
    camera_.reset();
    stream_.reset();
    listener_ = 0;
    // Frames already posted for the old source go nowhere.
    scope_.close();
    scope_ = Scope::open();
}

void VideoDisplay::attachCamera(const std::shared_ptr<Camera>& camera) {
    detach();
    if (!camera) return;
    camera_ = camera;
    listener_ = camera->onFrame(scope_, [this](const QImage& f) { showFrame(f); });
}

void VideoDisplay::attachStream(const std::shared_ptr<IncomingStream>& stream) {
    detach();
    if (!stream) return;
    stream_ = stream;
    listener_ = stream->onFrame(scope_, [this](const QImage& f) { showFrame(f); });
}

void VideoDisplay::clear() {
    detach();
    willChange();
    frame_ = QImage();
}

void VideoDisplay::showFrame(const QImage& frame) {
    willChange();
    frame_ = frame;
    ++shown_;
}

void VideoDisplay::paintContent(QPainter& p) const {
    if (frame_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(localBounds(), frame_);
}

}  // namespace plat
