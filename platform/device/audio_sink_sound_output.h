// Sound output on Qt Multimedia's audio sink, in pull mode: the sink reads
// from a SoundPullSource, which holds the sound's samples ahead of it. The
// source asks the sound's generator for whole requests on the app's thread
// only, keeping at least one request's worth ahead of what the sink has
// read, and converts them to what the device takes (sample format, channel
// count, rate) when the device can't take the sound's own format.
#pragma once

#include "sound_output.h"

#include <QAudioFormat>
#include <QIODevice>
#include <QObject>

#include <mutex>
#include <vector>

namespace plat {

// Turns the sound's float frames into the device's format. Rates differ:
// linear interpolation, whose position runs on from one block to the next.
class SampleConverter {
public:
    SampleConverter(int rate, int channels, const QAudioFormat& out);
    // Appends `frames` interleaved float frames, converted, to `bytes`;
    // returns the frames of the device's format appended.
    std::int64_t convert(const float* in, int frames, QByteArray& bytes);
    bool passThrough() const { return passThrough_; }

private:
    void emitFrame(const float* frame, QByteArray& bytes);
    int rate_, channels_;
    QAudioFormat out_;
    bool passThrough_;
    double step_;       // source frames per device frame
    double pos_ = 0;    // next device frame's place, in source frames after `prev_`
    std::vector<float> prev_;  // the last source frame of the block before
    bool havePrev_ = false;
};

class SoundPullSource : public QIODevice {
public:
    // `device`: what the sink takes; invalid: the sound's own format.
    SoundPullSource(const SoundFormat& format, Scope scope, SoundOutput::Generator generator,
                    const QAudioFormat& device = {});

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // No further request; reads give what is held, then nothing.
    void end();
    bool ended() const;
    // Frames handed out by reads so far, in the device's format.
    std::int64_t framesRead() const;
    // Asks for answers until a whole one is held beyond what was read. On
    // the app's thread only; reads from another thread have it queued there.
    void fill();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool request();

    SoundFormat format_;
    Scope scope_;
    SoundOutput::Generator generator_;
    SampleConverter converter_;
    int bytesPerFrame_;
    std::int64_t aheadBytes_;   // a whole answer, in the device's bytes
    std::vector<float> answer_;
    std::int64_t produced_ = 0;  // frames asked of the generator
    mutable std::mutex lock_;    // guards the fields below
    QByteArray held_;
    qsizetype readPos_ = 0;
    std::int64_t bytesRead_ = 0;
    bool ended_ = false;
    bool fillQueued_ = false;
};

class AudioSinkSoundOutput : public SoundOutput {
public:
    std::shared_ptr<SoundChannel> play(const SoundFormat& format, const Scope& scope, Generator generator,
                                       QString* error = nullptr) override;
};

}  // namespace plat
