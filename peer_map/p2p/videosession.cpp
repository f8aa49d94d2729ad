/*
 * Runs one call's video and sound on a screen that is built once, hidden, and used for one call
 * after another. The two start methods open a stream each way and hang the displays into the
 * panel's holders; a half-second timer then copies the incoming stream's play time into the clock
 * text. endSession undoes both starts but leaves m_scope open, so that the next call can start on
 * the same object. The call card and the end button work through the two functions given to init,
 * which therefore comes before the first call.
 */
#include "videosession.h"

#include "contentloader.h"
#include "device/media_streams.h"
#include "device/microphone.h"
#include "device/video_display.h"
#include "host.h"
#include "projection.h"

#include <cmath>

namespace {
// The far side's video: about 1.4 times the holder's size, turned a little
// about its upright axis, nudged right and down.
const std::array<double, 16> kRemotePose{1.395157, -0.000997, 0.031295, 0,  0.000803,  1.320786,  0.006309,  0,
                                         -0.022429, -0.004762, 0.999737, 0, 3.804199, 3.325958, -0.048932, 1};
}  // namespace

// The child scope copies the host from the host's own scope, which the interval timer needs to
// find a scheduler. It closes with this screen, or earlier when the host's scope closes.
VideoSession::VideoSession(plat::Host& host) : m_host(host), m_scope(host.scope().child()) {
    setName(QStringLiteral("VideoSession"));
    backFillVideo = std::make_shared<peermap::BackBorder>();
    backFillVideo->setName(QStringLiteral("backFillVideo"));
    addChild(backFillVideo);
    videoGroup = std::make_shared<peermap::VideoGroup>();
    videoGroup->setName(QStringLiteral("videoGroup"));
    addChild(videoGroup);

    // The panel's parts are found by name and cast. The lines below and the later methods use
    // these pointers untested, so a name changed in the panel must be changed here too.
    endCallButton = plat::as<peermap::EndCallButton>(videoGroup->childByName(QStringLiteral("endCallButton")));
    time_txt = plat::as<plat::TextField>(videoGroup->childByName(QStringLiteral("time_txt")));
    holder_mc = plat::as<peermap::HolderAvatar>(videoGroup->childByName(QStringLiteral("holder_mc")));
    location_txt = plat::as<plat::TextField>(videoGroup->childByName(QStringLiteral("location_txt")));
    remoteVideoHolder = plat::as<plat::Container>(videoGroup->childByName(QStringLiteral("remoteVideoHolder")));
    username_txt = plat::as<plat::TextField>(videoGroup->childByName(QStringLiteral("username_txt")));
    localVideoHolder = plat::as<plat::Container>(videoGroup->childByName(QStringLiteral("localVideoHolder")));

    // The sixteen numbers run column by column, so the last four hold the shift: about 3.8 across
    // and 3.3 down.
    remoteVideoHolder->setPose(plat::Transform3D::fromColumns(kRemotePose));
    time_txt->setText(QStringLiteral("00:00"));
    setVisible(false);
}

// The streams go first, while their status listeners can still be taken off by number; closing the
// scope then ends what else was tied to it.
VideoSession::~VideoSession() {
    closeRecv();
    closeSend();
    m_scope.close();
}

void VideoSession::init(P2PUserCall userCall, EndCallListener listener) {
    p2pUserCall = std::move(userCall);
    endCallListener = std::move(listener);
}

// Opens the outgoing half. A missing camera, microphone or media service skips just its own part:
// with a microphone alone the call still sends sound.
void VideoSession::startLocalStream(const std::shared_ptr<plat::peer::Connection>& connection) {
    // A held camera means that the outgoing half already runs. endSession lets go of it, which
    // opens this check for the next call.
    if (camera) return;
    setVisible(true);
    endCallButton->onTap([this](const plat::PointerEvent&) { handleEndCall(); });

    // Without a camera the check above can't tell a second start: the
    // stream of the first must not be left running unreachable.
    closeSend();
    const auto& media = m_host.services().media;
    if (media) sendStream = media->createOutgoing(connection);
    if (sendStream) {
        // The listener's number is kept for closeSend, which must take off exactly this listener.
        m_sendListener = sendStream->onStatus(m_scope, [this](const plat::StreamNotice& n) { streamStatus(n); });
        sendStream->publish(QStringLiteral("media"));
    }

    const auto& cameras = m_host.services().cameras;
    // The camera and its local display are set together, so endSession can release both under one
    // test of localVideo.
    if (auto cam = cameras ? cameras->defaultCamera() : nullptr) {
        camera = cam;
        camera->setMode(QSize(int(kVideoWidth), int(kVideoHeight)), kFrameRate);
        camera->setQuality(kQuality, 0);
        localVideo = std::make_shared<plat::VideoDisplay>(kVideoWidth, kVideoHeight);
        localVideo->attachCamera(camera);
        localVideoHolder->addChild(localVideo);
        if (sendStream) sendStream->attachCamera(camera);
    }
    const auto& microphones = m_host.services().microphones;
    if (auto mic = microphones ? microphones->defaultMicrophone() : nullptr) {
        mic->setCodec(plat::Microphone::Codec::Speech);
        mic->setEchoSuppression(true);
        if (sendStream) sendStream->attachMicrophone(mic);
    }
}

// Fills in the caller's card, then replaces the incoming stream, its display and the timer. The
// card is looked up first but isn't required: without one the call still plays.
void VideoSession::startRemoteStream(const std::shared_ptr<plat::peer::Connection>& connection,
                                     const QString& remotePeer) {
    setVisible(true);
    if (auto card = p2pUserCall ? p2pUserCall(remotePeer) : std::nullopt) {
        username_txt->setText(card->data.username);
        peermap::fitToBox(*username_txt, peermap::VideoGroup::kNameSize, peermap::VideoGroup::kNameSmallest);
        location_txt->setText(card->location);
        // The picture is the call's but not of its scope: one that comes
        // after the end still goes into the holder.
        std::weak_ptr<VideoSession> self = std::static_pointer_cast<VideoSession>(shared_from_this());
        // The callback holds the session weakly, so a slow picture neither keeps a dropped screen
        // alive nor reaches into it. Taking the weak pointer needs a session already owned by a
        // shared_ptr.
        loader = std::make_shared<ContentLoader>(m_host, [self](const plat::ContainerPtr& c) {
            if (auto s = self.lock()) s->imageLoaded(c);
        });
        // A peer's record names web pictures only, never a file here.
        if (isLoadablePeerImage(card->data.imageURL)) loader->loadContent(card->data.imageURL);
    }

    // A second start without an end: the first one's stream and display go.
    closeRecv();
    // No reset is needed after the removal, as a new display is assigned below.
    if (remoteVideo) {
        remoteVideo->clear();
        remoteVideoHolder->removeChild(remoteVideo);
    }
    const auto& media = m_host.services().media;
    if (media) recvStream = media->createIncoming(connection, remotePeer);
    if (recvStream)
        m_recvListener = recvStream->onStatus(m_scope, [this](const plat::StreamNotice& n) { streamStatus(n); });

    remoteVideo = std::make_shared<plat::VideoDisplay>(kVideoWidth, kVideoHeight);
    remoteVideoHolder->addChild(remoteVideo);
    remoteVideo->attachStream(recvStream);
    // The name must equal the one startLocalStream publishes under, or the two ends of a call
    // don't meet.
    if (recvStream) recvStream->play(QStringLiteral("media"));

    // Assigning a new timer destroys the old one, whose destructor stops it, so a second start
    // doesn't leave two clocks ticking. Two ticks a second keep the shown second at most about
    // half a second late.
    timer = std::make_unique<plat::IntervalTimer>(kTick, m_scope);
    timer->onTick([this] { updateUI(); });
    timer->start();
}

// Works after either start, both or none, since each part is tested before it is released; a
// second call finds nothing left to do. The picture and its loader are left alone.
void VideoSession::endSession() {
    setVisible(false);
    if (timer) timer->stop();
    timer.reset();
    closeRecv();
    closeSend();
    if (localVideo) {
        localVideo->clear();
        localVideoHolder->removeChild(localVideo);
        localVideo.reset();
        camera.reset();
    }
    if (remoteVideo) {
        remoteVideo->clear();
        remoteVideoHolder->removeChild(remoteVideo);
        remoteVideo.reset();
    }
}

// The listener comes off before the close, so notices caused by closing don't reach streamStatus.
// The reset then makes updateUI return early.
void VideoSession::closeRecv() {
    if (!recvStream) return;
    recvStream->removeStatusListener(m_recvListener);
    recvStream->close();
    recvStream.reset();
}

void VideoSession::closeSend() {
    if (!sendStream) return;
    sendStream->removeStatusListener(m_sendListener);
    sendStream->close();
    sendStream.reset();
}

// Just reports the tap, with a null id in place of the peer's. The screen stays up and the streams
// run until someone calls endSession.
void VideoSession::handleEndCall() {
    if (endCallListener) endCallListener(QString());
}

// Notices are traced and change nothing: a failed stream doesn't end the call from here.
void VideoSession::streamStatus(const plat::StreamNotice& notice) {
    m_host.trace().write(QStringLiteral("streamStatus: ") + notice.code);
}

// Cuts to whole seconds, then splits them: 65.9 gives "01:05", and 3725 gives 1 hour with 125
// seconds left, so "1:02:05". A negative time gives "00:00", and so does NaN, because std::max
// returns its first argument when the comparison is false.
QString VideoSession::callTime(double t) {
    const auto s = static_cast<std::int64_t>(std::floor(std::max(0.0, t)));
    auto two = [](std::int64_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    QString text;
    if (s >= 3600) text = QString::number(s / 3600) + QLatin1Char(':');
    return text + two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
}

// Once the stream is gone the text keeps the last time shown.
void VideoSession::updateUI() {
    if (!recvStream) return;
    time_txt->setText(callTime(recvStream->time()));
}

void VideoSession::imageLoaded(const plat::ContainerPtr& picture) {
    picture->setPos(3, 3);
    picture->setWidth(60);
    picture->setHeight(60);
    // m_picture remembers what an earlier call put here, so the holder has one loaded picture at a
    // time.
    if (m_picture) holder_mc->removeChild(m_picture);
    m_picture = picture;
    holder_mc->addChild(picture);
    loader.reset();
}
