// The peer group layer on the real network: OpenDHT nodes that find each
// other through rendezvous nodes (and on the local network), where every
// posting and directed message is signed by its sender and checked by its
// receiver.
//
// How a group lives on the network:
// - each member puts a short signed record on the group's member key every
//   few seconds; its first record is a neighbour connected, and no word of
//   it (record or posting) for a record's lifetime, while this member goes
//   on hearing its own records, a neighbour disconnected: a member that
//   exits and one that is killed look alike;
// - postings are signed values on the group's posting key, each with a fresh
//   value id, which every member listens to;
// - a directed message goes to the chosen member's inbox, encrypted to it and
//   signed by the node that sent it on; inside is the originator's own signed
//   value, so a relayed message still names who wrote it.
// Whatever fails a check is dropped with one trace line.
#pragma once

#include "engine.h"
#include "peergroup.h"
#include "wire.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace plat {
class Host;
}

namespace plat::peer::dhtnet {

struct NetOptions {
    QString bindAddress;         // IPv4 address members listen on; empty: every interface
    QStringList moreRendezvous;  // further rendezvous nodes, "host:port"
    bool lanDiscovery = true;    // announce and listen on the local network
    // Searched from the moment the connection starts (a group's own
    // multicast address is added when it is joined): without a rendezvous
    // node, members found there are what lets the connection come up.
    QString lanAddress = QStringLiteral("239.255.255.254:30000");
    unsigned keyBits = 2048;
    int connectTimeoutMs = 30'000;  // while nobody answers, the connection keeps trying this long
    int lanAnnounceMs = 3000;
    int memberRefreshMs = kMemberRefreshMs;
    // How often the node checks whether it is cut off: often, so that a
    // healed split is found soon (restarts have their own spacing).
    int cutOffCheckMs = 2000;
    std::function<void(const QString&)> trace;  // default: stderr
};

// Makes connections on the real network. `post` carries work from the
// library's threads to the app's thread (the host's thread-safe post).
class DhtPeerService : public PeerService {
public:
    DhtPeerService(Engine::Poster post, NetOptions options = {});
    // The service of one host: the library's reports reach the host's thread
    // through its scheduler's post, under its app-wide scope, and what is
    // dropped goes to its trace (unless the options name another).
    static std::shared_ptr<DhtPeerService> forHost(Host& host, NetOptions options = {});
    std::shared_ptr<Connection> createConnection() override;

private:
    Engine::Poster post_;
    NetOptions options_;
};

}  // namespace plat::peer::dhtnet
