// A video display: a box of a fixed size showing the latest picture of a
// camera or an incoming stream, scaled into the box. Cleared, it shows
// nothing and follows nothing.
#pragma once

#include "camera.h"
#include "display.h"
#include "media_streams.h"

#include <memory>

namespace plat {

class VideoDisplay : public DisplayObject {
public:
    VideoDisplay(double width, double height);
    ~VideoDisplay() override;

    void attachCamera(const std::shared_ptr<Camera>& camera);
    void attachStream(const std::shared_ptr<IncomingStream>& stream);
    // Shows nothing and stops following its source.
    void clear();

    const QImage& frame() const { return frame_; }
    std::uint64_t framesShown() const { return shown_; }
    void showFrame(const QImage& frame);

    QRectF localBounds() const override { return QRectF(0, 0, w_, h_); }
    QRectF ownPaintBounds() const override { return localBounds(); }
    void paintContent(QPainter& p) const override;

private:
    void detach();

    double w_, h_;
    QImage frame_;
    std::uint64_t shown_ = 0;
    Scope scope_ = Scope::open();
    std::weak_ptr<Camera> camera_;
    std::weak_ptr<IncomingStream> stream_;
    FrameListenerId listener_ = 0;
};

}  // namespace plat
