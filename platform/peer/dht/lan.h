// Finding members on the local network without a rendezvous service: a node
// announces where it listens on the group's multicast address every few
// seconds, in a small datagram signed with its key, and hands every valid
// announcement it hears from another node on to its runner as a node to
// bootstrap to.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

namespace plat::peer::dhtnet {

class Engine;

class LanDiscovery : public QObject {
public:
    // `address` is "a.b.c.d:port", a multicast group.
    LanDiscovery(Engine& engine, std::uint32_t network, const QString& address, int periodMs,
                 std::function<void(const QString& line)> trace);
    bool active() const { return socket_.state() == QAbstractSocket::BoundState; }
    // A node heard from, as "ip:port", and its peer id.
    std::function<void(const QString& hostPort, const QString& peerId)> onHeard;

    // The datagram for a node, and reading one (empty when it is not a valid
    // announcement of the given network, signed by the key it carries).
    static QByteArray announcement(const Engine& engine, std::uint32_t network, qint64 nowMs);
    struct Heard {
        quint16 port = 0;
        QString peerId;
    };
    static std::optional<Heard> read(const QByteArray& datagram, std::uint32_t network, qint64 nowMs);

private:
    void announce();
    void receive();

    Engine& engine_;
    std::uint32_t network_;
    QHostAddress group_;
    quint16 port_ = 0;
    QUdpSocket socket_;
    QTimer timer_;
    std::function<void(const QString&)> trace_;
};

}  // namespace plat::peer::dhtnet
