/*
 * Takes one session from connecting to exchanging call messages. connect() opens the connection,
 * its success notice leads to join(), and the group's own notice then completes the user record
 * and raises the status to CONNECTED_GROUP. Received call messages come from the group to
 * netStatus, which checks the sender before dispatching them; outgoing ones go through send().
 * `group` and `chatGroup` point to the same object.
 */
#include "p2psession.h"

#include "events/connectionstatusevent.h"
#include "events/peermessageevent.h"
#include "events/statusinfoevent.h"
#include "host.h"
#include "plaintext.h"
#include "wire.h"

#include <algorithm>

using plat::peer::ConnectionNotice;

P2PSession::P2PSession(plat::Host& host, QString server, QString key)
    : SERVER(std::move(server)), KEY(std::move(key)), m_host(host), m_scope(host.scope().child()) {}

// Ends the listeners that capture `this`.
P2PSession::~P2PSession() { m_scope.close(); }

void P2PSession::connect(UserPtr user) {
    myUser = std::move(user);
    auto service = m_host.services().peerGroup;
    if (!service) {
        m_host.trace().write(QStringLiteral("P2PSession: this host has no peer group service"));
        return;
    }
    connection = service->createConnection();
    // Attached before connecting, so that no notice of the attempt is missed.
    connection->onNotice(m_scope, [this](const plat::peer::ConnectionEvent& e) { netStatus(e); });
    // The two are joined without a separator, so SERVER must bring any that is needed.
    connection->connect(SERVER + KEY);
    changeStatus(ConnectionStatusEvent::CONNECTING);
}

// Needs a live `connection`, because the list's constructor joins the group through it.
void P2PSession::join() {
    chatGroup = std::make_shared<GroupChat>(m_host, connection, getGroupSpec(), myUser);
    group = chatGroup;
    group->onNetStatus(m_scope, [this](const UserList::NetStatus& e) { netStatus(e); });
}

QString P2PSession::getGroupSpec() const {
    plat::peer::GroupSpecifier spec(QStringLiteral("p2pvideochat"));
    spec.ipMulticast = true;
    spec.multicastAddress = QStringLiteral("239.255.255.254:30000");
    spec.serverChannel = true;
    spec.posting = true;
    spec.routing = true;
    return spec.toText(true);
}

void P2PSession::onConnect() { join(); }

void P2PSession::onDisconnect() { dispatch(plat::Event(CLOSE)); }

void P2PSession::onGroupConnect() {
    // This is the same record the presence list holds, so its announcements carry this address
    // too.
    myUser->id = connection->nearId();
    myUser->address = plat::peer::groupAddressOf(myUser->id);
    dispatch(plat::Event(CONNECT));
}

// False while only the connection is up: CONNECTED is not enough, the group must have been joined
// as well.
bool P2PSession::isConnected() const { return status == ConnectionStatusEvent::CONNECTED_GROUP; }
double P2PSession::getUserCount() const { return group ? group->estimatedMemberCount() : 0; }
double P2PSession::getNeighborCount() const { return group ? group->neighborCount() : 0; }

void P2PSession::statusWrite(const QString& text) {
    dispatch(StatusInfoEvent(StatusInfoEvent::CONN_STATUS_INFO, text));
}

void P2PSession::debugWrite(const QString& text) {
    if (debugMode) statusWrite(text);
}

void P2PSession::changeStatus(std::uint32_t code) {
    // Stored before the event, so a listener that reads the status sees the new one.
    status = code;
    dispatch(ConnectionStatusEvent(ConnectionStatusEvent::STATUS_CHANGE, code));
}

void P2PSession::netStatus(const plat::peer::ConnectionEvent& e) {
    switch (e.notice) {
    case ConnectionNotice::ConnectSuccess:
        changeStatus(ConnectionStatusEvent::CONNECTED);
        onConnect();
        break;
    case ConnectionNotice::ConnectClosed:
        changeStatus(ConnectionStatusEvent::DISCONNECTED);
        onDisconnect();
        break;
    case ConnectionNotice::ConnectFailed:
        changeStatus(ConnectionStatusEvent::FAILED);
        onDisconnect();
        break;
    case ConnectionNotice::ConnectRejected:
    case ConnectionNotice::AppShutdown:
    case ConnectionNotice::InvalidApp:
        onDisconnect();
        break;
    case ConnectionNotice::GroupConnected:
        // CONNECT goes out from here before the status changes. A CONNECT listener therefore finds
        // the id and address filled in, but isConnected() still returns false.
        onGroupConnect();
        changeStatus(ConnectionStatusEvent::CONNECTED_GROUP);
        break;
    case ConnectionNotice::GroupRejected:
    case ConnectionNotice::GroupFailed:
        changeStatus(ConnectionStatusEvent::FAILED);
        onDisconnect();
        break;
    }
}

void P2PSession::netStatus(const UserList::NetStatus& e) {
    // Postings and user lists pass through here as well and are left to GroupChat and UserList.
    if (e.notice != plat::peer::GroupNotice::DirectedReceived || !e.directed || !e.directed->call) return;
    const CallMessage& m = *e.directed->call;
    // The sender must be the member it came from: its address is the one the
    // group delivered it from, and the layer's originator is that member.
    if (!e.directed->hasSender || m.sender.id.isEmpty() ||
        plat::peer::groupAddressOf(m.sender.id) != e.groupAddress || m.sender.id != e.peerId) {
        m_host.trace().write(QStringLiteral("P2PSession: dropped a %1 message whose sender is not the member %2")
                                 .arg(plainText(m.type), e.peerId));
        return;
    }
    if (m.type == PeerMessageEvent::OPEN_PRIVATE_CHAT) openPrivateChatReceive(m);
    else dispatch(PeerMessageEvent(m.type, m));
}

void P2PSession::openPrivateChatReceive(const CallMessage& message) {
    dispatch(PeerMessageEvent(PeerMessageEvent::OPEN_PRIVATE_CHAT, message));
}

void P2PSession::send(const QString& type, const std::vector<UserObject>& users, bool invitation) {
    if (!group) return;
    QStringList names;
    for (const auto& u : users) names << u.username;
    // Sorting makes the name independent of the order of selection: "bob" and "al" give "al/bob"
    // either way.
    std::sort(names.begin(), names.end());
    const QString groupName = names.join(QLatin1Char('/'));
    // Each recipient gets a separate message with its own number: three users starting at 5 take
    // 5, 6 and 7. The whole own record goes along because the receiver compares its id with the
    // member that originated the message.
    for (const auto& u : users) {
        CallMessage m;
        m.username = myUser->username;
        m.type = type;
        m.sender = *myUser;
        m.sequence = chatSequence++;
        m.withUsers = users;
        m.groupName = groupName;
        if (invitation)
            debugWrite(QStringLiteral("chatSendPrivate ") + u.address + QStringLiteral(" - ") + type);
        else
            debugWrite(QStringLiteral("\n") + type + QLatin1Char(' ') + plainText(u.username) + QStringLiteral(" - ") +
                       type);
        // The send happens while the argument is evaluated, so it takes place with debugMode off
        // too. Only the result text is then discarded.
        debugWrite(group->sendToNearest(wire::encode(m), plat::peer::groupAddressOf(u.id)));
    }
}

void P2PSession::sendCallEvent(const QString& type, const std::vector<UserObject>& users) {
    send(type, users, false);
}

void P2PSession::openPrivateChat(const std::vector<UserObject>& users) {
    send(PeerMessageEvent::OPEN_PRIVATE_CHAT, users, true);
}

void P2PSession::disconnect() {
    // The group is closed while its connection is still open. Once the pointers are reset, send()
    // returns early and both counts read 0.
    if (chatGroup) chatGroup->close();
    if (connection) connection->close();
    chatGroup.reset();
    group.reset();
    connection.reset();
}
