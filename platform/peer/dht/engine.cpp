/*
 * Runs one OpenDHT node with its own identity and brings what it reports back to the app's thread.
 * A helper thread makes the identity and starts the node, then posts the results home; until then
 * the engine is not ready, and puts, listens and restarts are ignored. Callbacks from the runner
 * hold only a weak reference to the shared core and lock it inside the posted work, so replacing
 * the core in stop() silences whatever is still queued. The core also keeps the listens, which a
 * restart sends out again on the fresh runner.
 */
#include "engine.h"

#include "wire.h"

#include <opendht/crypto.h>
#include <opendht/dhtrunner.h>
#include <opendht/network_utils.h>
#include <opendht/value.h>

#include <random>

namespace plat::peer::dhtnet {

// What the runner's threads may reach: only through the poster, and only
// while the engine lives (they hold a weak reference).
struct Engine::Core {
    // Raw, but good for as long as the core can be locked on the app's thread: stop() drops the
    // core before the engine goes away.
    Engine* owner = nullptr;
    // Holds what is needed to send the listen out again: restart() reuses key and type, keeps fn,
    // and replaces only the library's token. The map key is the engine's own token, so callers
    // keep theirs across restarts.
    struct Listen {
        std::string key;
        std::uint16_t type = 0;
        std::shared_future<size_t> token;
        ValuesFn fn;
    };
    std::map<std::uint64_t, Listen> listens;
    std::map<std::uint64_t, std::function<void(bool)>> dones;
    std::uint64_t next = 0;
    // Counts the runners: a runner stopped for a fresh one still reports
    // (every value it held, as expired), which is not news about the network.
    std::uint64_t runnerGeneration = 0;
};

namespace {

// Hashes the text, so members that use the same text meet at the same key without exchanging the
// hash.
dht::InfoHash keyOf(const std::string& text) {
    return dht::InfoHash::get(text);
}

QString hostPortOf(const dht::SockAddr& a) {
    return QString::fromStdString(a.toString());
}

}  // namespace

Engine::Engine(Poster post) : post_(std::move(post)), core_(std::make_shared<Core>()) {
    core_->owner = this;
}

Engine::~Engine() {
    stop();
}

void Engine::post(std::function<void(Core&)> fn) const {
    std::weak_ptr<Core> weak = core_;
    post_([weak, fn = std::move(fn)] {
        if (auto core = weak.lock()) fn(*core);
    });
}

std::uint64_t Engine::randomId() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uint64_t id = 0;
    while (id == 0) id = gen();
    return id;
}

void Engine::start(const Options& options) {
    if (started_) return;
    started_ = true;
    options_ = options;
    runner_ = std::make_unique<dht::DhtRunner>();
    // The weak reference, not `this`, crosses to the threads.
    std::weak_ptr<Core> weak = core_;
    Poster poster = post_;
    // A raw pointer is enough: stop() joins the starter before touching the runner, and restart()
    // does nothing until ready_ is set, which happens after the thread's last use of it.
    dht::DhtRunner* runner = runner_.get();
    starter_ = std::thread([options, weak, poster, runner] {
        // Key generation takes up to a few hundred milliseconds.
        auto identity = dht::crypto::generateIdentity("touchapps-member", {}, options.keyBits);
        runNode(*runner, options, identity, options.port, weak, poster, options.bootstrap);
        const QString bound = hostPortOf(runner->getBound(AF_INET));
        // The thread writes no member itself; identity, address and ready_ are set in posted work,
        // so they need no lock. ready_ is set before onReady runs, so the handler can already
        // listen and put.
        poster([weak, identity, bound] {
            auto core = weak.lock();
            if (!core) return;
            Engine* self = core->owner;
            self->key_ = identity.first;
            self->cert_ = identity.second;
            self->peerId_ = QString::fromStdString(identity.second->getLongId().toString());
            self->bound_ = bound;
            self->ready_ = true;
            if (self->onReady) self->onReady();
        });
    });
}

// Serves both the first start and restarts. Throws when the address does not resolve or the port
// cannot be bound; restart() relies on that to fall back to another port.
void Engine::runNode(dht::DhtRunner& runner, const Options& options, const dht::crypto::Identity& identity,
                     quint16 port, std::weak_ptr<Core> weak, Poster poster, const QStringList& bootstrap) {
    dht::DhtRunner::Config config;
    config.threaded = true;
    config.dht_config.id = identity;
    config.dht_config.node_config.network = options.network;
    config.dht_config.cert_cache_all = true;
    const std::string ip = options.bindAddress.isEmpty() ? "0.0.0.0" : options.bindAddress.toStdString();
    config.bind4 = dht::SockAddr::resolve(ip, std::to_string(port)).at(0);

    dht::DhtRunner::Context context;
    context.statusChangedCallback = [weak, poster](dht::NodeStatus v4, dht::NodeStatus v6) {
        // The statuses are ordered, so the larger is the better of the two families: Connecting
        // with Connected counts as connected, Disconnected with Connecting does not.
        const bool connected = std::max(v4, v6) == dht::NodeStatus::Connected;
        poster([weak, connected] {
            if (auto core = weak.lock()) {
                core->owner->up_ = connected;
                if (core->owner->onStatus) core->owner->onStatus(connected);
            }
        });
    };
    // Only IPv4 on the given address: a member listens where it says it does.
    context.sock = std::make_unique<dht::net::UdpSocket>(config.bind4, dht::SockAddr{});
    runner.run(config, std::move(context));
    registerTypes(runner);  // the runner holds its types only once it runs
    for (const auto& b : bootstrap) {
        const int colon = b.lastIndexOf(':');
        if (colon > 0) runner.bootstrap(b.left(colon).toStdString(), b.mid(colon + 1).toStdString());
    }
}

void Engine::restart(const QStringList& nodes) {
    if (!ready_) return;
    // Read before join(), while the old runner still holds its socket; the new one asks for the
    // same port so that addresses already handed out stay good.
    const quint16 port = runner_->getBoundPort(AF_INET);
    ++core_->runnerGeneration;
    runner_->join();
    runner_ = std::make_unique<dht::DhtRunner>();
    QStringList bootstrap = options_.bootstrap;
    for (const auto& n : nodes)
        if (!bootstrap.contains(n)) bootstrap << n;
    const dht::crypto::Identity identity{key_, cert_};
    try {
        runNode(*runner_, options_, identity, port, core_, post_, bootstrap);
    } catch (const std::exception&) {
        // The port was taken meanwhile: anywhere else will do, the records
        // say where.
        runner_ = std::make_unique<dht::DhtRunner>();
        runNode(*runner_, options_, identity, 0, core_, post_, bootstrap);
        bound_ = hostPortOf(runner_->getBound(AF_INET));
    }
    // Each listen keeps its engine token but captures the new generation, so reports from the
    // previous runner that are still queued fail the comparison in startListen().
    for (auto& [token, l] : core_->listens) l.token = startListen(l.key, l.type, token);
}

void Engine::stop() {
    if (!started_) return;
    // The order matters: the starter may still be inside runNode() with the runner, so it has to
    // finish before the runner is joined. This can wait for key generation.
    if (starter_.joinable()) starter_.join();
    if (runner_) runner_->join();
    // Anything already on its way finds the core gone.
    core_ = std::make_shared<Core>();
    core_->owner = this;
    ready_ = false;
    up_ = false;
}

std::shared_ptr<dht::crypto::PublicKey> Engine::publicKey() const {
    if (!key_) return {};
    return key_->getSharedPublicKey();
}

QStringList Engine::addresses() const {
    QStringList out;
    if (!ready_) return out;
    // The wildcard address is of no use to another node, so it is left out. The public addresses
    // below get the bound port in place of the reported one, and duplicates are dropped.
    if (!bound_.startsWith(QLatin1String("0.0.0.0"))) out << bound_;
    const auto port = runner_->getBoundPort(AF_INET);
    for (const auto& a : runner_->getPublicAddress(AF_INET)) {
        dht::SockAddr withPort = a;
        withPort.setPort(port);
        const QString s = hostPortOf(withPort);
        if (!out.contains(s)) out << s;
    }
    return out;
}

void Engine::bootstrap(const QString& hostPort) {
    if (!ready_) return;
    const int colon = hostPort.lastIndexOf(':');
    if (colon <= 0) return;
    // Resolving a name would block; members only ever hand over numeric
    // addresses here.
    dht::SockAddr addr;
    try {
        addr = dht::SockAddr::resolve(hostPort.left(colon).toStdString(), hostPort.mid(colon + 1).toStdString()).at(0);
    } catch (...) {
        return;
    }
    runner_->bootstrap(addr);
}

void Engine::connectivityChanged() {
    if (ready_) runner_->connectivityChanged();
}

// Tokens start at 1, so a result of 0 means that nothing was started, and cancelling 0 does
// nothing. The library's listen begins before the map entry exists; its reports still find the
// entry because the poster runs them later on the app's thread.
std::uint64_t Engine::listen(const std::string& key, std::uint16_t type, ValuesFn fn) {
    if (!ready_) return 0;
    const std::uint64_t token = ++core_->next;
    core_->listens.emplace(token, Core::Listen{key, type, startListen(key, type, token), std::move(fn)});
    return token;
}

std::shared_future<size_t> Engine::startListen(const std::string& key, std::uint16_t type, std::uint64_t token) {
    std::weak_ptr<Core> weak = core_;
    Poster poster = post_;
    const std::uint64_t generation = core_->runnerGeneration;
    return runner_
        ->listen(
            keyOf(key),
            [weak, poster, token, generation](const std::vector<std::shared_ptr<dht::Value>>& values, bool expired) {
                // The lookup happens when the posted work runs, not when the library reports, so a
                // listen cancelled in between gets nothing more.
                poster([weak, token, generation, values, expired] {
                    auto core = weak.lock();
                    if (!core || core->runnerGeneration != generation) return;
                    auto it = core->listens.find(token);
                    if (it != core->listens.end() && it->second.fn) {
                        auto fn = it->second.fn;  // the callback may cancel its own listen
                        fn(values, expired);
                    }
                });
                return true;
            },
            dht::Value::TypeFilter(type))
        .share();
}

void Engine::cancelListen(std::uint64_t token) {
    auto it = core_->listens.find(token);
    if (it == core_->listens.end()) return;
    if (runner_ && ready_) runner_->cancelListen(keyOf(it->second.key), it->second.token);
    core_->listens.erase(it);
}

void Engine::putSigned(const std::string& key, std::shared_ptr<dht::Value> value) {
    if (!ready_) return;
    runner_->putSigned(keyOf(key), std::move(value), [](bool) {});
}

// Signs the given value itself and hands the same pointer back; before the identity exists it
// comes back unsigned.
std::shared_ptr<dht::Value> Engine::signHere(std::shared_ptr<dht::Value> value) const {
    if (key_) value->sign(*key_);
    return value;
}

// Before the node is ready the value is dropped and done is not called. Otherwise the outcome is
// posted, and it is lost if the engine stops first.
void Engine::put(const std::string& key, std::shared_ptr<dht::Value> value, std::function<void(bool)> done) {
    if (!ready_) return;
    std::weak_ptr<Core> weak = core_;
    Poster poster = post_;
    runner_->put(keyOf(key), std::move(value), [weak, poster, done](bool ok) {
        if (!done) return;
        poster([weak, done, ok] {
            if (weak.lock()) done(ok);
        });
    });
}

void Engine::putEncrypted(const std::string& key, std::shared_ptr<dht::crypto::PublicKey> to,
                          std::shared_ptr<dht::Value> value, std::function<void(bool)> done) {
    if (!ready_ || !to) return;
    std::weak_ptr<Core> weak = core_;
    Poster poster = post_;
    runner_->putEncrypted(keyOf(key), to, std::move(value), [weak, poster, done](bool ok) {
        if (!done) return;
        poster([weak, done, ok] {
            if (weak.lock()) done(ok);
        });
    });
}

void Engine::cancelPut(const std::string& key, std::uint64_t valueId) {
    if (ready_) runner_->cancelPut(keyOf(key), valueId);
}

QByteArray Engine::sign(const QByteArray& bytes) const {
    if (!key_) return {};
    const dht::Blob sig = key_->sign(reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    return QByteArray(reinterpret_cast<const char*>(sig.data()), qsizetype(sig.size()));
}

QByteArray Engine::packedPublicKey() const {
    if (!key_) return {};
    dht::Blob b;
    key_->getPublicKey().pack(b);
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

quint16 Engine::boundPort() const {
    return ready_ ? runner_->getBoundPort(AF_INET) : 0;
}

}  // namespace plat::peer::dhtnet
