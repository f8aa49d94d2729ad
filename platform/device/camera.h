// Cameras: the device's default camera and what a call asks of it (a
// capture size, a frame rate, a picture quality). The media streams take
// the camera by its system id; its frames also feed the local video display.
#pragma once

#include "core.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

using FrameListenerId = std::uint64_t;

class Camera {
public:
    virtual ~Camera() = default;

    virtual QString id() const = 0;    // the system's device id
    virtual QString name() const = 0;  // for people

    // Asks for a capture size and frame rate. When the camera has no mode of
    // that size, the nearest size is taken and the frame rate kept.
    virtual void setMode(QSize size, double fps) = 0;
    virtual QSize size() const = 0;
    virtual double fps() const = 0;
    // 0 to 100; 0 bytes per second means no bandwidth limit.
    virtual void setQuality(int quality, int bytesPerSecond = 0) = 0;
    virtual int quality() const = 0;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;

    // Frames on the app's thread while the camera runs.
    virtual FrameListenerId onFrame(const Scope& scope, std::function<void(const QImage&)> fn) = 0;
    virtual void removeFrameListener(FrameListenerId id) = 0;
};

class Cameras {
public:
    virtual ~Cameras() = default;
    // Null when the device has none.
    virtual std::shared_ptr<Camera> defaultCamera() = 0;
};

}  // namespace plat

namespace plat {

class NoCameras final : public Cameras {
public:
    std::shared_ptr<Camera> defaultCamera() override { return nullptr; }
};

}  // namespace plat
