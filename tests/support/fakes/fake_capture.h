// A camera and a microphone without devices: they record what a call asks
// of them, and the test hands the camera its frames.
#pragma once

#include "core.h"
#include "device/camera.h"
#include "device/microphone.h"

#include <QList>

#include <map>

namespace testing {

// Frames reach listeners through the scheduler and not from inside pushFrame, so a test has to let
// the scheduler deliver before it looks for them. The camera begins stopped, at 640 by 480 and 15
// frames a second, whatever modes it was given.
class FakeCamera : public plat::Camera {
public:
    explicit FakeCamera(plat::Scheduler& s, QList<QSize> modes = {QSize(640, 480), QSize(320, 240)})
        : sched_(s), modes_(std::move(modes)) {}

    QString id() const override { return QStringLiteral("fake-camera"); }
    QString name() const override { return QStringLiteral("Test camera"); }

    void setMode(QSize size, double fps) override {
        // The nearest size the camera has; the rate as asked.
        QSize best = modes_.isEmpty() ? size : modes_.front();
        // Distance is the difference in width plus the difference in height. Asked for 400 by 300,
        // 640 by 480 is 240 + 180 = 420 away and 320 by 240 is 80 + 60 = 140, so the smaller mode
        // wins. On a tie the earlier mode stays. With no modes at all, the size asked for is taken
        // as it is.
        for (const QSize& m : modes_) {
            const auto d = [&](QSize a) { return std::abs(a.width() - size.width()) + std::abs(a.height() - size.height()); };
            if (d(m) < d(best)) best = m;
        }
        size_ = best;
        fps_ = fps;
    }
    QSize size() const override { return size_; }
    double fps() const override { return fps_; }
    void setQuality(int quality, int bytesPerSecond = 0) override {
        quality_ = quality;
        bandwidth = bytesPerSecond;
    }
    int quality() const override { return quality_; }

    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }

    plat::FrameListenerId onFrame(const plat::Scope& scope, std::function<void(const QImage&)> fn) override {
        // Ids only count up, so a frame still queued for a removed listener can't reach one added
        // later.
        const plat::FrameListenerId id = next_++;
        listeners_[id] = {scope, std::move(fn)};
        return id;
    }
    void removeFrameListener(plat::FrameListenerId id) override { listeners_.erase(id); }

    // A frame from the sensor; a stopped camera drops it.
    void pushFrame(const QImage& frame) {
        // Tested here and not at delivery, so a frame pushed before stop() still arrives after it.
        if (!active_) return;
        for (const auto& [id, l] : listeners_)
            sched_.post(l.first, [this, id = id, frame] {
                // The listener may have been removed between the post and the delivery, so its id
                // is looked up again and the frame dropped if it has gone.
                auto it = listeners_.find(id);
                if (it != listeners_.end()) it->second.second(frame);
            });
    }

    // Stays -1 until setQuality is called, which sets it apart from that method's default of 0.
    int bandwidth = -1;

private:
    plat::Scheduler& sched_;
    QList<QSize> modes_;
    QSize size_{640, 480};
    double fps_ = 15;
    int quality_ = 0;
    bool active_ = false;
    plat::FrameListenerId next_ = 1;
    std::map<plat::FrameListenerId, std::pair<plat::Scope, std::function<void(const QImage&)>>> listeners_;
};

// The camera is made once and handed out on each request, so a test sees on its own pointer what
// the app has set.
class FakeCameras : public plat::Cameras {
public:
    explicit FakeCameras(plat::Scheduler& s) : camera(std::make_shared<FakeCamera>(s)) {}
    std::shared_ptr<plat::Camera> defaultCamera() override { return camera; }
    std::shared_ptr<FakeCamera> camera;  // set to null: a device without one
};

class FakeMicrophone : public plat::Microphone {
public:
    QString id() const override { return QStringLiteral("fake-microphone"); }
    QString name() const override { return QStringLiteral("Test microphone"); }
    void setCodec(Codec c) override { codec_ = c; }
    Codec codec() const override { return codec_; }
    void setEchoSuppression(bool on) override { echo_ = on; }
    bool echoSuppression() const override { return echo_; }
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }
    // A stopped microphone is silent: a levelValue of 0.8 reads as 0.8 only between start and
    // stop.
    double level() const override { return active_ ? levelValue : 0.0; }

    double levelValue = 0.0;

private:
    Codec codec_ = Codec::Music;
    bool echo_ = false;
    bool active_ = false;
};

class FakeMicrophones : public plat::Microphones {
public:
    FakeMicrophones() : microphone(std::make_shared<FakeMicrophone>()) {}
    std::shared_ptr<plat::Microphone> defaultMicrophone() override { return microphone; }
    std::shared_ptr<FakeMicrophone> microphone;  // set to null: a device without one
};

}  // namespace testing
