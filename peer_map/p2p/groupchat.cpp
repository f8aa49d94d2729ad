#include "groupchat.h"

#include "events/statusinfoevent.h"
#include "plaintext.h"

#include <QDateTime>

GroupChat::GroupChat(plat::Host& host, std::shared_ptr<plat::peer::Connection> connection, const QString& groupspec,
                     UserPtr user)
    : UserList(host, std::move(connection), groupspec, std::move(user)) {
    setupUserList();
}

void GroupChat::setupUserList() {
    groupUserList.clear();
    for (const QString& type : {PeerStatusEvent::CONNECTED, PeerStatusEvent::USER_ADDED,
                                PeerStatusEvent::USER_REMOVED, PeerStatusEvent::USER_IDLE})
        listenFor<PeerStatusEvent>(type, m_scope, [this](const PeerStatusEvent& e) { userListUpdate(e); });
    onNetStatus(m_scope, [this](const NetStatus& e) { netStatus(e); });
}

void GroupChat::statusWrite(const QString& text) {
    dispatch(StatusInfoEvent(StatusInfoEvent::CONN_STATUS_INFO, text));
}

void GroupChat::userListUpdate(const PeerStatusEvent& e) {
    const UserPtr& r = e.info();
    if (e.type() == PeerStatusEvent::CONNECTED || !r) return;
    if (e.type() == PeerStatusEvent::USER_ADDED) {
        UserObject copy;
        copy.id = r->id;
        copy.address = r->address;
        copy.stamp = r->stamp;
        copy.username = r->username;
        copy.realname = r->realname;
        copy.lat = r->lat;
        copy.lng = r->lng;
        copy.imageURL = r->imageURL;
        copy.deviceType = r->deviceType;
        copy.idle = QDateTime::currentDateTime();
        groupUserList.push_back(copy);
        statusWrite(plainText(r->username) + QStringLiteral(" joined.."));
    } else if (e.type() == PeerStatusEvent::USER_REMOVED) {
        auto it = std::find_if(groupUserList.begin(), groupUserList.end(),
                               [&](const UserObject& u) { return u.id == r->id; });
        if (it != groupUserList.end()) groupUserList.erase(it);
        statusWrite(plainText(r->username) + QStringLiteral(" left.."));
    } else if (e.type() == PeerStatusEvent::USER_IDLE) {
        auto it = std::find_if(groupUserList.begin(), groupUserList.end(),
                               [&](const UserObject& u) { return u.id == r->id; });
        if (it != groupUserList.end()) it->idle = QDateTime::currentDateTime();
        statusWrite(plainText(r->username) + QStringLiteral(" is idle.."));
    }
}

void GroupChat::netStatus(const NetStatus& e) {
    if (e.notice == plat::peer::GroupNotice::PostingReceived && e.posting) onPosting(*e.posting);
}

void GroupChat::onPosting(const wire::Posting& posting) {
    if (posting.chat.type == ChatPost::CHAT) chatReceive(posting.chat);
}

void GroupChat::chatSend(const QString& text) {
    ChatPost chat;
    chat.message = text;
    chat.username = getUser()->username;
    chat.type = ChatPost::CHAT;
    chat.sequence = chatSequence++;
    post(wire::encode(chat));  // a refused chat post goes unnoticed
    chatReceive(chat);
}

void GroupChat::chatReceive(const ChatPost& post) {
    statusWrite(plainText(post.username) + QStringLiteral(": ") + plainText(post.message));
}

std::shared_ptr<GroupChat> GroupChat::getNewGroupChat(const QString& name) {
    plat::peer::GroupSpecifier spec(QStringLiteral("velmarc.ZUNOChat_") + name);
    spec.posting = true;
    spec.serverChannel = true;
    spec.ipMulticast = true;
    spec.multicastStreams = true;
    spec.routing = true;
    spec.objectReplication = true;
    if (!m_password.isEmpty()) spec.setPostingPassword(m_password, m_salt);
    auto chat = std::make_shared<GroupChat>(m_host, m_connection, spec.toText(true), getUser());
    chat->setPostingPassword(m_password, m_salt);
    return chat;
}
