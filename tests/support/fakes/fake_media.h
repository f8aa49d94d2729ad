// Media streams without a network: they record what the call screen asks of
// them, and the test plays the far side (frames, play time, notices).
#pragma once

#include "device/media_streams.h"

#include <vector>

namespace testing {

// Needs no server: publish() itself raises the start notice. The stream also runs its devices,
// starting them when they are attached and stopping them on close.
class FakeOutgoingStream : public plat::OutgoingStream {
public:
    void publish(const QString& name) override {
        published.push_back(name);
        notify({plat::StreamCode::PublishStart, {}});
    }
    void attachCamera(std::shared_ptr<plat::Camera> c) override {
        camera = c;
        // Null is allowed and just leaves the stream without a camera.
        if (c) c->start();
    }
    void attachMicrophone(std::shared_ptr<plat::Microphone> m) override {
        microphone = m;
        if (m) m->start();
    }
    void close() override {
        closed = true;
        // The device pointers are kept after the close, so a test can still check that both were
        // stopped.
        if (camera) camera->stop();
        if (microphone) microphone->stop();
    }
    void sendNotice(const QString& code) { notify({code, {}}); }

    std::vector<QString> published;
    std::shared_ptr<plat::Camera> camera;
    std::shared_ptr<plat::Microphone> microphone;
    bool closed = false;
};

// Frames go straight to the listeners inside pushFrame, unlike those of FakeCamera, so no
// scheduler has to run. Neither play() nor close() has a say in it: a frame pushed after the close
// is still delivered.
class FakeIncomingStream : public plat::IncomingStream {
public:
    explicit FakeIncomingStream(QString peer) : peerId(std::move(peer)) {}
    void play(const QString& name) override { played.push_back(name); }
    double time() const override { return playTime; }
    plat::FrameListenerId onFrame(const plat::Scope& scope, std::function<void(const QImage&)> fn) override {
        const plat::FrameListenerId id = next_++;
        listeners_[id] = {scope, std::move(fn)};
        return id;
    }
    void removeFrameListener(plat::FrameListenerId id) override { listeners_.erase(id); }
    void close() override { closed = true; }

    // A decoded frame from the far side.
    void pushFrame(const QImage& frame) {
        // Works on a copy, since a listener that removes itself while called would otherwise erase
        // the map entry the loop stands on.
        const auto snapshot = listeners_;
        for (const auto& [id, l] : snapshot)
            if (l.first.isOpen()) l.second(frame);
    }
    void sendNotice(const QString& code) { notify({code, {}}); }
    // Counts listeners with a closed scope too, unlike FakeMapView::listeners(), so it falls only
    // through removeFrameListener.
    std::size_t frameListeners() const { return listeners_.size(); }

    QString peerId;
    std::vector<QString> played;
    double playTime = 0;
    bool closed = false;

private:
    plat::FrameListenerId next_ = 1;
    std::map<plat::FrameListenerId, std::pair<plat::Scope, std::function<void(const QImage&)>>> listeners_;
};

// Keeps the streams it makes in the order they were asked for, closed ones included, so a test can
// look at them after the call has ended.
class FakeMediaStreams : public plat::MediaStreams {
public:
    // The connection isn't used, so a null one will do.
    std::shared_ptr<plat::OutgoingStream> createOutgoing(const std::shared_ptr<plat::peer::Connection>&) override {
        outgoing.push_back(std::make_shared<FakeOutgoingStream>());
        return outgoing.back();
    }
    std::shared_ptr<plat::IncomingStream> createIncoming(const std::shared_ptr<plat::peer::Connection>&,
                                                         const QString& peerId) override {
        incoming.push_back(std::make_shared<FakeIncomingStream>(peerId));
        return incoming.back();
    }
    int running() const {
        int n = 0;
        // An open stream adds 1 and a closed one 0: two outgoing with one of them closed, and one
        // open incoming, make 2.
        for (const auto& s : outgoing) n += !s->closed;
        for (const auto& s : incoming) n += !s->closed;
        return n;
    }

    std::vector<std::shared_ptr<FakeOutgoingStream>> outgoing;
    std::vector<std::shared_ptr<FakeIncomingStream>> incoming;
};

}  // namespace testing
