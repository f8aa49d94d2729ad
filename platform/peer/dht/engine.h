// One node of the real peer network: an OpenDHT runner with an identity of
// its own, seen from the app's thread.
//
// The runner works on threads of its own; everything it reports (status,
// listened values, put results) is handed to the poster given at
// construction, which must carry it to the app's thread. Callbacks run there
// only while the engine lives: after stop() or destruction nothing more
// arrives, even if it was already on its way.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dht {
class DhtRunner;
struct Value;
namespace crypto {
struct PublicKey;
struct PrivateKey;
class Certificate;
using Identity = std::pair<std::shared_ptr<PrivateKey>, std::shared_ptr<Certificate>>;
}  // namespace crypto
}  // namespace dht

namespace plat::peer::dhtnet {

class Engine {
public:
    using Poster = std::function<void(std::function<void()>)>;
    using ValuesFn = std::function<void(const std::vector<std::shared_ptr<dht::Value>>&, bool expired)>;

    struct Options {
        QStringList bootstrap;      // "host:port" of rendezvous nodes
        std::uint32_t network = 1;  // see networkIdOf
        QString bindAddress;        // IPv4 address to listen on; empty: every interface
        quint16 port = 0;           // 0: any free port
        unsigned keyBits = 2048;
    };

    explicit Engine(Poster post);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Makes the identity and starts the node, off the app's thread; onReady
    // follows.
    void start(const Options& options);
    // Stops the node and waits for its threads. Idempotent.
    void stop();

    bool ready() const { return ready_; }
    QString peerId() const { return peerId_; }  // empty until ready
    std::shared_ptr<dht::crypto::PublicKey> publicKey() const;
    // Where the node listens, as "ip:port" (the bound address, and the
    // public addresses other nodes report for it).
    QStringList addresses() const;

    std::function<void()> onReady;
    std::function<void(bool connected)> onStatus;  // on every change of the runner's status
    // The runner's latest status, also from before the node was ready (its
    // first answer can come back before that).
    bool up() const { return up_; }

    void bootstrap(const QString& hostPort);
    // Tells the library that the network came back, so that it searches
    // afresh instead of waiting on nodes it gave up on.
    void connectivityChanged();

    std::uint64_t listen(const std::string& key, std::uint16_t type, ValuesFn fn);
    void cancelListen(std::uint64_t token);
    // Starts the node again, with the same identity on the same port, and
    // bootstraps to the rendezvous nodes and `nodes`: every search begins
    // afresh, and every listen is sent out again under its token. Pending
    // puts are lost.
    void restart(const QStringList& nodes);
    // The library signs on its thread.
    void putSigned(const std::string& key, std::shared_ptr<dht::Value> value);
    // Signed here, by this node, for values put again unchanged (refreshes).
    std::shared_ptr<dht::Value> signHere(std::shared_ptr<dht::Value> value) const;
    void put(const std::string& key, std::shared_ptr<dht::Value> value, std::function<void(bool ok)> done = {});
    // Signed by this node and encrypted to `to`; the library does both on
    // its thread. `done` reports whether some node stored it.
    void putEncrypted(const std::string& key, std::shared_ptr<dht::crypto::PublicKey> to,
                      std::shared_ptr<dht::Value> value, std::function<void(bool ok)> done = {});
    void cancelPut(const std::string& key, std::uint64_t valueId);

    // This node's signature over `bytes`, and its public key as the library
    // packs it (for the local network's announcements).
    QByteArray sign(const QByteArray& bytes) const;
    QByteArray packedPublicKey() const;
    quint16 boundPort() const;

    // A random 64-bit value id (never the library's invalid id 0).
    static std::uint64_t randomId();

private:
    struct Core;
    void post(std::function<void(Core&)> fn) const;
    std::shared_future<size_t> startListen(const std::string& key, std::uint16_t type, std::uint64_t token);
    static void runNode(dht::DhtRunner& runner, const Options& options, const dht::crypto::Identity& identity,
                        quint16 port, std::weak_ptr<Core> weak, Poster poster, const QStringList& bootstrap);

    Poster post_;
    Options options_;
    std::shared_ptr<Core> core_;
    std::unique_ptr<dht::DhtRunner> runner_;
    std::shared_ptr<dht::crypto::PrivateKey> key_;
    std::shared_ptr<dht::crypto::Certificate> cert_;
    std::thread starter_;
    bool started_ = false;
    bool ready_ = false;
    bool up_ = false;
    QString peerId_;
    QString bound_;
};

}  // namespace plat::peer::dhtnet
