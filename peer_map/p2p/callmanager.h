// The app's video calls: at most one at a time, with one other member of
// the group. The user's call action and the call messages from the session
// drive the states "normal", "dialing", "incoming" and "active"; each change
// is reported as a "call_status" event for the member it concerns.
//
// Listening for a received call message is a flag tested in handlers that
// stay subscribed from init on, so that each message is acted on exactly
// while the call's state says it is awaited.
#pragma once

#include "callscreen.h"
#include "device/sound_output.h"
#include "events.h"
#include "events/peermessageevent.h"

#include <QString>

#include <memory>
#include <optional>

namespace plat {
class Host;
}
class P2PSession;

class CallManager : public plat::EventSource {
public:
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString DIALING = QStringLiteral("dialing");
    static inline const QString INCOMING = QStringLiteral("incoming");
    static inline const QString ACTIVE = QStringLiteral("active");

    // The ring tone's sound: 44100 stereo float frames a second, 8192 a request.
    static constexpr int kRingRate = 44100;
    static constexpr int kRingChannels = 2;
    static constexpr int kRingFrames = 8192;
    static constexpr std::int64_t kRingCycle = 264600;  // 6 s

    // The host gives the sound output and the scope everything of the
    // manager lives under; the collaborators come with init.
    explicit CallManager(plat::Host& host);
    ~CallManager() override;

    void init(P2PSession* p2pSession, CallScreen* videoSession);
    QString handleUserRequest(const QString& peerID);
    void endCurrentCall();

    void incomingCallHandler(const PeerMessageEvent& e);
    void acceptedCallHandler(const PeerMessageEvent& e);
    void rejectedCallHandler(const PeerMessageEvent& e);
    void endCallHandler(const PeerMessageEvent& e);

    // One answer of the ring tone: r.frames frames (8192 as the tone asks
    // for them) from frame r.position on, computed sample by sample.
    static int ringTone(const plat::SampleRequest& r);
    // Whether the ring tone plays now.
    bool ringing() const { return ringerChannel != nullptr; }

    QString currentState = NORMAL;
    QString remotePeerID;  // null until the first call
    P2PSession* p2pSession = nullptr;
    CallScreen* videoSession = nullptr;
    // The scope the ring tone's generator is attached under while it plays.
    std::optional<plat::Scope> ringer;
    std::shared_ptr<plat::SoundChannel> ringerChannel;

private:
    void remoteAcceptedEventHandler(const PeerMessageEvent& e);
    void placeOutgoingCall(const QString& peerID);
    void acceptImcomingCall(const QString& peerID);
    void rejectImcomingCall(const QString& peerID);
    void ring();
    void stopRing();
    // Sends to the first member of that id in the group user array, if any.
    bool sendTo(const QString& type, const QString& peerID);
    void report(const QString& status, const QString& peerID);

    plat::Host& m_host;
    plat::Scope m_scope;
    bool m_awaitingAnswer = false;  // an offer of the user's is out
    bool m_awaitingEnd = false;     // listening for "endCall"
    QString m_acceptedBy;           // the acceptance acceptedCallHandler acted on
};
