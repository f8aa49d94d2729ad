// Media streams of a call over direct peer connections: an outgoing stream
// that publishes the own camera and microphone under a name, and an
// incoming stream that plays a named stream of one member, known by its
// peer id. The peer group connection carries what the two sides need to
// find each other; the pictures and sound go over a connection of their
// own between the two members.
//
// Everything here runs on the app's thread: notices and decoded frames are
// posted to it by implementations that work on threads of their own.
#pragma once

#include "camera.h"
#include "core.h"
#include "microphone.h"

#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace plat::peer {
class Connection;
}

namespace plat {

// The codes of stream notices.
namespace StreamCode {
inline const QString PublishStart = QStringLiteral("Stream.Publish.Start");
inline const QString PlayStart = QStringLiteral("Stream.Play.Start");
inline const QString Connected = QStringLiteral("Stream.Connect.Success");
inline const QString ConnectFailed = QStringLiteral("Stream.Connect.Failed");
inline const QString Closed = QStringLiteral("Stream.Connect.Closed");
inline const QString Failed = QStringLiteral("Stream.Failed");
inline const QString FirstFrame = QStringLiteral("Stream.Video.FirstFrame");
}  // namespace StreamCode

struct StreamNotice {
    QString code;
    QString detail;  // for the trace
};

using StreamListenerId = std::uint64_t;

class MediaStream {
public:
    virtual ~MediaStream() = default;
    // Ends everything the stream runs; no notice follows.
    virtual void close() = 0;

    StreamListenerId onStatus(const Scope& scope, std::function<void(const StreamNotice&)> fn) {
        const StreamListenerId id = next_++;
        listeners_[id] = {scope, std::move(fn)};
        return id;
    }
    void removeStatusListener(StreamListenerId id) { listeners_.erase(id); }

protected:
    void notify(const StreamNotice& n) {
        const auto snapshot = listeners_;
        for (const auto& [id, l] : snapshot)
            if (l.first.isOpen() && listeners_.count(id)) l.second(n);
    }

private:
    StreamListenerId next_ = 1;
    std::map<StreamListenerId, std::pair<Scope, std::function<void(const StreamNotice&)>>> listeners_;
};

class OutgoingStream : public MediaStream {
public:
    virtual void publish(const QString& name) = 0;
    // Null detaches.
    virtual void attachCamera(std::shared_ptr<Camera> camera) = 0;
    virtual void attachMicrophone(std::shared_ptr<Microphone> microphone) = 0;
};

class IncomingStream : public MediaStream {
public:
    virtual void play(const QString& name) = 0;
    // Seconds the stream has played so far.
    virtual double time() const = 0;
    // Decoded pictures, on the app's thread.
    virtual FrameListenerId onFrame(const Scope& scope, std::function<void(const QImage&)> fn) = 0;
    virtual void removeFrameListener(FrameListenerId id) = 0;
};

// The host's media service. The outgoing stream of a call is served only to
// the member that an incoming stream on the same connection plays from.
class MediaStreams {
public:
    virtual ~MediaStreams() = default;
    virtual std::shared_ptr<OutgoingStream> createOutgoing(const std::shared_ptr<peer::Connection>& connection) = 0;
    virtual std::shared_ptr<IncomingStream> createIncoming(const std::shared_ptr<peer::Connection>& connection,
                                                           const QString& peerId) = 0;
};

}  // namespace plat
