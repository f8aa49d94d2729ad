// One side of a real call between members of the in-process group: the
// member, its media on loopback (GStreamer's WebRTC stack with the synthetic
// camera and microphone), its call screen and its call manager. The call
// test and the call bench make their two members with it.
#pragma once

#include "../peer_map/swarm.h"
#include "callmanager.h"
#include "gst_media.h"
#include "videosession.h"

#include <memory>

struct Phone {
    Member* m = nullptr;
    std::shared_ptr<plat::media::GstMediaStreams> media;
    std::shared_ptr<VideoSession> screen;
    std::unique_ptr<CallManager> calls;

    // The call screen finds a peer's card with `card` and hands the end of
    // a call to `endCall`; the call manager then drives both.
    void init(VideoSession::P2PUserCall card, VideoSession::EndCallListener endCall) {
        screen->init(std::move(card), std::move(endCall));
        calls->init(m->session.get(), screen.get());
    }
};

// Media on loopback for `host`, playing what it receives only with
// `soundOutput` (a sound server to play on).
inline std::shared_ptr<plat::media::GstMediaStreams> loopbackMedia(plat::Host& host, bool soundOutput) {
    plat::media::MediaOptions o;
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    o.soundOutput = soundOutput;
    return std::make_shared<plat::media::GstMediaStreams>(host, o);
}

// Member `name` of `swarm` as a phone, not yet initialised (Phone::init).
// With `echoTrace` its trace goes to stderr from the start.
inline std::unique_ptr<Phone> addPhone(Swarm& swarm, const QString& name, bool soundOutput, bool echoTrace = false) {
    using namespace plat::media;
    auto p = std::make_unique<Phone>();
    p->m = &swarm.add(name);
    plat::Host& host = *p->m->host;
    if (echoTrace) host.trace().setEcho(true);
    p->media = loopbackMedia(host, soundOutput);
    host.services().media = p->media;
    host.services().cameras = std::make_shared<GstCameras>(DeviceChoice::Synthetic);
    host.services().microphones = std::make_shared<GstMicrophones>(DeviceChoice::Synthetic);
    p->screen = std::make_shared<VideoSession>(host);
    p->calls = std::make_unique<CallManager>(host);
    return p;
}
