// A sound output without a device: the test plays the device's part and
// pulls each sample request by hand.
#pragma once

#include "core.h"
#include "device/sound_output.h"

#include <vector>

namespace testing {

class FakeSoundChannel : public plat::SoundChannel {
public:
    FakeSoundChannel(plat::SoundFormat f, plat::Scope s, plat::SoundOutput::Generator g)
        : format(f), scope(std::move(s)), generator(std::move(g)) {}

    void stop() override {
        playing_ = false;
        generator = nullptr;
    }
    bool playing() const override { return playing_ && scope.isOpen(); }
    std::int64_t framesPlayed() const override { return frames_; }

    // One sample request as the device makes it. Returns the samples written
    // (empty once the sound has stopped or ended).
    std::vector<float> pull() {
        if (!playing() || !generator) return {};
        std::vector<float> out(std::size_t(format.framesPerRequest) * format.channels, 0.0f);
        const plat::SampleRequest r{frames_, format.framesPerRequest, format.channels, out.data()};
        const int got = std::clamp(generator(r), 0, format.framesPerRequest);
        out.resize(std::size_t(got) * format.channels);
        frames_ += got;
        if (got < format.framesPerRequest) playing_ = false;
        return out;
    }

    const plat::SoundFormat format;
    const plat::Scope scope;
    plat::SoundOutput::Generator generator;

private:
    bool playing_ = true;
    std::int64_t frames_ = 0;
};

class FakeSoundOutput : public plat::SoundOutput {
public:
    bool hasDevice = true;

    std::shared_ptr<plat::SoundChannel> play(const plat::SoundFormat& format, const plat::Scope& scope, Generator generator,
                                             QString* error = nullptr) override {
        if (!hasDevice) {
            if (error) *error = QStringLiteral("no sound output device");
            return nullptr;
        }
        auto c = std::make_shared<FakeSoundChannel>(format, scope, std::move(generator));
        channels_.push_back(c);
        return c;
    }

    // Every sound started, oldest first.
    const std::vector<std::shared_ptr<FakeSoundChannel>>& channels() const { return channels_; }
    int playingCount() const {
        int n = 0;
        for (const auto& c : channels_) n += c->playing() ? 1 : 0;
        return n;
    }

private:
    std::vector<std::shared_ptr<FakeSoundChannel>> channels_;
};

}  // namespace testing
