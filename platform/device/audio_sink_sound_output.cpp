#include "audio_sink_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>

namespace plat {

SoundPullSource::SoundPullSource(const SoundFormat& format, Scope scope, SoundOutput::Generator generator)
    : format_(format), scope_(std::move(scope)), generator_(std::move(generator)) {
    // Unbuffered: the sink alone decides how far ahead samples are asked for.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SoundPullSource::bytesAvailable() const {
    return qint64((held_.size() - readPos_) * sizeof(float)) + QIODevice::bytesAvailable();
}

void SoundPullSource::end() {
    ended_ = true;
    generator_ = nullptr;
}

void SoundPullSource::request() {
    // A left screen's sound goes quiet: its generator is not asked again.
    if (ended_ || !generator_ || !scope_.isOpen()) {
        end();
        return;
    }
    const int frames = std::max(1, format_.framesPerRequest);
    held_.assign(std::size_t(frames) * format_.channels, 0.0f);
    readPos_ = 0;
    const SampleRequest r{produced_, frames, format_.channels, held_.data()};
    const int got = std::clamp(generator_(r), 0, frames);
    held_.resize(std::size_t(got) * format_.channels);
    produced_ += got;
    if (got < frames) end();
}

qint64 SoundPullSource::readData(char* data, qint64 maxSize) {
    // Whole samples only, so a frame never straddles two reads of the sink.
    const std::size_t want = std::size_t(maxSize) / sizeof(float);
    std::size_t done = 0;
    while (done < want) {
        if (readPos_ >= held_.size()) {
            if (ended_) break;
            request();
            if (held_.empty()) break;
        }
        const std::size_t n = std::min(want - done, held_.size() - readPos_);
        std::memcpy(data + done * sizeof(float), held_.data() + readPos_, n * sizeof(float));
        readPos_ += n;
        done += n;
    }
    framesRead_ += std::int64_t(done) / std::max(1, format_.channels);
    return qint64(done * sizeof(float));
}

namespace {

class SinkChannel : public QObject, public SoundChannel {
public:
    SinkChannel(const QAudioDevice& device, const QAudioFormat& fmt, const SoundFormat& format, const Scope& scope,
                SoundOutput::Generator generator)
        : source_(format, scope, std::move(generator)), sink_(device, fmt) {
        // Stops the sink once an ended sound has played out.
        QObject::connect(&sink_, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
            if (s == QAudio::IdleState && source_.ended()) stop();
        });
        sink_.start(&source_);
    }
    ~SinkChannel() override { sink_.stop(); }

    void stop() override {
        source_.end();
        sink_.stop();
    }
    bool playing() const override {
        return !source_.ended() && sink_.state() != QAudio::StoppedState;
    }
    std::int64_t framesPlayed() const override { return source_.framesRead(); }
    bool failed() const { return sink_.error() != QAudio::NoError && sink_.state() == QAudio::StoppedState; }

private:
    SoundPullSource source_;
    QAudioSink sink_;
};

}  // namespace

std::shared_ptr<SoundChannel> AudioSinkSoundOutput::play(const SoundFormat& format, const Scope& scope,
                                                         Generator generator, QString* error) {
    auto fail = [&](const QString& why) -> std::shared_ptr<SoundChannel> {
        if (error) *error = why;
        return nullptr;
    };
    if (format.channels < 1 || format.sampleRate < 1 || format.framesPerRequest < 1)
        return fail(QStringLiteral("unusable sound format"));
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return fail(QStringLiteral("no sound output device"));
    QAudioFormat fmt;
    fmt.setSampleRate(format.sampleRate);
    fmt.setChannelCount(format.channels);
    fmt.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(fmt)) return fail(QStringLiteral("the sound device cannot play this format"));
    auto channel = std::make_shared<SinkChannel>(device, fmt, format, scope, std::move(generator));
    if (channel->failed()) return fail(QStringLiteral("the sound device could not start"));
    return channel;
}

}  // namespace plat
