/*
 * Plays generated float sound through Qt's audio sink in pull mode. play() picks a device format
 * and builds a channel, whose source asks the generator for blocks, converts them and holds the
 * bytes until the sink reads them. Generator calls are kept to the thread the source lives on: a
 * read from another thread takes what is held and queues a refill there. The held bytes, the read
 * position and the ended flag are shared between those threads under one mutex, which is released
 * while the generator runs.
 */
#include "audio_sink_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

// ---- Conversion ---------------------------------------------------------------------

SampleConverter::SampleConverter(int rate, int channels, const QAudioFormat& out)
    : rate_(rate), channels_(std::max(1, channels)), out_(out) {
    if (!out_.isValid()) {
        out_.setSampleRate(rate_);
        out_.setChannelCount(channels_);
        out_.setSampleFormat(QAudioFormat::Float);
    }
    // Any difference in rate, channel count or sample type sends every block through interpolation
    // and emitFrame().
    passThrough_ = out_.sampleRate() == rate_ && out_.channelCount() == channels_ &&
                   out_.sampleFormat() == QAudioFormat::Float;
    // A 22050 Hz sound on a 44100 Hz device gives 0.5, so each source frame yields two device
    // frames.
    step_ = double(rate_) / double(std::max(1, out_.sampleRate()));
    prev_.assign(std::size_t(channels_), 0.0f);
}

// Writes one frame in the device's layout. A mono device gets the average of the source channels.
// Otherwise channels map by index: device channels the source lacks are silent, and source
// channels beyond the device's count are dropped.
void SampleConverter::emitFrame(const float* f, QByteArray& bytes) {
    const int outCh = out_.channelCount();
    for (int c = 0; c < outCh; ++c) {
        float v;
        if (outCh == 1 && channels_ > 1) {
            v = 0;
            for (int k = 0; k < channels_; ++k) v += f[k];
            v /= float(channels_);
        } else if (channels_ == 1) {
            v = c < 2 ? f[0] : 0.0f;  // mono to the front pair
        } else {
            v = c < channels_ ? f[c] : 0.0f;
        }
        // Keeps the integer conversions below in range; a value of 1.2 would overflow Int16.
        v = std::clamp(v, -1.0f, 1.0f);
        switch (out_.sampleFormat()) {
        case QAudioFormat::UInt8: {
            // Unsigned samples are centred near 128: -1 becomes 0, 0 becomes 128 and 1 becomes
            // 255.
            const auto s = quint8(std::lround((v + 1.0f) * 127.5f));
            bytes.append(char(s));
            break;
        }
        case QAudioFormat::Int16: {
            const auto s = qint16(std::lround(v * 32767.0f));
            bytes.append(reinterpret_cast<const char*>(&s), sizeof s);
            break;
        }
        case QAudioFormat::Int32: {
            // Scaled in double because a float cannot hold 2147483647 and would round it up past
            // the largest qint32.
            const auto s = qint32(std::llround(double(v) * 2147483647.0));
            bytes.append(reinterpret_cast<const char*>(&s), sizeof s);
            break;
        }
        default:
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
    }
}

std::int64_t SampleConverter::convert(const float* in, int frames, QByteArray& bytes) {
    // An empty block must leave pos_ and prev_ alone, since the copy at the end reads frame
    // `frames - 1`.
    if (frames <= 0) return 0;
    if (passThrough_) {
        // Samples are copied as they are here, without the clamping emitFrame() does.
        bytes.append(reinterpret_cast<const char*>(in), qsizetype(frames) * channels_ * qsizetype(sizeof(float)));
        return frames;
    }
    // Source frame -1 is the previous block's last; device frames fall at
    // pos_ (counted from frame -1) and every step_ after.
    std::vector<float> mixed(static_cast<std::size_t>(channels_));
    std::int64_t made = 0;
    auto frameAt = [&](int i) { return i < 0 ? prev_.data() : in + std::size_t(i) * channels_; };
    if (!havePrev_) {
        pos_ = 1.0;  // the first device frame is source frame 0
        havePrev_ = true;
    }
    // Stops once a position needs a frame of the next block. With step_ 0.5 and two frames,
    // positions 1, 1.5 and 2 give three device frames and pos_ ends at 2.5.
    while (pos_ <= double(frames)) {
        const int i = int(std::floor(pos_)) - 1;  // the frame at or before pos_
        const double t = pos_ - std::floor(pos_);
        const float* a = frameAt(i);
        // There is no following frame only when pos_ equals `frames`; t is 0 then, so using `a`
        // twice changes nothing.
        const float* b = i + 1 < frames ? frameAt(i + 1) : a;
        for (int c = 0; c < channels_; ++c) mixed[std::size_t(c)] = float(a[c] + (b[c] - a[c]) * t);
        emitFrame(mixed.data(), bytes);
        ++made;
        pos_ += step_;
    }
    // Rebases the position on this block's last frame, saved below as prev_. In the example 2.5
    // becomes 0.5, so the next block starts halfway between prev_ and its own first frame, without
    // a seam.
    pos_ -= double(frames);
    std::copy(in + std::size_t(frames - 1) * channels_, in + std::size_t(frames) * channels_, prev_.begin());
    return made;
}

// ---- The source ---------------------------------------------------------------------

SoundPullSource::SoundPullSource(const SoundFormat& format, Scope scope, SoundOutput::Generator generator,
                                 const QAudioFormat& device)
    : format_(format), scope_(std::move(scope)), generator_(std::move(generator)),
      converter_(format.sampleRate, format.channels, device) {
    const QAudioFormat out = device.isValid() ? device : [&] {
        QAudioFormat f;
        f.setSampleRate(format.sampleRate);
        f.setChannelCount(format.channels);
        f.setSampleFormat(QAudioFormat::Float);
        return f;
    }();
    bytesPerFrame_ = std::max(1, out.bytesPerFrame());
    const double ratio = double(out.sampleRate()) / double(std::max(1, format.sampleRate));
    // Rounded up to whole device frames: 1000 frames at 44100 Hz make 1088.4 at 48000 Hz, so 1089
    // frames are counted.
    aheadBytes_ = std::int64_t(std::ceil(std::max(1, format.framesPerRequest) * ratio)) * bytesPerFrame_;
    // Unbuffered: what is held ahead is this source's own buffer.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SoundPullSource::bytesAvailable() const {
    std::lock_guard<std::mutex> g(lock_);
    return qint64(held_.size() - readPos_) + QIODevice::bytesAvailable();
}

// Samples already held stay readable. Dropping the generator also releases whatever it captured.
void SoundPullSource::end() {
    std::lock_guard<std::mutex> g(lock_);
    ended_ = true;
    generator_ = nullptr;
}

bool SoundPullSource::ended() const {
    std::lock_guard<std::mutex> g(lock_);
    return ended_;
}

std::int64_t SoundPullSource::framesRead() const {
    std::lock_guard<std::mutex> g(lock_);
    // Divides evenly, because reads hand out whole frames only.
    return bytesRead_ / bytesPerFrame_;
}

bool SoundPullSource::request() {
    // A left screen's sound goes quiet: its generator is not asked again.
    SoundOutput::Generator gen;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (ended_ || !generator_ || !scope_.isOpen()) {
            ended_ = true;
            generator_ = nullptr;
            return false;
        }
        // Called through a copy, outside the lock, so the sink can go on reading meanwhile and the
        // generator may itself call end() without deadlock.
        gen = generator_;
    }
    const int frames = std::max(1, format_.framesPerRequest);
    answer_.assign(std::size_t(frames) * format_.channels, 0.0f);
    const SampleRequest r{produced_, frames, format_.channels, answer_.data()};
    // Bounds the answer to the buffer it was given. Fewer frames than asked for, zero included,
    // mean the sound is over.
    const int got = std::clamp(gen(r), 0, frames);
    produced_ += got;
    QByteArray bytes;
    converter_.convert(answer_.data(), got, bytes);
    std::lock_guard<std::mutex> g(lock_);
    // Everything held has been read, so the buffer starts over instead of growing behind readPos_.
    if (readPos_ > 0 && readPos_ == held_.size()) {
        held_.clear();
        readPos_ = 0;
    }
    held_.append(bytes);
    if (got < frames) {
        ended_ = true;
        generator_ = nullptr;
    }
    return got == frames;
}

void SoundPullSource::fill() {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            // Cleared before the work, so a read that comes during it can queue another refill.
            fillQueued_ = false;
            if (ended_ || held_.size() - readPos_ >= aheadBytes_) return;
        }
        if (!request()) return;
    }
}

qint64 SoundPullSource::readData(char* data, qint64 maxSize) {
    const bool onAppThread = QThread::currentThread() == thread();
    {
        // A left screen's sound goes quiet at once, what is held with it.
        std::lock_guard<std::mutex> g(lock_);
        if (!ended_ && !scope_.isOpen()) {
            ended_ = true;
            generator_ = nullptr;
            held_.clear();
            readPos_ = 0;
        }
    }
    // Whole frames only, so a frame never straddles two reads of the sink.
    const qint64 want = maxSize / bytesPerFrame_ * bytesPerFrame_;
    qint64 done = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            const qint64 n = std::min<qint64>(want - done, held_.size() - readPos_);
            if (n > 0) {
                std::memcpy(data + done, held_.constData() + readPos_, std::size_t(n));
                readPos_ += n;
                done += n;
                bytesRead_ += n;
            }
            if (readPos_ > (1 << 20)) {  // keep the buffer from growing
                held_.remove(0, readPos_);
                readPos_ = 0;
            }
            if (done >= want || ended_) break;
            // The generator may not run on this thread, so the sink gets a short read and the
            // refill is queued below.
            if (!onAppThread) break;
        }
        // Out of samples on the app's thread: ask for more right here.
        const qsizetype before = held_.size() - readPos_;
        fill();
        // Nothing was added, so the source has ended; going round again would gain nothing.
        if (held_.size() - readPos_ <= before) break;
    }
    if (onAppThread) {
        fill();  // a whole answer ahead again
    } else {
        std::lock_guard<std::mutex> g(lock_);
        // At most one refill waits in the event queue, however often the sink reads before it
        // runs.
        if (!ended_ && !fillQueued_) {
            fillQueued_ = true;
            QMetaObject::invokeMethod(this, [this] { fill(); }, Qt::QueuedConnection);
        }
    }
    return done;
}

// ---- The output -----------------------------------------------------------------------

namespace {

// Ties one source to one sink. source_ is declared before sink_ so that it is constructed first
// and destroyed last, as the sink reads from it by pointer.
class SinkChannel : public QObject, public SoundChannel {
public:
    SinkChannel(const QAudioDevice& device, const QAudioFormat& fmt, const QAudioFormat& sound, const SoundFormat& format,
                const Scope& scope, SoundOutput::Generator generator)
        : source_(format, scope, std::move(generator), fmt == sound ? QAudioFormat() : fmt), sink_(device, fmt) {
        // Stops the sink once an ended sound has played out.
        QObject::connect(&sink_, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
            // A sink also goes idle when it merely runs short of samples, so idleness counts as
            // the end only when the source has ended and nothing is left to read.
            if (s == QAudio::IdleState && source_.ended() && source_.bytesAvailable() == 0) stop();
        });
        // Filled before the start so that the sink's first read finds samples.
        source_.fill();
        sink_.start(&source_);
    }
    ~SinkChannel() override { sink_.stop(); }

    void stop() override {
        // Ending the source first means no further request is made while the sink shuts down.
        source_.end();
        sink_.stop();
    }
    bool playing() const override {
        return !source_.ended() && sink_.state() != QAudio::StoppedState;
    }
    std::int64_t framesPlayed() const override { return source_.framesRead(); }
    // An error alone is not enough, since a sink can report an underrun and still carry on.
    bool failed() const { return sink_.error() != QAudio::NoError && sink_.state() == QAudio::StoppedState; }

private:
    SoundPullSource source_;
    QAudioSink sink_;
};

}  // namespace

// Returns null on failure, with the reason in `error` when one is given. The caller holds the only
// reference to the channel, so letting go of it stops the sound.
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
    QAudioFormat sound;
    sound.setSampleRate(format.sampleRate);
    sound.setChannelCount(format.channels);
    sound.setSampleFormat(QAudioFormat::Float);
    // Where the device can't take the sound as it is, the source converts
    // to what the device prefers.
    QAudioFormat fmt = sound;
    if (!device.isFormatSupported(fmt)) fmt = device.preferredFormat();
    if (!fmt.isValid() || !device.isFormatSupported(fmt))
        return fail(QStringLiteral("the sound device cannot play this format"));
    auto channel = std::make_shared<SinkChannel>(device, fmt, sound, format, scope, std::move(generator));
    // The sink was started in the channel's constructor, so a failed start can already show here.
    if (channel->failed()) return fail(QStringLiteral("the sound device could not start"));
    return channel;
}

}  // namespace plat
