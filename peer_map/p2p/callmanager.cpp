/*
 * Runs one call at a time as a small state machine, driven by the user's action through
 * handleUserRequest and by the peer messages that init subscribes to. Each side tells the other of
 * its steps through sendTo, which needs the session from init, while report tells local listeners.
 * The streams start once a call is accepted on either side and end through endSession.
 * currentState, remotePeerID and the awaiting flags decide together which messages count, and they
 * are mostly set before a report goes out, because a listener may call back into the manager.
 */
#include "callmanager.h"

#include "events/statusinfoevent.h"
#include "host.h"
#include "p2psession.h"

#include <cmath>
#include <numbers>

CallManager::CallManager(plat::Host& host) : m_host(host), m_scope(host.scope().child()) {}

// The handlers and the ring tone's scope live under m_scope, and the handlers capture `this`, so
// the scope is closed before the members go.
CallManager::~CallManager() {
    stopRing();
    m_scope.close();
}

void CallManager::init(P2PSession* session, CallScreen* screen) {
    p2pSession = session;
    videoSession = screen;
    if (!p2pSession) return;
    // One "acceptedCall" reaches the change of state first, then the start
    // of the streams: listeners run in the order they were added.
    p2pSession->listenFor<PeerMessageEvent>(PeerMessageEvent::INCOMING_CALL, m_scope,
                                            [this](const PeerMessageEvent& e) { incomingCallHandler(e); });
    p2pSession->listenFor<PeerMessageEvent>(PeerMessageEvent::ACCEPTED_CALL, m_scope,
                                            [this](const PeerMessageEvent& e) { acceptedCallHandler(e); });
    // Has to stay after the listener above: acceptedCallHandler sets m_acceptedBy, and without it
    // remoteAcceptedEventHandler returns at once and no stream starts.
    p2pSession->listenFor<PeerMessageEvent>(PeerMessageEvent::ACCEPTED_CALL, m_scope,
                                            [this](const PeerMessageEvent& e) { remoteAcceptedEventHandler(e); });
    p2pSession->listenFor<PeerMessageEvent>(PeerMessageEvent::REJECTED_CALL, m_scope,
                                            [this](const PeerMessageEvent& e) { rejectedCallHandler(e); });
    p2pSession->listenFor<PeerMessageEvent>(PeerMessageEvent::END_CALL, m_scope,
                                            [this](const PeerMessageEvent& e) { endCallHandler(e); });
}

// One user action serves all states: it dials when normal, hangs up when dialing or active, and
// accepts when incoming. `peerID` counts only when dialing; the other branches act on
// remotePeerID. The result is the state after the action.
QString CallManager::handleUserRequest(const QString& peerID) {
    if (currentState == NORMAL) {
        remotePeerID = peerID;
        currentState = DIALING;
        placeOutgoingCall(peerID);
    } else if (currentState == DIALING) {
        stopRing();
        endCurrentCall();
    } else if (currentState == INCOMING) {
        stopRing();
        currentState = ACTIVE;
        acceptImcomingCall(remotePeerID);
    } else {
        endCurrentCall();
    }
    return currentState;
}

void CallManager::endCurrentCall() {
    currentState = NORMAL;
    m_awaitingAnswer = false;
    m_acceptedBy.clear();
    report(NORMAL, remotePeerID);
    stopRing();
    // remotePeerID is kept when a call ends, so this test holds the message back only before the
    // first call.
    if (!remotePeerID.isNull()) sendTo(PeerMessageEvent::END_CALL, remotePeerID);
    m_awaitingEnd = false;
    if (videoSession) videoSession->endSession();
}

void CallManager::placeOutgoingCall(const QString& peerID) {
    sendTo(PeerMessageEvent::INCOMING_CALL, peerID);
    // Set before the report: if a listener ends the call from there, endCurrentCall clears the
    // flag and it stays cleared.
    m_awaitingAnswer = true;
    report(DIALING, peerID);
}

void CallManager::acceptImcomingCall(const QString& peerID) {
    if (!sendTo(PeerMessageEvent::ACCEPTED_CALL, peerID)) return;
    report(ACTIVE, peerID);
    m_awaitingEnd = true;
    if (!videoSession) return;
    const auto connection = p2pSession ? p2pSession->getConnection() : nullptr;
    videoSession->startLocalStream(connection);
    videoSession->startRemoteStream(connection, peerID);
}

void CallManager::rejectImcomingCall(const QString& peerID) {
    sendTo(PeerMessageEvent::REJECTED_CALL, peerID);
    m_awaitingEnd = true;
}

void CallManager::incomingCallHandler(const PeerMessageEvent& e) {
    const QString& sender = e.message.sender.id;
    if (currentState == NORMAL) {
        currentState = INCOMING;
        remotePeerID = sender;
        report(INCOMING, sender);
        ring();
        m_awaitingEnd = true;
    } else {
        // A caller turned away leaves currentState and remotePeerID as they are, so the call under
        // way goes on.
        rejectImcomingCall(sender);
    }
}

void CallManager::acceptedCallHandler(const PeerMessageEvent& e) {
    const QString& sender = e.message.sender.id;
    // Only the member being dialed can accept. A repeated acceptance finds the state already
    // active and stops here.
    if (currentState != DIALING || sender != remotePeerID) return;
    currentState = ACTIVE;
    m_acceptedBy = sender;
    report(ACTIVE, sender);
}

void CallManager::remoteAcceptedEventHandler(const PeerMessageEvent& e) {
    // Only the acceptance just acted on, and only while it still stands (a
    // listener of the report may have ended the call already).
    const QString& sender = e.message.sender.id;
    // Qt compares a null string as equal to an empty one, so isNull is tested apart; otherwise a
    // sender with an empty id would match a cleared m_acceptedBy.
    if (!m_awaitingAnswer || m_acceptedBy.isNull() || sender != m_acceptedBy) return;
    m_acceptedBy.clear();
    m_awaitingAnswer = false;
    if (currentState != ACTIVE || remotePeerID != sender) return;
    m_awaitingEnd = true;
    if (!videoSession) return;
    const auto connection = p2pSession ? p2pSession->getConnection() : nullptr;
    videoSession->startLocalStream(connection);
    videoSession->startRemoteStream(connection, sender);
}

// No endSession here: streams start only after an acceptance, so a call still being dialed has
// none.
void CallManager::rejectedCallHandler(const PeerMessageEvent& e) {
    const QString& sender = e.message.sender.id;
    if (!m_awaitingAnswer || currentState != DIALING || sender != remotePeerID) return;
    m_awaitingAnswer = false;
    currentState = NORMAL;
    report(NORMAL, sender);
}

void CallManager::endCallHandler(const PeerMessageEvent& e) {
    const QString& sender = e.message.sender.id;
    // rejectImcomingCall sets m_awaitingEnd too, so the sender has to be compared: an "endCall"
    // from a caller who was turned away must not end the call with remotePeerID.
    if (!m_awaitingEnd || sender != remotePeerID) return;
    m_awaitingEnd = false;
    m_awaitingAnswer = false;
    m_acceptedBy.clear();
    currentState = NORMAL;
    stopRing();
    report(NORMAL, sender);
    // Unlike endCurrentCall, nothing is sent back, so the two sides do not answer each other's
    // ending.
    if (videoSession) videoSession->endSession();
}

// True means the message was handed to the session, not that it arrived. False means there is no
// session, no group or no member with that id.
bool CallManager::sendTo(const QString& type, const QString& peerID) {
    if (!p2pSession || !p2pSession->chatGroup) return false;
    for (const UserObject& u : p2pSession->chatGroup->groupUserList) {
        if (u.id == peerID) {
            p2pSession->sendCallEvent(type, {u});
            return true;
        }
    }
    return false;
}

void CallManager::report(const QString& status, const QString& peerID) {
    dispatch(StatusInfoEvent(StatusInfoEvent::CALL_STATUS_INFO, status, peerID));
}

void CallManager::ring() {
    stopRing();
    const auto& sound = m_host.services().sound;
    if (!sound) return;
    ringer = m_scope.child();
    QString error;
    ringerChannel = sound->play(plat::SoundFormat{kRingRate, kRingChannels, kRingFrames}, *ringer,
                                [](const plat::SampleRequest& r) { return ringTone(r); }, &error);
    if (!ringerChannel) {
        // No output device: the call is offered all the same, only silently.
        m_host.trace().write(QStringLiteral("ring tone: ") + error);
        // stopRing returns early when there is no channel, so it would never close this scope; it
        // is done here.
        ringer->close();
        ringer.reset();
    }
}

// Does nothing when no tone plays, so callers need not check first.
void CallManager::stopRing() {
    if (!ringerChannel) return;
    ringerChannel->stop();
    // Closing the sound's scope detaches the generator from it for good.
    if (ringer) ringer->close();
    ringer.reset();
    ringerChannel.reset();
}

int CallManager::ringTone(const plat::SampleRequest& r) {
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const int frames = std::min(r.frames, kRingFrames);
    const int channels = std::max(1, r.channels);
    for (int i = 0; i < frames; ++i) {
        // Counted from the start of the tone, not of this request, so the waves run on without a
        // jump from one request to the next.
        const double n = double(r.position + i);
        // Position within the 6 s cycle, from 0 up to 1. Frame 330750 is 1.25 cycles, so f is 0.25
        // and falls in the second part. The first part lasts about 0.4 s, the second runs to about
        // 2 s, and the rest is silence.
        const double f = n / double(kRingCycle) - std::floor(n / double(kRingCycle));
        double s = 0.0;
        if (f < 0.066) {
            s = 0.4 * std::sin(twoPi * 784.0 * n / 44100.0);
        } else if (f < 0.333) {
            // Four sines at 0.2 each add up to 0.8 at most, which stays within the float sample
            // range of -1 to 1.
            s = 0.2 * (std::sin(twoPi * 646.0 * n / 44100.0) + std::sin(twoPi * 672.0 * n / 44100.0) +
                       std::sin(twoPi * 1034.0 * n / 44100.0) + std::sin(twoPi * 1060.0 * n / 44100.0));
        }
        // Samples are interleaved, the same value on each channel: in stereo, frame 3 fills
        // data[6] and data[7].
        for (int c = 0; c < channels; ++c) r.data[std::size_t(i) * channels + c] = float(s);
    }
    return frames;
}
