/*
 * Serves a member's camera and microphone to others in a peer group and plays theirs, with one
 * GStreamer pipeline around a webrtcbin for each viewer and each played stream. The player sends a
 * "play" request, the serving side builds its pipeline and offers, the player answers, and both
 * send ICE candidates, all as JSON member messages matched by random tokens. GStreamer's callbacks
 * arrive on its own threads, so they post their results to the host's scheduler under the
 * pipeline's scope. Streams own their pipelines; a shared Impl lists both and lends out the one
 * echo probe under a mutex.
 */
#include "gst_media.h"
#include "signalling.h"

#include "host.h"
#include "peer/peergroup.h"

#include <QCameraDevice>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaDevices>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <atomic>
#include <mutex>

namespace plat::media {

namespace {

// Own ICE candidates gathered within this many ms go to the far side as one
// message; a message carries at most kMaxCandidatesPerMessage.
constexpr Ms kCandidateBatchMs = 20;

// Checked up front, so that a missing plugin is reported by name and not as a parse failure in the
// middle of a call. The device elements (v4l2src, pulsesrc, autoaudiosink) are not listed, so a
// pass says nothing about real devices.
const char* const kNeeded[] = {"webrtcbin",  "nicesrc",      "dtlssrtpenc", "videotestsrc", "audiotestsrc",
                               "jpegenc",    "jpegdec",      "rtpjpegpay",  "rtpjpegdepay", "speexenc",
                               "speexdec",   "rtpspeexpay",  "rtpspeexdepay", "appsink",    "videoconvert",
                               "audioconvert", "audioresample", "audiomixer", "tee",        "queue",
                               "webrtcdsp",  "webrtcechoprobe"};

// The public entry points that may come first call this. call_once makes a second thread wait
// until the first has finished gst_init, so nobody uses a half-initialised library.
void ensureInit() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Device ids go into a pipeline description: only plain device names pass.
bool plainDeviceId(const QString& id) {
    // The id is pasted unquoted into the pipeline text, where a space ends a property and "!"
    // links to another element. "/dev/video0" passes; "hw:0 ! fakesink" does not, and build() then
    // falls back to the source's default device.
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9/._:-]{1,200}$"));
    return ok.match(id).hasMatch();
}

// Names one end of one connection. Two 64-bit draws in hex without padding give at most 32 digits,
// sometimes fewer; tokens are compared only for equality, so the length does not matter.
QString token() {
    return QString::number(QRandomGenerator::system()->generate64(), 16) +
           QString::number(QRandomGenerator::system()->generate64(), 16);
}

// "stun:host:port" -> "stun://host:port" (and the same for turn).
QString iceUrl(const QString& setting, const char* scheme) {
    QString s = setting.trimmed();
    const QString prefix = QLatin1String(scheme) + QLatin1Char(':');
    // The colon is part of the prefix, so "turns:host" does not pass for "turn". The empty result
    // makes configureIce() skip the setting.
    if (!s.startsWith(prefix)) return {};
    s = s.mid(prefix.size());
    if (s.startsWith(QLatin1String("//"))) s = s.mid(2);
    return QLatin1String(scheme) + QStringLiteral("://") + s;
}

// Only IPv4 counts: a machine whose sole outside address is IPv6 is still taken as loopback only.
bool loopbackOnly() {
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) return false;
    return true;
}

// The share of a block's energy at `freq`, by Goertzel.
double toneShare(const std::deque<float>& s, double freq, double rate) {
    // 256 samples are 16 ms at 16 kHz, which tells frequencies about 62 Hz apart; a shorter block
    // says too little about one tone.
    if (s.size() < 256) return 0;
    const double w = 2 * M_PI * freq / rate, c = 2 * std::cos(w);
    double q1 = 0, q2 = 0, energy = 0;
    for (float x : s) {
        const double q0 = c * q1 - q2 + x;
        q2 = q1;
        q1 = q0;
        energy += double(x) * x;
    }
    // The squared magnitude at `freq`, from the filter's last two states. A pure sine of amplitude
    // A over N samples gives about (A*N/2)^2 here and A*A*N/2 as energy, so the ratio below comes
    // to 1. With A = 0.3 and N = 16000: power 5760000, energy 720, and 2 * 5760000 / (16000 * 720)
    // = 1.
    const double power = q1 * q1 + q2 * q2 - c * q1 * q2;
    // Silence has no share to speak of, and would divide by zero.
    if (energy <= 1e-9) return 0;
    return std::min(1.0, 2 * power / (double(s.size()) * energy));
}

}  // namespace

// Waits for GStreamer's streaming tasks to finish before it lets the idle threads go. Call it once
// the streams are closed: a pipeline still running would keep it waiting.
void endIdleThreads() {
    ensureInit();
    gst_task_cleanup_all();
    g_thread_pool_stop_unused_threads();
}

bool mediaAvailable(QString* missing) {
    ensureInit();
    // Stops at the first element not found, so `missing` gets one name and is left untouched on
    // success. Looking up a factory opens no device.
    for (const char* e : kNeeded) {
        GstElementFactory* f = gst_element_factory_find(e);
        if (!f) {
            if (missing) *missing = QString::fromLatin1(e);
            return false;
        }
        gst_object_unref(f);
    }
    return true;
}

// ---- Devices ------------------------------------------------------------------------

FrameListenerId GstCamera::onFrame(const Scope& scope, std::function<void(const QImage&)> fn) {
    const FrameListenerId id = next_++;
    listeners_[id] = {scope, std::move(fn)};
    return id;
}

void GstCamera::deliver(const QImage& frame) {
    if (!active_) return;
    // Goes through a copy, because a listener may add or remove listeners while it runs. The
    // count() check leaves out one that an earlier listener removed in this same round; one added
    // now gets its first picture with the next frame.
    const auto snapshot = listeners_;
    for (const auto& [id, l] : snapshot)
        if (l.first.isOpen() && listeners_.count(id)) l.second(frame);
}

std::shared_ptr<Camera> GstCameras::defaultCamera() {
    if (camera_) return camera_;
    // Synthetic leaves the device null and so gets the test pattern. Device without a camera
    // returns null, and the next call looks again. Otherwise the pattern stands in for a missing
    // camera, and is then kept: a camera plugged in later does not replace it.
    const QCameraDevice dev = choice_ == DeviceChoice::Synthetic ? QCameraDevice() : QMediaDevices::defaultVideoInput();
    if (!dev.isNull()) camera_ = std::make_shared<GstCamera>(QString::fromUtf8(dev.id()), dev.description());
    else if (choice_ != DeviceChoice::Device) camera_ = std::make_shared<GstCamera>(QStringLiteral("synthetic"), QStringLiteral("Test pattern"));
    return camera_;
}

std::shared_ptr<Microphone> GstMicrophones::defaultMicrophone() {
    if (microphone_) return microphone_;
    // The same three cases as for the camera, with a test tone in place of the pattern.
    const QAudioDevice dev = choice_ == DeviceChoice::Synthetic ? QAudioDevice() : QMediaDevices::defaultAudioInput();
    if (!dev.isNull()) microphone_ = std::make_shared<GstMicrophone>(QString::fromUtf8(dev.id()), dev.description());
    else if (choice_ != DeviceChoice::Device) microphone_ = std::make_shared<GstMicrophone>(QStringLiteral("synthetic"), QStringLiteral("Test tone"));
    return microphone_;
}

// ---- Streams --------------------------------------------------------------------------

class GstOutgoing;
class GstIncoming;

// One peer connection, as a GStreamer pipeline around a webrtcbin: either
// serving the published stream to one member (it offers), or playing one
// member's stream (it answers).
class Pipeline {
public:
    enum class Role { Serve, Play };
    Pipeline(GstMediaStreams::Impl& d, Role role, QString peer, std::shared_ptr<peer::Group> group);
    ~Pipeline() { end(); }

    // After false the object is of no further use: both callers drop it, and its destructor takes
    // it off the list of running pipelines and gives back the canceller if it had claimed it.
    bool build(const std::shared_ptr<GstCamera>& camera, const std::shared_ptr<Microphone>& mic);
    void end();
    void receive(const Signal& m);
    void send(QJsonObject m);
    // Sets the own offer or answer and sends it.
    void localDescription(GstWebRTCSessionDescription* desc, const char* kind);

    Role role;
    QString peer;
    // Goes out as "from" and comes back as "to", which is how onMessage() finds the pipeline. It
    // is fresh for each connection, so a late message for an ended one matches nothing.
    QString ownToken = token();
    // Serve: taken from the play request before build(). Play: empty until the far side's first
    // message, which the stream's retry timer reads as "no offer yet".
    QString remoteToken;
    // A bare pointer, because that stream owns this pipeline and so outlives it. Null when
    // serving, and the callbacks check for that.
    GstIncoming* player = nullptr;            // Play: the stream it feeds
    std::weak_ptr<GstCamera> camera;          // Serve: the camera's preview
    // end() closes it, and what was posted under it is then dropped. This is what lets the posted
    // functions capture a bare pointer to the pipeline.
    Scope scope = Scope::open();

private:
    // GStreamer calls these with the pipeline as `self`, mostly on threads of its own. They may
    // touch loud_, which belongs to the sound's streaming thread, and what a mutex guards;
    // anything else has to go through post().
    static void onNegotiationNeeded(GstElement*, gpointer self);
    static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer self);
    static void onPadAdded(GstElement*, GstPad* pad, gpointer self);
    static void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer);
    static GstFlowReturn onVideoSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn onPreviewSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn onAudioSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply onBus(GstBus*, GstMessage* msg, gpointer self);
    static void onIceState(GObject*, GParamSpec*, gpointer self);
    void post(std::function<void()> fn);
    void configureIce();
    void setRemote(GstWebRTCSDPType type, const QString& sdp);
    void createAnswer();
    void addCandidate(int mline, const QString& candidate);
    void flushCandidates();

    // A plain reference will do: the stream that owns this pipeline holds the Impl by shared
    // pointer, declared before the pipeline and so released after it.
    GstMediaStreams::Impl& d_;
    std::weak_ptr<peer::Group> group_;
    GstElement* pipe_ = nullptr;
    GstElement* webrtc_ = nullptr;
    // Candidates can overtake the description they belong to. Until this is set they wait in
    // pendingRemote_, and setRemote() hands them on in the order they came.
    bool remoteSet_ = false;
    std::vector<std::pair<int, QString>> pendingRemote_;
    std::vector<QJsonObject> pendingSend_;  // candidates before the far side's token is known
    QJsonArray iceOut_;                     // own candidates waiting for their batch to go out
    std::mutex lock_;                       // guards what the threads fill below
    bool hasVideoBranch_ = false, hasAudioBranch_ = false;
    bool loud_ = false;  // the last block of received sound was not silent (streaming thread)

public:
    // Only the synthetic microphone's source is named "tone", so a pipeline with a real microphone
    // or none is left alone. Turning the volume to 0 keeps silent sound flowing, where stopping
    // the source would stall the branch. 0.3 is also the volume the source starts with.
    void setTone(bool on) {
        if (!pipe_) return;
        if (GstElement* tone = gst_bin_get_by_name(GST_BIN(pipe_), "tone")) {
            g_object_set(tone, "volume", on ? 0.3 : 0.0, nullptr);
            gst_object_unref(tone);
        }
    }
};

// Held jointly by the service and its streams, so a stream object that someone keeps beyond the
// service still finds its lists here and can close without harm.
struct GstMediaStreams::Impl {
    Host& host;
    MediaOptions options;
    Scope scope;
    // Per group the media speak through: one listener for its member messages.
    std::map<peer::Group*, std::pair<std::weak_ptr<peer::Group>, ListenerId>> listening;
    // Bare pointers: a stream enters itself in its constructor and leaves in close(), which its
    // destructor calls too. Code that closes streams while walking one of these lists needs a copy
    // of it.
    std::vector<GstOutgoing*> outgoing;  // open ones
    std::vector<GstIncoming*> incoming;  // open ones
    std::vector<Pipeline*> pipelines;    // running ones
    // What this member's loudspeaker plays, for the echo canceller of its
    // microphone. It lives as long as the service: the canceller looks it
    // up by name when its pipeline starts, which can be before anything is
    // played. It moves into the sound output of the stream being played.
    GstElement* echoProbe = nullptr;
    QString echoProbeName;
    std::mutex probeLock;
    Pipeline* probeUser = nullptr;   // the playing pipeline that holds it (guarded by probeLock)
    Pipeline* cancellerUser = nullptr;  // the serving pipeline whose canceller reads it
    GstClockTime baseTime = 0;  // of every pipeline (the system clock's time at the start)

    Impl(Host& h, MediaOptions o) : host(h), options(std::move(o)), scope(h.scope().child()) {}
    void trace(const QString& line) { host.trace().write(QStringLiteral("media: ") + line); }
    std::shared_ptr<peer::Group> groupOf(const std::shared_ptr<peer::Connection>& c);
    void onMessage(peer::Group* g, const peer::MemberMessage& m);
    void servePlayRequest(peer::Group* g, const QString& from, const Signal& m);
};

// A published stream. It holds the devices and one pipeline per viewer; each pipeline has a source
// and encoder of its own, so viewers come and go without touching one another.
class GstOutgoing : public OutgoingStream {
public:
    GstOutgoing(std::shared_ptr<GstMediaStreams::Impl> d, std::shared_ptr<peer::Connection> c)
        : d_(std::move(d)), connection(std::move(c)) {
        d_->outgoing.push_back(this);
    }
    ~GstOutgoing() override { close(); }

    void publish(const QString& n) override {
        if (closed_) return;
        name = n;
        // Nothing is sent to the group here: viewers ask by name, and servePlayRequest() compares
        // both this group and the name. Without a group no request can match.
        group = d_->groupOf(connection);
        if (!group) {
            notify({StreamCode::Failed, QStringLiteral("not in a group")});
            return;
        }
        notify({StreamCode::PublishStart, n});
    }
    void attachCamera(std::shared_ptr<Camera> c) override {
        // A camera of another implementation gives null, and the stream then goes out without
        // pictures. The devices are read when a viewer's pipeline is built, so one attached later
        // reaches only viewers who ask after that.
        camera = std::dynamic_pointer_cast<GstCamera>(c);
        if (camera) camera->start();
    }
    void attachMicrophone(std::shared_ptr<Microphone> m) override {
        microphone = std::move(m);
        if (microphone) microphone->start();
    }
    void close() override {
        // The destructor comes here again after an explicit close, and the devices must not be
        // stopped twice.
        if (closed_) return;
        closed_ = true;
        std::erase(d_->outgoing, this);
        served.clear();  // ends every pipeline serving it
        if (camera) camera->stop();
        if (microphone) microphone->stop();
    }
    bool open() const { return !closed_; }
    void sendNotice(const StreamNotice& n) { notify(n); }

    std::shared_ptr<GstMediaStreams::Impl> d_;
    std::shared_ptr<peer::Connection> connection;
    std::shared_ptr<peer::Group> group;
    QString name;
    std::shared_ptr<GstCamera> camera;
    std::shared_ptr<Microphone> microphone;
    std::map<QString, std::unique_ptr<Pipeline>> served;  // by viewer peer id

private:
    bool closed_ = false;
};

// One peer's stream as played here. play() makes the pipeline, deliverFrame() and deliverAudio()
// take what it decodes, and close() is final: a closed stream does not play again.
class GstIncoming : public IncomingStream {
public:
    GstIncoming(std::shared_ptr<GstMediaStreams::Impl> d, std::shared_ptr<peer::Connection> c, QString p)
        : d_(std::move(d)), connection(std::move(c)), peer(std::move(p)) {
        d_->incoming.push_back(this);
    }
    ~GstIncoming() override { close(); }

    void play(const QString& n) override {
        // A second call while one is playing changes nothing. After a failed build the pipeline is
        // gone again, so play() may be retried.
        if (closed_ || pipeline) return;
        name = n;
        auto group = d_->groupOf(connection);
        if (!group) {
            notify({StreamCode::ConnectFailed, QStringLiteral("not in a group")});
            return;
        }
        // Started before the pipeline is built, so that firstFrameMs covers the whole wait:
        // building, the request with its repeats, the negotiation and the first decoded picture.
        started.start();
        pipeline = std::make_unique<Pipeline>(*d_, Pipeline::Role::Play, peer, group);
        pipeline->player = this;
        if (!pipeline->build(nullptr, nullptr)) {
            pipeline.reset();
            notify({StreamCode::Failed, QStringLiteral("the pipeline could not start")});
            return;
        }
        notify({StreamCode::PlayStart, n});
        askToPlay();
        // Until the far side offers: the request may have come before it
        // was ready to serve, or been lost.
        retry = std::make_unique<IntervalTimer>(d_->host.scheduler(), 1000, pipeline->scope);
        retry->onTick([this] {
            // The far side's first message sets remoteToken, and the next tick then stops the
            // timer. Repeats carry the same own token, so a far side already at work on its offer
            // recognises and ignores them.
            if (pipeline && pipeline->remoteToken.isEmpty()) askToPlay();
            else retry->stop();
        });
        retry->start();
    }
    void askToPlay() {
        QJsonObject m;
        m[QStringLiteral("kind")] = QStringLiteral("play");
        m[QStringLiteral("name")] = name;
        pipeline->send(m);
    }
    // Seconds of wall clock since the first picture, not a position in the stream: it goes on
    // counting while pictures stall.
    double time() const override { return playing.isValid() ? playing.elapsed() / 1000.0 : 0.0; }
    FrameListenerId onFrame(const Scope& scope, std::function<void(const QImage&)> fn) override {
        const FrameListenerId id = next_++;
        listeners_[id] = {scope, std::move(fn)};
        return id;
    }
    void removeFrameListener(FrameListenerId id) override { listeners_.erase(id); }
    void close() override {
        if (closed_) return;
        closed_ = true;
        // From here on a play request from this peer is refused, unless another open stream plays
        // from it over the same connection.
        std::erase(d_->incoming, this);
        // The timer's tick uses the pipeline and runs under its scope, so the timer goes first.
        retry.reset();
        pipeline.reset();
        // What this member served to the one it played from ends with it:
        // the call is over.
        for (GstOutgoing* o : d_->outgoing)
            if (o->connection == connection) o->served.erase(peer);
    }
    bool open() const { return !closed_; }

    void deliverFrame(const QImage& img) {
        // `playing` becomes valid with the first picture, so this runs once per stream. The notice
        // goes out before the listeners see that picture.
        if (!playing.isValid()) {
            playing.start();
            stats.firstFrameMs = started.elapsed();
            notify({StreamCode::FirstFrame, {}});
        }
        ++stats.frames;
        const auto snapshot = listeners_;
        for (const auto& [id, l] : snapshot)
            if (l.first.isOpen() && listeners_.count(id)) l.second(img);
    }
    void deliverAudio(std::vector<float> samples, std::int64_t onsetNs) {
        // Zero means that no sound began in this block; the time of the last onset is kept.
        if (onsetNs) stats.soundOnsetNs = onsetNs;
        stats.audioSamples += samples.size();
        recent.insert(recent.end(), samples.begin(), samples.end());
        // Keeps the latest second for stats(): 16000 samples at the 16 kHz mono that onPadAdded()
        // asks for. With 15900 held and 320 arriving, the oldest 220 go.
        if (recent.size() > 16000) recent.erase(recent.begin(), recent.end() - 16000);
    }
    void sendNotice(const StreamNotice& n) { notify(n); }

    std::shared_ptr<GstMediaStreams::Impl> d_;
    std::shared_ptr<peer::Connection> connection;
    QString peer;
    QString name;
    std::unique_ptr<Pipeline> pipeline;
    std::unique_ptr<IntervalTimer> retry;
    QElapsedTimer started, playing;
    PlayStats stats;
    std::deque<float> recent;

private:
    bool closed_ = false;
    FrameListenerId next_ = 1;
    std::map<FrameListenerId, std::pair<Scope, std::function<void(const QImage&)>>> listeners_;
};

// ---- The service ------------------------------------------------------------------

std::shared_ptr<peer::Group> GstMediaStreams::Impl::groupOf(const std::shared_ptr<peer::Connection>& c) {
    if (!c) return nullptr;
    const auto groups = c->joinedGroups();
    if (groups.empty()) return nullptr;
    auto g = groups.back();
    // Listens once per group, however many streams publish and play in it; a second listener would
    // handle each message twice. The entry stays until the service ends.
    if (!listening.count(g.get())) {
        peer::Group* raw = g.get();
        const ListenerId id = g->onMemberMessage(scope, [this, raw](const peer::MemberMessage& m) { onMessage(raw, m); });
        listening[raw] = {g, id};
    }
    return g;
}

// Sorts a member's message. A play request names a stream, since no connection exists yet; the
// other kinds name a connection by the token in "to" and go to that pipeline. What matches nothing
// is traced and dropped.
void GstMediaStreams::Impl::onMessage(peer::Group* g, const peer::MemberMessage& m) {
    QString why;
    const std::optional<Signal> o = decodeSignal(m.message, &why);
    if (!o) {
        trace(QStringLiteral("dropped a malformed message from %1 (%2)").arg(m.peerId, why));
        return;
    }
    const QString kind = QLatin1String(kindName(o->kind));
    if (o->kind == Signal::Kind::Play) {
        servePlayRequest(g, m.peerId, *o);
        return;
    }
    for (Pipeline* p : pipelines) {
        if (p->ownToken != o->to) continue;
        // Only the member this connection was made with speaks for it.
        if (p->peer != m.peerId) {
            trace(QStringLiteral("dropped a %1 from %2, who is not in this call").arg(kind, m.peerId));
            return;
        }
        p->receive(*o);
        return;
    }
    trace(QStringLiteral("dropped a %1 from %2 for no running stream").arg(kind, m.peerId));
}

// Serves a viewer only when two things hold: a stream of that name is open in this group, and this
// member itself plays from the asker over the same connection. Publishing alone lets nobody watch.
// If the request comes before the play() on this side it is dropped, and the viewer's repeat a
// second later gets through.
void GstMediaStreams::Impl::servePlayRequest(peer::Group* g, const QString& from, const Signal& m) {
    const QString& name = m.name;
    const QString& viewerToken = m.from;
    GstOutgoing* out = nullptr;
    for (GstOutgoing* o : outgoing)
        if (o->group.get() == g && o->name == name && !name.isEmpty()) out = o;
    bool named = false;
    for (GstIncoming* i : incoming)
        named = named || (i->peer == from && i->connection == (out ? out->connection : nullptr));
    if (!out || !named) {
        trace(QStringLiteral("dropped a request to play \"%1\" from %2, who is not in a call here").arg(name, from));
        return;
    }
    auto& slot = out->served[from];
    if (slot && slot->remoteToken == viewerToken) return;  // asked again before the offer came
    // A different token means that the viewer started a new call. The assignment ends the old
    // pipeline before build() runs below, so an echo canceller it held is free for the new one.
    slot = std::make_unique<Pipeline>(*this, Pipeline::Role::Serve, from, out->group);
    // Must be known before the offer is made. Otherwise the offer would wait in pendingSend_ for a
    // message from the viewer, while the viewer waits for the offer.
    slot->remoteToken = viewerToken;
    slot->camera = out->camera;
    if (!slot->build(out->camera, out->microphone)) {
        slot.reset();
        out->served.erase(from);
        out->sendNotice({StreamCode::Failed, QStringLiteral("the pipeline could not start")});
    }
}

GstMediaStreams::GstMediaStreams(Host& host, MediaOptions options)
    : d_(std::make_shared<Impl>(host, std::move(options))) {
    ensureInit();
    // Without an outside interface, members on this one machine can still reach each other over
    // loopback. Addresses set by the host take precedence.
    if (d_->options.localAddresses.isEmpty() && loopbackOnly())
        d_->options.localAddresses = {QStringLiteral("127.0.0.1")};
    // Probes are found by name across the process: two members in one
    // process each need their own.
    GstClock* clock = gst_system_clock_obtain();
    // Read once and given to each pipeline, so running times count from the start of the service
    // and can be compared between pipelines.
    d_->baseTime = gst_clock_get_time(clock);
    gst_object_unref(clock);
    static std::atomic<int> probes{0};
    d_->echoProbeName = QStringLiteral("echoprobe-%1").arg(++probes);
    d_->echoProbe = gst_element_factory_make("webrtcechoprobe", d_->echoProbeName.toUtf8().constData());
    // The factory returns a floating reference, which the first bin would take as its own and free
    // the probe with. Sinking it keeps one for the service. Without the plugin the pointer is
    // null, and streams run with no echo suppression.
    if (d_->echoProbe) gst_object_ref_sink(d_->echoProbe);
}

GstMediaStreams::~GstMediaStreams() {
    // Walks copies, because close() erases the stream from the list being walked.
    for (GstIncoming* i : std::vector<GstIncoming*>(d_->incoming)) i->close();
    for (GstOutgoing* o : std::vector<GstOutgoing*>(d_->outgoing)) o->close();
    for (auto& [g, l] : d_->listening)
        if (auto p = l.first.lock()) p->removeMemberMessageListener(l.second);
    d_->scope.close();
    // Closing the streams ended their pipelines, and each end() takes the probe out of its bin, so
    // this is the last reference held here.
    if (d_->echoProbe) gst_object_unref(d_->echoProbe);
    d_->echoProbe = nullptr;
}

std::shared_ptr<OutgoingStream> GstMediaStreams::createOutgoing(const std::shared_ptr<peer::Connection>& c) {
    return std::make_shared<GstOutgoing>(d_, c);
}

std::shared_ptr<IncomingStream> GstMediaStreams::createIncoming(const std::shared_ptr<peer::Connection>& c,
                                                                const QString& peerId) {
    return std::make_shared<GstIncoming>(d_, c, peerId);
}

int GstMediaStreams::runningPipelines() const { return int(d_->pipelines.size()); }

bool GstMediaStreams::cancellingEcho() const {
    // True only with both halves in place: a serving pipeline that reads the probe and a playing
    // one that feeds it. The lock is needed because onPadAdded() sets probeUser from a GStreamer
    // thread.
    std::lock_guard<std::mutex> guard(d_->probeLock);
    return d_->cancellerUser && d_->probeUser;
}

void GstMediaStreams::setSyntheticTone(bool on) {
    // Reaches the viewers being served now. One who joins later starts with the tone on, as its
    // pipeline is described.
    for (Pipeline* p : d_->pipelines)
        if (p->role == Pipeline::Role::Serve) p->setTone(on);
}

PlayStats GstMediaStreams::stats(const IncomingStream& stream) {
    auto* i = dynamic_cast<const GstIncoming*>(&stream);
    if (!i) return {};
    // Worked out when asked, not for every block of sound.
    PlayStats s = i->stats;
    // 880 Hz is the pitch of the synthetic microphone and 16000 the rate of the received samples,
    // so a ratio near 1 means that the far side's test tone arrives intact.
    s.toneRatio = toneShare(i->recent, 880, 16000);
    double energy = 0;
    for (float x : i->recent) energy += double(x) * x;
    // The root mean square over at most the last second. A sine of amplitude 0.3 gives 0.3 /
    // sqrt(2), about 0.21; before any sound has come it is 0.
    s.level = i->recent.empty() ? 0 : std::sqrt(energy / double(i->recent.size()));
    return s;
}

// ---- A pipeline -------------------------------------------------------------------

Pipeline::Pipeline(GstMediaStreams::Impl& d, Role r, QString p, std::shared_ptr<peer::Group> group)
    : role(r), peer(std::move(p)), d_(d), group_(group) {
    d_.pipelines.push_back(this);
}

void Pipeline::post(std::function<void()> fn) { d_.host.scheduler().post(scope, std::move(fn)); }

bool Pipeline::build(const std::shared_ptr<GstCamera>& cam, const std::shared_ptr<Microphone>& mic) {
    // max-bundle sends all media over one transport, and latency is the jitter buffer in
    // milliseconds. When playing, this is the whole description: the decoding branches follow in
    // onPadAdded() once the far side's media are known.
    QString desc = QStringLiteral("webrtcbin name=w bundle-policy=max-bundle latency=50 ");
    if (role == Role::Serve) {
        if (cam) {
            const QSize size = cam->size().isValid() ? cam->size() : QSize(320, 240);
            // Caps want a whole rate: 29.97 becomes 30. A rate that rounds to 0 becomes 1, since
            // 0/1 stands for a variable frame rate in GStreamer.
            const int fps = std::max(1, int(std::lround(cam->fps())));
            QString src;
            if (cam->id() == QLatin1String("synthetic")) src = QStringLiteral("videotestsrc is-live=true pattern=smpte");
            else if (plainDeviceId(cam->id()) && cam->id().startsWith(QLatin1String("/dev/")))
                src = QStringLiteral("v4l2src device=") + cam->id();
            else src = QStringLiteral("v4l2src");
            // The tee feeds the network as JPEG and the camera's preview as BGRx. Each branch
            // needs its own queue, or one would block the other; two buffers with leaky=downstream
            // throw out the oldest picture when a branch falls behind, so delay does not build up.
            // Payload 26 is RTP's fixed number for JPEG.
            desc += src + QStringLiteral(" ! videoconvert ! videoscale ! videorate ! video/x-raw,width=%1,height=%2,framerate=%3/1 ! tee name=vt "
                                         "vt. ! queue max-size-buffers=2 leaky=downstream ! videoconvert ! video/x-raw,format=I420 ! jpegenc quality=%4 ! rtpjpegpay ! "
                                         "application/x-rtp,media=video,encoding-name=JPEG,payload=26,clock-rate=90000 ! w. "
                                         "vt. ! queue max-size-buffers=2 leaky=downstream ! videoconvert ! video/x-raw,format=BGRx ! "
                                         "appsink name=preview sync=false max-buffers=2 drop=true ")
                        .arg(size.width()).arg(size.height()).arg(fps).arg(std::clamp(cam->quality(), 1, 100));
        }
        if (mic) {
            QString src;
            if (mic->id() == QLatin1String("synthetic"))
                src = QStringLiteral("audiotestsrc name=tone is-live=true wave=sine freq=880 volume=0.3 samplesperbuffer=320");
            else if (plainDeviceId(mic->id())) src = QStringLiteral("pulsesrc device=") + mic->id();
            else src = QStringLiteral("pulsesrc");
            // The canceller takes out what this member's loudspeaker played
            // (its probe) from what the microphone picks up. One canceller
            // reads a probe at a time.
            QString canceller;
            if (mic->id() == QLatin1String("synthetic")) {
                // A test tone hears no loudspeaker: a canceller would only
                // take the far side's identical tone for an echo of it.
            } else if (mic->echoSuppression() && d_.echoProbe && !d_.cancellerUser) {
                // Claimed until end() gives it back. A further viewer served meanwhile gets the
                // sound without cancelling, and the branch below leaves a line in the trace.
                d_.cancellerUser = this;
                // Echo suppression only: noise suppression and gain control
                // would change the sound beyond what was asked for.
                canceller = QStringLiteral("webrtcdsp name=echo probe=%1 echo-cancel=true "
                                           "noise-suppression=false gain-control=false ! ")
                                .arg(d_.echoProbeName);
            } else if (mic->echoSuppression()) {
                d_.trace(QStringLiteral("no echo suppression for the sound served to ") + peer);
            }
            // The canceller needs the same rate from the microphone and from the probe, so the
            // probe's branch in onPadAdded() uses this format too. Change both together.
            desc += src + QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,rate=16000,channels=1 ! ") +
                    canceller +
                    QStringLiteral("speexenc ! rtpspeexpay ! application/x-rtp,media=audio,encoding-name=SPEEX,clock-rate=16000,payload=97 ! w. ");
        }
        if (!cam && !mic) {
            d_.trace(QStringLiteral("nothing to serve to ") + peer);
            return false;
        }
    }
    GError* error = nullptr;
    // FALSE adds no ghost pads, as the branches end inside the bin. The parser can return a bin
    // and an error together, for a description it only partly understood; that counts as failure
    // too, and both have to be freed.
    GstElement* bin = gst_parse_bin_from_description(desc.toUtf8().constData(), FALSE, &error);
    if (!bin || error) {
        d_.trace(QStringLiteral("could not make a pipeline: ") + (error ? QString::fromUtf8(error->message) : QString()));
        if (error) g_error_free(error);
        if (bin) gst_object_unref(bin);
        return false;
    }
    pipe_ = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipe_), bin);
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipe_), "w");
    // Watches for elements that others create inside themselves later, such as the real sink
    // behind autoaudiosink. Connected before the pipeline plays, because that is when many of them
    // appear.
    g_signal_connect(pipe_, "deep-element-added", G_CALLBACK(onDeepElementAdded), this);
    configureIce();
    g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
    g_signal_connect(webrtc_, "notify::ice-connection-state", G_CALLBACK(onIceState), this);
    if (role == Role::Serve) {
        g_signal_connect(webrtc_, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), this);
        // Sending only: nothing is asked of the far side.
        GArray* transceivers = nullptr;
        // Linking the payloaders to webrtcbin has already made a transceiver for each. They start
        // as send-and-receive, and the direction goes into the offer, so it has to be set before
        // the pipeline plays.
        g_signal_emit_by_name(webrtc_, "get-transceivers", &transceivers);
        if (transceivers) {
            for (guint i = 0; i < transceivers->len; ++i)
                g_object_set(g_array_index(transceivers, GstWebRTCRTPTransceiver*, i), "direction",
                             GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
            g_array_unref(transceivers);
        }
        // Present only when there is a camera.
        if (GstElement* preview = gst_bin_get_by_name(GST_BIN(pipe_), "preview")) {
            GstAppSinkCallbacks cb{};
            cb.new_sample = onPreviewSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(preview), &cb, this, nullptr);
            gst_object_unref(preview);
        }
    } else {
        g_signal_connect(webrtc_, "pad-added", G_CALLBACK(onPadAdded), this);
    }
    // The echo canceller matches what the microphone picked up against what
    // the loudspeaker played by their running times, which are two
    // pipelines' here: all of a member's pipelines run on one clock from one
    // base time, so that their running times are one.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipe_), clock);
    gst_object_unref(clock);
    // Keeps the pipeline from choosing a base time of its own when it starts to play, which would
    // overwrite the one set next.
    gst_element_set_start_time(pipe_, GST_CLOCK_TIME_NONE);
    gst_element_set_base_time(pipe_, d_.baseTime);
    GstBus* bus = gst_element_get_bus(pipe_);
    gst_bus_set_sync_handler(bus, onBus, this, nullptr);
    gst_object_unref(bus);
    // Live sources answer "no preroll" and other elements "async"; neither is a failure. What goes
    // wrong later arrives through onBus().
    if (gst_element_set_state(pipe_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        d_.trace(QStringLiteral("a pipeline would not start"));
        end();
        return false;
    }
    return true;
}

void Pipeline::configureIce() {
    const auto& o = d_.options;
    for (const QString& s : o.stunServers) {
        const QString url = iceUrl(s, "stun");
        if (!url.isEmpty()) {
            g_object_set(webrtc_, "stun-server", url.toUtf8().constData(), nullptr);
            break;  // webrtcbin takes one
        }
    }
    for (const QString& t : o.turnServers) {
        const QString url = iceUrl(t, "turn");
        if (url.isEmpty()) continue;
        gboolean ok = FALSE;
        g_signal_emit_by_name(webrtc_, "add-turn-server", url.toUtf8().constData(), &ok);
    }
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    if (ice) {
        // With no addresses set, the agent gathers on the interfaces it finds itself.
        for (const QString& a : o.localAddresses) {
            gboolean ok = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", a.toUtf8().constData(), &ok);
        }
        gst_object_unref(ice);
    }
}

void Pipeline::onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    // The sound output follows the pipeline's clock by resampling, not by
    // skipping ahead: a jump in when the loudspeaker plays is a jump in the
    // echo's delay, which the canceller then has to learn again.
    // Its buffer is kept short: the sound plays that much later.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "slave-method")) {
        gst_util_set_object_arg(G_OBJECT(element), "slave-method", "resample");
        // In microseconds: 60 ms of buffer filled in steps of 10 ms. The properties are 64 bits
        // wide and passed as variable arguments, so the casts are required.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-time"))
            g_object_set(element, "buffer-time", gint64(60000), "latency-time", gint64(10000), nullptr);
    }
    // The ICE agent's UPnP would ask routers on the network for ports.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(element), "agent")) return;
    // g_object_get() hands out a reference of its own, released below. An element that has the
    // property but no agent yet is passed over.
    GObject* agent = nullptr;
    g_object_get(element, "agent", &agent, nullptr);
    if (!agent) return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
}

void Pipeline::end() {
    // Returns only when it has run before. A pipeline that was never built has no pipe_ but an
    // open scope, and still has to leave the list and give back the canceller.
    if (!pipe_ && scope.isOpen() == false) return;
    scope.close();
    std::erase(d_.pipelines, this);
    if (d_.cancellerUser == this) d_.cancellerUser = nullptr;
    if (pipe_) {
        // Going to NULL stops the streaming threads, so no sink callback can use this object
        // afterwards. It must happen before probeLock is taken: onPadAdded() takes that lock on a
        // GStreamer thread, and waiting for the thread while holding it would deadlock.
        gst_element_set_state(pipe_, GST_STATE_NULL);
        {
            // The probe outlives the pipeline: it goes back to the service
            // for the next stream played.
            std::lock_guard<std::mutex> guard(d_.probeLock);
            if (d_.probeUser == this) {
                if (GstObject* parent = gst_element_get_parent(d_.echoProbe)) {
                    gst_bin_remove(GST_BIN(parent), d_.echoProbe);
                    gst_object_unref(parent);
                }
                d_.probeUser = nullptr;
            }
        }
        if (webrtc_) gst_object_unref(webrtc_);
        gst_object_unref(pipe_);
    }
    pipe_ = nullptr;
    webrtc_ = nullptr;
}

void Pipeline::send(QJsonObject m) {
    m[QStringLiteral("media")] = 1;
    m[QStringLiteral("from")] = ownToken;
    // A play request opens the exchange, so there is no token to address yet. Other messages are
    // held until receive() learns one, then sent again through here.
    if (m.value(QStringLiteral("kind")).toString() != QLatin1String("play")) {
        if (remoteToken.isEmpty()) {
            pendingSend_.push_back(m);
            return;
        }
        m[QStringLiteral("to")] = remoteToken;
    }
    // The group may be gone by now; the message is then dropped without a trace.
    auto g = group_.lock();
    if (!g) return;
    const QString result = g->sendToMember(QJsonDocument(m).toJson(QJsonDocument::Compact), peer);
    if (result != peer::kSendSent) d_.trace(QStringLiteral("could not reach %1: %2").arg(peer, result));
}

void Pipeline::receive(const Signal& m) {
    const QString kind = QLatin1String(kindName(m.kind));
    const QString& from = m.from;
    // The first message fixes which far connection this pipeline belongs to, and releases what was
    // held back. The token is set before that, or send() would put the messages straight back on
    // the list.
    if (remoteToken.isEmpty()) {
        remoteToken = from;
        for (const QJsonObject& p : std::exchange(pendingSend_, {})) send(p);
    } else if (from != remoteToken) {
        d_.trace(QStringLiteral("dropped a %1 of an earlier call from %2").arg(kind, peer));
        return;
    }
    // Only the player takes an offer and only the server an answer, whatever the far side sends.
    if (m.kind == Signal::Kind::Offer && role == Role::Play) {
        setRemote(GST_WEBRTC_SDP_TYPE_OFFER, m.sdp);
        createAnswer();
    } else if (m.kind == Signal::Kind::Answer && role == Role::Serve) {
        setRemote(GST_WEBRTC_SDP_TYPE_ANSWER, m.sdp);
    } else if (m.kind == Signal::Kind::Ice) {
        for (const IceCandidate& c : m.candidates) {
            if (remoteSet_) addCandidate(c.mline, c.candidate);
            else pendingRemote_.emplace_back(c.mline, c.candidate);
        }
    } else {
        d_.trace(QStringLiteral("dropped an unexpected %1 from %2").arg(kind, peer));
    }
}

void Pipeline::setRemote(GstWebRTCSDPType type, const QString& sdpText) {
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray bytes = sdpText.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(bytes.constData()), guint(bytes.size()), sdp) !=
        GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        d_.trace(QStringLiteral("dropped a malformed description from ") + peer);
        return;
    }
    // The description takes over the parsed SDP and frees it with itself; only the failure path
    // above frees it directly.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, sdp);
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc_, "set-remote-description", desc, promise);
    // Nobody waits for the outcome. webrtcbin works through such requests in order on its own
    // thread, so the candidates and the answer asked for next still come after the description,
    // and the app's thread does not block.
    gst_promise_interrupt(promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(desc);
    remoteSet_ = true;
    for (const auto& [mline, cand] : std::exchange(pendingRemote_, {})) addCandidate(mline, cand);
}

void Pipeline::addCandidate(int mline, const QString& candidate) {
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
}

void Pipeline::localDescription(GstWebRTCSessionDescription* desc, const char* kind) {
    GstPromise* promise = gst_promise_new();
    // Setting the description starts the gathering of candidates. onIceCandidate() posts them to
    // the scheduler this runs on, so they cannot be sent before the description below.
    g_signal_emit_by_name(webrtc_, "set-local-description", desc, promise);
    gst_promise_interrupt(promise);
    gst_promise_unref(promise);
    gchar* text = gst_sdp_message_as_text(desc->sdp);
    QJsonObject m;
    m[QStringLiteral("kind")] = QLatin1String(kind);
    m[QStringLiteral("sdp")] = QString::fromUtf8(text);
    g_free(text);
    send(m);
}

namespace {
// Carries a promise's answer to the app's thread. The promise may answer
// after its pipeline ended: only the scheduler and the scope are used then,
// and the closed scope drops the answer (its description freed with it).
struct PromiseCall {
    Scheduler* scheduler;
    Scope scope;
    Pipeline* pipeline;
    const char* field;  // "offer" or "answer"
};

using Description = std::shared_ptr<GstWebRTCSessionDescription>;

void promiseAnswered(GstPromise* pr, gpointer data) {
    // Takes over the call made with `new`, so that it is freed on each way out.
    std::unique_ptr<PromiseCall> c(static_cast<PromiseCall*>(data));
    GstWebRTCSessionDescription* raw = nullptr;
    // The promise has already been answered, interrupted or expired when this runs, so the wait
    // returns at once. Anything but a reply leaves `raw` null and ends the matter.
    if (gst_promise_wait(pr) == GST_PROMISE_RESULT_REPLIED) {
        // The description is copied out of the reply, so it stays valid after the promise is
        // released. It also has to be freed separately.
        if (const GstStructure* r = gst_promise_get_reply(pr))
            gst_structure_get(r, c->field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &raw, nullptr);
    }
    gst_promise_unref(pr);
    if (!raw) return;
    Description desc(raw, gst_webrtc_session_description_free);
    Pipeline* p = c->pipeline;
    const char* field = c->field;
    // The description is held by shared pointer because a std::function must be copyable. If the
    // scope has closed, the function is dropped unrun and `p` is not touched.
    c->scheduler->post(c->scope, [p, desc, field] { p->localDescription(desc.get(), field); });
}
}  // namespace

void Pipeline::onNegotiationNeeded(GstElement*, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    // Posted, because webrtc_ and the scope belong to the app's thread; if the pipeline has ended
    // by then, no offer is made.
    p->post([p] {
        auto* call = new PromiseCall{&p->d_.host.scheduler(), p->scope, p, "offer"};
        GstPromise* promise = gst_promise_new_with_change_func(promiseAnswered, call, nullptr);
        g_signal_emit_by_name(p->webrtc_, "create-offer", nullptr, promise);
    });
}

void Pipeline::createAnswer() {
    auto* call = new PromiseCall{&d_.host.scheduler(), scope, this, "answer"};
    GstPromise* promise = gst_promise_new_with_change_func(promiseAnswered, call, nullptr);
    g_signal_emit_by_name(webrtc_, "create-answer", nullptr, promise);
}

void Pipeline::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    // The string belongs to the signal and is gone when this returns, so it is copied before
    // posting.
    const QString cand = QString::fromUtf8(candidate);
    p->post([p, mline, cand] {
        QJsonObject c;
        c[QStringLiteral("mline")] = int(mline);
        c[QStringLiteral("candidate")] = cand;
        // Candidates come in bursts: they go out together, a moment later, so
        // that a call costs the far side's rate limit a few messages, not one
        // a candidate (back-to-back calls otherwise ran into it).
        if (p->iceOut_.isEmpty()) p->d_.host.scheduler().after(kCandidateBatchMs, p->scope, [p] { p->flushCandidates(); });
        p->iceOut_.append(c);
        // A full batch goes at once. Its timer still fires later and finds the list empty, or
        // sends the next batch a little early. Otherwise candidates at 0, 5 and 12 ms go out as
        // one message at about 20 ms.
        if (p->iceOut_.size() >= kMaxCandidatesPerMessage) p->flushCandidates();
    });
}

void Pipeline::flushCandidates() {
    if (iceOut_.isEmpty()) return;
    QJsonObject m;
    m[QStringLiteral("kind")] = QStringLiteral("ice");
    // Leaves an empty list, which is what makes the next candidate start a new timer.
    m[QStringLiteral("candidates")] = std::exchange(iceOut_, {});
    send(m);
}

void Pipeline::onIceState(GObject* obj, GParamSpec*, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    GstWebRTCICEConnectionState state{};
    // Read here, on the signal's thread, as the state may have moved on by the time the posted
    // function runs. States other than the three below bring no notice.
    g_object_get(obj, "ice-connection-state", &state, nullptr);
    QString code;
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED) code = StreamCode::Connected;
    else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) code = StreamCode::ConnectFailed;
    else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED) code = StreamCode::Closed;
    if (code.isEmpty()) return;
    // Only a notice to the player: the pipeline keeps running after a disconnect, and ICE may
    // connect again. A serving pipeline has no player and tells nobody.
    p->post([p, code] {
        if (p->player) p->player->sendNotice({code, p->peer});
    });
}

void Pipeline::onPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    // webrtcbin reports its input pads here too; only its outputs carry received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    // The pad may not have its caps yet; what it could carry is then asked for instead.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const QString media = QString::fromUtf8(gst_structure_get_string(s, "media"));
    const QString enc = QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
    gst_caps_unref(caps);
    QString desc;
    GstAppSinkCallbacks cb{};
    {
        // Pads can be added from more than one thread. Under the lock, the first JPEG and the
        // first Speex pad get a branch, and further ones go to the fakesink below.
        std::lock_guard<std::mutex> guard(p->lock_);
        if (media == QLatin1String("video") && enc == QLatin1String("JPEG") && !p->hasVideoBranch_) {
            p->hasVideoBranch_ = true;
            // Pictures come out at 320x240 whatever size was sent. The sink holds two and drops
            // older ones, so a slow reader sees the latest picture and does not fall behind.
            desc = QStringLiteral("queue ! rtpjpegdepay ! jpegdec ! videoconvert ! videoscale ! "
                                  "video/x-raw,format=BGRx,width=320,height=240 ! appsink name=sink sync=false max-buffers=2 drop=true");
            cb.new_sample = onVideoSample;
        } else if (media == QLatin1String("audio") && enc == QLatin1String("SPEEX") && !p->hasAudioBranch_) {
            p->hasAudioBranch_ = true;
            desc = QStringLiteral("queue ! rtpspeexdepay ! speexdec ! audioconvert ! audioresample ! "
                                  "audio/x-raw,format=F32LE,rate=16000,channels=1 ! tee name=at "
                                  "at. ! queue ! appsink name=sink sync=false ");
            // The sound output: the echo probe goes in between, just before
            // the sink. The sink plays each sample at its running time (and
            // the pipeline's latency), which is when the probe takes it to
            // be heard: out of step, the canceller would look for the echo
            // before the sound that makes it was played.
            desc += QStringLiteral("at. ! queue ! audioconvert ! audio/x-raw,format=S16LE,layout=interleaved,rate=16000,channels=1 ! "
                                   "identity name=beforeprobe ! ");
            // Without sound output a fakesink still ends the branch, so sound passes the probe in
            // both cases.
            desc += p->d_.options.soundOutput ? QStringLiteral("audioconvert name=afterprobe ! audioresample ! autoaudiosink sync=true")
                                              : QStringLiteral("fakesink name=afterprobe sync=false");
            cb.new_sample = onAudioSample;
        }
    }
    if (desc.isEmpty()) {
        // Something we don't play: swallow it so that it doesn't stall the rest.
        desc = QStringLiteral("fakesink sync=false");
    }
    GError* error = nullptr;
    // TRUE gives the bin a ghost pad for the input left open at the front of the description; it
    // is the "sink" pad linked at the end.
    GstElement* bin = gst_parse_bin_from_description(desc.toUtf8().constData(), TRUE, &error);
    if (!bin) {
        if (error) g_error_free(error);
        return;
    }
    if (error) g_error_free(error);
    if (GstElement* before = gst_bin_get_by_name(GST_BIN(bin), "beforeprobe")) {
        GstElement* after = gst_bin_get_by_name(GST_BIN(bin), "afterprobe");
        // Held from the check to the insertion, because two pipelines may get their sound at the
        // same moment. An element fits in one bin only, so the second stream plays without the
        // probe.
        std::lock_guard<std::mutex> guard(p->d_.probeLock);
        if (after && p->d_.echoProbe && !p->d_.probeUser) {
            // The description linked these two directly. The probe goes between them, and if it
            // won't link, the direct link is restored so that the sound still plays.
            gst_element_unlink(before, after);
            gst_bin_add(GST_BIN(bin), p->d_.echoProbe);
            if (gst_element_link_many(before, p->d_.echoProbe, after, nullptr)) {
                p->d_.probeUser = p;
            } else {
                gst_bin_remove(GST_BIN(bin), p->d_.echoProbe);
                gst_element_link(before, after);
            }
        }
        if (after) gst_object_unref(after);
        gst_object_unref(before);
    }
    // Set before the branch starts, so that its first sample is not missed.
    if (cb.new_sample) {
        if (GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "sink")) {
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, p, nullptr);
            gst_object_unref(sink);
        }
    }
    // Beside the webrtcbin: pads link only within one bin.
    GstObject* parent = gst_element_get_parent(p->webrtc_);
    gst_bin_add(GST_BIN(parent ? parent : GST_OBJECT(p->pipe_)), bin);
    if (parent) gst_object_unref(parent);
    // The pipeline is already running, while new elements begin stopped. They are brought up
    // before the pad is linked, since data reaching a stopped element would end in a flow error.
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    const GstPadLinkReturn linked = sinkPad ? gst_pad_link(pad, sinkPad) : GST_PAD_LINK_REFUSED;
    if (sinkPad) gst_object_unref(sinkPad);
    if (linked != GST_PAD_LINK_OK) {
        const QString what = media + QLatin1Char(' ') + enc;
        p->post([p, what] { p->d_.trace(QStringLiteral("could not play the %1 from %2").arg(what, p->peer)); });
    }
}

namespace {
QImage imageOf(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int w = 0, h = 0;
    gst_structure_get_int(s, "width", &w);
    gst_structure_get_int(s, "height", &h);
    GstBuffer* buf = gst_sample_get_buffer(sample);
    GstMapInfo map;
    QImage img;
    if (w > 0 && h > 0 && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        // The size check keeps QImage from reading past the buffer: 320x240 needs 307200 bytes.
        // BGRx in memory is Format_RGB32 on a little-endian machine. copy() is needed because the
        // mapped memory is given back on the next line.
        if (map.size >= gsize(w) * gsize(h) * 4) img = QImage(map.data, w, h, w * 4, QImage::Format_RGB32).copy();
        gst_buffer_unmap(buf, &map);
    }
    return img;
}

// The next picture of a video sink; null when none came or it can't be read.
QImage pullImage(GstAppSink* sink) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return {};
    QImage img = imageOf(sample);
    gst_sample_unref(sample);
    return img;
}
}  // namespace

GstFlowReturn Pipeline::onVideoSample(GstAppSink* sink, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    // A picture that can't be read is skipped, and the sink still gets GST_FLOW_OK: an error would
    // stop the whole stream for one bad frame.
    QImage img = pullImage(sink);
    if (!img.isNull()) p->post([p, img] {
            if (p->player) p->player->deliverFrame(img);
        });
    return GST_FLOW_OK;
}

GstFlowReturn Pipeline::onPreviewSample(GstAppSink* sink, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    QImage img = pullImage(sink);
    if (!img.isNull()) p->post([p, img] {
            // The camera is held weakly, so a preview still queued does not keep it alive.
            if (auto c = p->camera.lock()) c->deliver(img);
        });
    return GST_FLOW_OK;
}

GstFlowReturn Pipeline::onAudioSample(GstAppSink* sink, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) return GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    GstMapInfo map;
    std::vector<float> samples;
    if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
        const auto* f = reinterpret_cast<const float*>(map.data);
        // The branch's caps fix mono 32-bit floats, so 1280 bytes are 320 samples, or 20 ms.
        samples.assign(f, f + map.size / sizeof(float));
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(sample);
    double energy = 0;
    for (float x : samples) energy += double(x) * x;
    const double rms = samples.empty() ? 0 : std::sqrt(energy / double(samples.size()));
    std::int64_t onset = 0;
    // Two thresholds, so that a level wavering around one of them doesn't count as many onsets.
    // Blocks at 0.02, 0.2, 0.03, 0.005 and 0.2 give two: at the second block, and at the last,
    // after 0.005 has ended the first sound.
    if (!p->loud_ && rms > 0.05) {
        p->loud_ = true;
        // Taken on the streaming thread, so that waiting in the scheduler's queue doesn't add to
        // the measured time.
        onset = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    } else if (p->loud_ && rms < 0.01) {
        p->loud_ = false;
    }
    p->post([p, samples = std::move(samples), onset]() mutable {
        if (p->player) p->player->deliverAudio(std::move(samples), onset);
    });
    return GST_FLOW_OK;
}

GstBusSyncReply Pipeline::onBus(GstBus*, GstMessage* msg, gpointer self) {
    auto* p = static_cast<Pipeline*>(self);
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(msg) == GST_MESSAGE_WARNING) {
        GError* err = nullptr;
        gchar* dbg = nullptr;
        const bool isError = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR;
        if (isError) gst_message_parse_error(msg, &err, &dbg);
        else gst_message_parse_warning(msg, &err, &dbg);
        const QString text = QStringLiteral("%1 from %2: %3")
                                 .arg(isError ? QStringLiteral("error") : QStringLiteral("warning"),
                                      QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))),
                                      err ? QString::fromUtf8(err->message) : QString());
        if (err) g_error_free(err);
        g_free(dbg);
        // An error does not end the pipeline here: the player hears of it and decides, while a
        // serving pipeline only leaves a trace.
        p->post([p, text, isError] {
            p->d_.trace(text);
            if (isError && p->player) p->player->sendNotice({StreamCode::Failed, text});
        });
    }
    // A handler that answers DROP has to release the message itself. Dropping them all keeps the
    // bus's queue from filling, since this handler is the only reader.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

}  // namespace plat::media
