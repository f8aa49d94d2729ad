// The call screen: lies over the map screen, hidden, and shows itself while
// a call runs. It publishes the own camera and microphone as "media", plays
// the other member's "media", shows that member's name, place and picture
// and the running call time, and offers the end button, whose tap goes back
// to the call manager.
#pragma once

#include "callart.h"
#include "callscreen.h"
#include "core.h"
#include "display.h"
#include "userobject.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace plat {
class Host;
class Camera;
class OutgoingStream;
class IncomingStream;
class VideoDisplay;
struct StreamNotice;
}
class ContentLoader;

// What the call screen reads of a member's peer card.
struct PeerCardView {
    UserObject data;
    QString location;  // the text of the card's own place field
};

class VideoSession : public plat::Container, public CallScreen {
public:
    using P2PUserCall = std::function<std::optional<PeerCardView>(const QString& peerID)>;
    using EndCallListener = std::function<void(const QString& peerID)>;

    static constexpr double kVideoWidth = 320, kVideoHeight = 240;
    static constexpr int kFrameRate = 12;
    static constexpr int kQuality = 80;
    static constexpr plat::Ms kTick = 500;

    explicit VideoSession(plat::Host& host);
    ~VideoSession() override;

    void init(P2PUserCall p2pUserCall, EndCallListener endCallListener);
    void startLocalStream(const std::shared_ptr<plat::peer::Connection>& connection) override;
    void startRemoteStream(const std::shared_ptr<plat::peer::Connection>& connection,
                           const QString& remotePeer) override;
    void endSession() override;

    // The call time for a play time of `t` seconds: "mm:ss", or "h:mm:ss"
    // from an hour on.
    static QString callTime(double t);

    // The two children and the panel's.
    std::shared_ptr<peermap::BackBorder> backFillVideo;
    std::shared_ptr<peermap::VideoGroup> videoGroup;
    std::shared_ptr<peermap::EndCallButton> endCallButton;
    std::shared_ptr<plat::TextField> time_txt;
    std::shared_ptr<peermap::HolderAvatar> holder_mc;
    std::shared_ptr<plat::TextField> location_txt;
    std::shared_ptr<plat::Container> remoteVideoHolder;
    std::shared_ptr<plat::TextField> username_txt;
    std::shared_ptr<plat::Container> localVideoHolder;

    P2PUserCall p2pUserCall;
    EndCallListener endCallListener;
    std::shared_ptr<plat::OutgoingStream> sendStream;
    std::shared_ptr<plat::IncomingStream> recvStream;
    std::shared_ptr<plat::Camera> camera;
    std::shared_ptr<plat::VideoDisplay> localVideo;
    std::shared_ptr<plat::VideoDisplay> remoteVideo;
    std::unique_ptr<plat::IntervalTimer> timer;
    std::shared_ptr<ContentLoader> loader;

private:
    void handleEndCall();
    void streamStatus(const plat::StreamNotice& notice);
    void updateUI();
    void imageLoaded(const plat::ContainerPtr& picture);
    void closeSend();
    void closeRecv();

    plat::Host& m_host;
    plat::Scope m_scope;
    plat::ObjectPtr m_picture;  // the picture a call put into holder_mc
    std::uint64_t m_sendListener = 0, m_recvListener = 0;
};
