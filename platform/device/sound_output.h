// Sound output in pull mode: the output asks the app for samples as it needs
// them, one request of a fixed number of frames at a time. The requests run
// on the app's thread, under the scope the sound was started in.
//
// Samples are 32-bit floats in [-1, 1], interleaved (left, right for two
// channels).
#pragma once

#include "core.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

struct SoundFormat {
    int sampleRate = 44100;
    int channels = 2;
    int framesPerRequest = 8192;
};

// One sample request: fill `frames` frames starting with frame number
// `position` (the frames produced so far) into `data`.
struct SampleRequest {
    std::int64_t position = 0;
    int frames = 0;
    int channels = 0;
    float* data = nullptr;
};

// A playing sound.
class SoundChannel {
public:
    virtual ~SoundChannel() = default;
    // No request follows; what was asked for is not played out.
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    // Frames handed to the device so far.
    virtual std::int64_t framesPlayed() const = 0;
};

class SoundOutput {
public:
    // Returns the number of frames written; fewer than asked for ends the
    // sound once they have played.
    using Generator = std::function<int(const SampleRequest&)>;

    virtual ~SoundOutput() = default;

    // Null (and `error` says why) when there is no output device or the
    // format is not usable.
    virtual std::shared_ptr<SoundChannel> play(const SoundFormat& format, const Scope& scope, Generator generator,
                                               QString* error = nullptr) = 0;
};

}  // namespace plat
