// Media streams on GStreamer's WebRTC stack: every stream a call plays is a
// direct, encrypted peer connection of its own (ICE, DTLS-SRTP) from the
// member that publishes it to the member that plays it. Pictures go as JPEG
// at the camera's quality over RTP, sound as Speex.
//
// Signalling (the request to play, offer, answer, ICE candidates) travels as
// the peer group's messages to one member by peer id. A stream is played
// only from the member the incoming stream names, and the published stream
// is served only to a member that an incoming stream on the same connection
// plays from: anything from anyone else is dropped with a trace line.
//
// GStreamer calls back on threads of its own; everything it reports reaches
// the app through the host's post, under the scope of the stream's
// pipeline, which closes when the pipeline ends.
#pragma once

#include "device/camera.h"
#include "device/media_streams.h"
#include "device/microphone.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace plat {
class Host;
}

namespace plat::media {

struct MediaOptions {
    QStringList stunServers;  // "stun:host:port"
    QStringList turnServers;  // "turn:user:password@host:port"
    // Addresses ICE may offer as host candidates; empty: every interface,
    // or 127.0.0.1 where loopback is the only network.
    QStringList localAddresses;
    bool soundOutput = true;  // play received sound on the default output
};

// Whether GStreamer and every element a call needs are there.
bool mediaAvailable(QString* missing = nullptr);
// Ends GStreamer's and GLib's idle worker threads once every pipeline has
// ended, so that nothing of the media stack still runs (or is exiting) when
// the process ends and its leak check walks the threads.
void endIdleThreads();

// The camera and microphone a call opens in GStreamer. The synthetic ones
// (id "synthetic") are a test pattern of colour bars and an 880 Hz tone.
class GstCamera : public Camera {
public:
    GstCamera(QString id, QString name) : id_(std::move(id)), name_(std::move(name)) {}
    QString id() const override { return id_; }
    QString name() const override { return name_; }
    void setMode(QSize size, double fps) override {
        size_ = size;
        fps_ = fps;
    }
    QSize size() const override { return size_; }
    double fps() const override { return fps_; }
    void setQuality(int quality, int bytesPerSecond = 0) override {
        quality_ = quality;
        bandwidth_ = bytesPerSecond;
    }
    int quality() const override { return quality_; }
    int bandwidth() const { return bandwidth_; }
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }
    FrameListenerId onFrame(const Scope& scope, std::function<void(const QImage&)> fn) override;
    void removeFrameListener(FrameListenerId id) override { listeners_.erase(id); }
    // A captured picture, on the app's thread.
    void deliver(const QImage& frame);

private:
    QString id_, name_;
    QSize size_{320, 240};
    double fps_ = 12;
    int quality_ = 80;
    int bandwidth_ = 0;
    bool active_ = false;
    FrameListenerId next_ = 1;
    std::map<FrameListenerId, std::pair<Scope, std::function<void(const QImage&)>>> listeners_;
};

class GstMicrophone : public Microphone {
public:
    GstMicrophone(QString id, QString name) : id_(std::move(id)), name_(std::move(name)) {}
    QString id() const override { return id_; }
    QString name() const override { return name_; }
    void setCodec(Codec c) override { codec_ = c; }
    Codec codec() const override { return codec_; }
    void setEchoSuppression(bool on) override { echo_ = on; }
    bool echoSuppression() const override { return echo_; }
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool active() const override { return active_; }
    double level() const override { return 0; }

private:
    QString id_, name_;
    Codec codec_ = Codec::Speech;
    bool echo_ = true;
    bool active_ = false;
};

// Which devices a call opens: the device's defaults from Qt Multimedia's
// device list, those or else the synthetic ones, or the synthetic ones only.
enum class DeviceChoice { Device, DeviceOrSynthetic, Synthetic };

class GstCameras : public Cameras {
public:
    explicit GstCameras(DeviceChoice choice) : choice_(choice) {}
    std::shared_ptr<Camera> defaultCamera() override;

private:
    DeviceChoice choice_;
    std::shared_ptr<GstCamera> camera_;
};

class GstMicrophones : public Microphones {
public:
    explicit GstMicrophones(DeviceChoice choice) : choice_(choice) {}
    std::shared_ptr<Microphone> defaultMicrophone() override;

private:
    DeviceChoice choice_;
    std::shared_ptr<GstMicrophone> microphone_;
};

// What a test or a benchmark reads of a played stream.
struct PlayStats {
    std::uint64_t frames = 0;       // decoded pictures
    std::uint64_t audioSamples = 0; // decoded sound samples (16 kHz mono)
    double toneRatio = 0;           // share of the last second's sound energy at 880 Hz
    qint64 firstFrameMs = -1;       // from play() to the first decoded picture
    // Steady-clock time (ns) of the latest start of sound after silence, as
    // decoded here.
    std::int64_t soundOnsetNs = 0;
    double level = 0;  // RMS of the last second's sound (full scale 1)
};

class GstMediaStreams : public MediaStreams, public std::enable_shared_from_this<GstMediaStreams> {
public:
    GstMediaStreams(Host& host, MediaOptions options = {});
    ~GstMediaStreams() override;

    std::shared_ptr<OutgoingStream> createOutgoing(const std::shared_ptr<peer::Connection>& connection) override;
    std::shared_ptr<IncomingStream> createIncoming(const std::shared_ptr<peer::Connection>& connection,
                                                   const QString& peerId) override;

    // Pipelines running now (serving and playing).
    int runningPipelines() const;
    // Whether the microphone's sound served now runs through the echo
    // canceller, and the sound played now through its probe.
    bool cancellingEcho() const;
    // Benchmarks: the synthetic microphone's tone on or off in every stream
    // served now.
    void setSyntheticTone(bool on);
    static PlayStats stats(const IncomingStream& stream);

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};

}  // namespace plat::media
