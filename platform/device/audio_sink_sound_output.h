// Sound output on Qt Multimedia's audio sink, in pull mode: the sink reads
// from a SoundPullSource, which asks the sound's generator for one request
// of frames whenever what it holds has been read. The sink runs on the app's
// thread, so the generator does too.
#pragma once

#include "sound_output.h"

#include <QIODevice>
#include <QObject>

#include <vector>

namespace plat {

class SoundPullSource : public QIODevice {
public:
    SoundPullSource(const SoundFormat& format, Scope scope, SoundOutput::Generator generator);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // No further request; reads give what is held, then nothing.
    void end();
    bool ended() const { return ended_; }
    // Frames handed out by reads so far.
    std::int64_t framesRead() const { return framesRead_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void request();

    SoundFormat format_;
    Scope scope_;
    SoundOutput::Generator generator_;
    std::vector<float> held_;
    std::size_t readPos_ = 0;  // in samples
    std::int64_t produced_ = 0;  // frames
    std::int64_t framesRead_ = 0;
    bool ended_ = false;
};

class AudioSinkSoundOutput : public SoundOutput {
public:
    std::shared_ptr<SoundChannel> play(const SoundFormat& format, const Scope& scope, Generator generator,
                                       QString* error = nullptr) override;
};

}  // namespace plat
