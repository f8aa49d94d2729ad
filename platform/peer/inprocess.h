// The in-process network: a back-end of the peer group layer in which every
// member lives in this process, each on its own endpoint, and every delivery
// is a timed call on the member's clock. With a manual clock it is exact and
// repeatable: delays, loss (from a seeded source), a neighbour topology,
// members that leave cleanly or vanish, partitions that split and heal.
//
// Topology: members of a group are ordered by group address on the ring.
// With no neighbour bound everyone is a neighbour of everyone; with a bound
// of k, a member's neighbours are the k/2 members on either side of it in
// that order (a symmetric relation), so greedy routing toward the nearest
// address always reaches the member nearest it.
//
// A link that ends because a member left cleanly is reported after the
// delivery delay; one that ends because a member vanished or the network
// split is reported only after the link timeout, as a real transport would
// notice the silence.
#pragma once

#include "peergroup.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace plat::peer {

using TraceFn = std::function<void(const QString&)>;

class InProcessNetwork {
public:
    explicit InProcessNetwork(Scheduler& clock);
    ~InProcessNetwork();
    InProcessNetwork(const InProcessNetwork&) = delete;
    InProcessNetwork& operator=(const InProcessNetwork&) = delete;

    // One member's access to the network, to be given to its host as the
    // peer group service. Deliveries to the member run on `clock` under
    // `scope`; drops are written to `trace`.
    std::shared_ptr<PeerService> endpoint(Scheduler& clock, const Scope& scope, TraceFn trace);
    // Same, on the network's clock and a scope never closed, tracing nothing.
    std::shared_ptr<PeerService> endpoint();

    // Settings (take effect for what is sent afterwards).
    void setDelay(Ms oneWay);               // default 10 ms
    void setLoss(double probability);       // each delivery, default 0
    void setSeed(std::uint64_t seed);       // loss and key generation
    void setMaxNeighbors(int k);            // 0 (default): everyone
    void setLinkTimeout(Ms ms);             // default 30000 ms
    enum class Rendezvous { Up, Down, Rejecting, ShutDown };
    void setRendezvous(Rendezvous r);       // what the next connects meet

    // Faults.
    // The member's node disappears without a word: nothing reaches it or
    // leaves it any more; its neighbours notice after the link timeout.
    void vanish(const QString& peerId);
    // Splits the network: members in different lists can't reach each other;
    // members named in no list form one more side.
    void partition(const std::vector<QStringList>& sides);
    void heal();

    // Hostile input: raw bytes delivered to member `to` as if member `origin`
    // had posted them or sent them from `fromAddress`, past the sender's
    // checks but through the receiver's.
    void injectPosting(const QString& to, const QString& origin, const QByteArray& bytes);
    void injectDirected(const QString& to, const QString& origin, const QString& fromAddress,
                        const QByteArray& bytes, bool fromLocal = false);

    // Members currently in a group (by its identity text), peer ids.
    QStringList members(const QString& groupIdentity) const;

    struct Counters {
        std::uint64_t postsSent = 0, postsDelivered = 0;
        std::uint64_t directedSent = 0, directedDelivered = 0;
        std::uint64_t lost = 0, dropped = 0;
    };
    Counters counters() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};

}  // namespace plat::peer
