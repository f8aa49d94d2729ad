/*
 * Finds members of the same network by IPv4 multicast. A timer sends out this node's port and
 * public key, signed by the engine; incoming datagrams are drained when the socket reports them,
 * and one that passes the checks in read() reaches onHeard as an address and a peer id. If the
 * address or the socket is unusable, the constructor traces it and the object stays silent.
 */
#include "lan.h"

#include "engine.h"
#include "wire.h"

#include <opendht/crypto.h>

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QNetworkDatagram>

namespace plat::peer::dhtnet {

namespace {
constexpr qsizetype kMaxDatagram = 2048;
}

LanDiscovery::LanDiscovery(Engine& engine, std::uint32_t network, const QString& address, int periodMs,
                           std::function<void(const QString&)> trace)
    : engine_(engine), network_(network), trace_(std::move(trace)) {
    const int colon = address.lastIndexOf(':');
    group_ = QHostAddress(address.left(colon));
    bool ok = false;
    port_ = address.mid(colon + 1).toUShort(&ok);
    if (colon <= 0 || !ok || group_.protocol() != QAbstractSocket::IPv4Protocol || !group_.isMulticast()) {
        trace_("peer group: the multicast address " + address + " is not usable");
        return;
    }
    // Sharing the port lets several members on one machine listen on it side by side.
    if (!socket_.bind(QHostAddress::AnyIPv4, port_, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
        !socket_.joinMulticastGroup(group_)) {
        trace_("peer group: no local network discovery on " + address + ": " + socket_.errorString());
        socket_.close();
        return;
    }
    // Announcements stay on the local network.
    socket_.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    // Loopback lets members on the same machine hear each other; the node's own announcements come
    // back too and are dropped in receive().
    socket_.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] { receive(); });
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { announce(); });
    timer_.start(periodMs);
    announce();
}

QByteArray LanDiscovery::announcement(const Engine& engine, std::uint32_t network, qint64 nowMs) {
    QCborMap body;
    body.insert(QStringLiteral("n"), qint64(network));
    body.insert(QStringLiteral("p"), int(engine.boundPort()));
    body.insert(QStringLiteral("k"), engine.packedPublicKey());
    body.insert(QStringLiteral("t"), nowMs);
    // The body travels as the exact bytes that were signed, so the receiver checks the signature
    // without encoding the map again.
    const QByteArray bytes = body.toCborValue().toCbor();
    QCborMap d;
    d.insert(QStringLiteral("b"), bytes);
    d.insert(QStringLiteral("s"), engine.sign(bytes));
    return d.toCborValue().toCbor();
}

std::optional<LanDiscovery::Heard> LanDiscovery::read(const QByteArray& datagram, std::uint32_t network, qint64 nowMs) {
    if (datagram.isEmpty() || datagram.size() > kMaxDatagram) return std::nullopt;
    const QCborValue d = QCborValue::fromCbor(datagram);
    if (!d.isMap()) return std::nullopt;
    const QCborValue b = d.toMap().value(QStringLiteral("b")), s = d.toMap().value(QStringLiteral("s"));
    if (!b.isByteArray() || !s.isByteArray()) return std::nullopt;
    const QCborValue bv = QCborValue::fromCbor(b.toByteArray());
    if (!bv.isMap()) return std::nullopt;
    const QCborMap body = bv.toMap();
    const QCborValue n = body.value(QStringLiteral("n")), p = body.value(QStringLiteral("p")),
                     k = body.value(QStringLiteral("k")), t = body.value(QStringLiteral("t"));
    if (!n.isInteger() || !p.isInteger() || !k.isByteArray() || !t.isInteger()) return std::nullopt;
    // The upper bound protects the narrowing below: 65536 would become port 0 as a quint16.
    if (n.toInteger() != qint64(network) || p.toInteger() <= 0 || p.toInteger() > 65535) return std::nullopt;
    if (std::abs(t.toInteger() - nowMs) > kSkewToleranceMs) return std::nullopt;
    try {
        // The peer id is computed from the key that checks the signature, so a sender can only
        // announce the id of a key it can sign with. Key bytes that do not parse throw and count
        // as a failed check.
        const QByteArray kb = k.toByteArray(), bb = b.toByteArray(), sb = s.toByteArray();
        dht::crypto::PublicKey key(reinterpret_cast<const uint8_t*>(kb.constData()), std::size_t(kb.size()));
        if (!key.checkSignature(reinterpret_cast<const uint8_t*>(bb.constData()), std::size_t(bb.size()),
                                reinterpret_cast<const uint8_t*>(sb.constData()), std::size_t(sb.size())))
            return std::nullopt;
        return Heard{quint16(p.toInteger()), QString::fromStdString(key.getLongId().toString())};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void LanDiscovery::announce() {
    if (!engine_.ready()) return;
    socket_.writeDatagram(announcement(engine_, network_, QDateTime::currentMSecsSinceEpoch()), group_, port_);
}

void LanDiscovery::receive() {
    while (socket_.hasPendingDatagrams()) {
        // Reads one byte over the limit: a 3000-byte datagram is cut to 2049 bytes and fails the
        // size check in read(), while a cut to 2048 would pass it.
        const QNetworkDatagram d = socket_.receiveDatagram(kMaxDatagram + 1);
        const auto heard = read(d.data(), network_, QDateTime::currentMSecsSinceEpoch());
        if (!heard || heard->peerId == engine_.peerId()) continue;
        const QHostAddress from(d.senderAddress().toIPv4Address());
        // The IP comes from the packet but the port from the signed body, since the packet's
        // source port belongs to the discovery socket, not to the node.
        if (onHeard) onHeard(from.toString() + ':' + QString::number(heard->port), heard->peerId);
    }
}

}  // namespace plat::peer::dhtnet
