/*
 * Mirrors the presence table in an array of copies and turns presence changes and chat into status
 * texts. It listens to its own events: the base class dispatches a PeerStatusEvent, and
 * userListUpdate edits the array and writes the line. Chat arrives through the base's decoded
 * notices. m_firstEntry holds array positions, so an erase must be followed by reindex().
 */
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
    m_firstEntry.clear();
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
    // The array gets its own copy, so the `idle` time set here and on idle reports stays out of
    // the shared record.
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
        copy.idle = QDateTime::currentDateTimeUtc();
        groupUserList.push_back(copy);
        // try_emplace keeps an index that is already there. After adding A, B and A again the map
        // holds A at 0 and B at 1.
        m_firstEntry.try_emplace(copy.id, groupUserList.size() - 1);
        statusWrite(plainText(r->username) + QStringLiteral(" joined.."));
    } else if (e.type() == PeerStatusEvent::USER_REMOVED) {
        // Only the first entry goes. From A, B, A the array becomes B, A, and reindex() then maps
        // B to 0 and A to 1, as the later positions have moved down.
        if (auto at = m_firstEntry.find(r->id); at != m_firstEntry.end()) {
            groupUserList.erase(groupUserList.begin() + std::ptrdiff_t(at->second));
            reindex();
        }
        statusWrite(plainText(r->username) + QStringLiteral(" left.."));
    } else if (e.type() == PeerStatusEvent::USER_IDLE) {
        if (auto at = m_firstEntry.find(r->id); at != m_firstEntry.end())
            groupUserList[at->second].idle = QDateTime::currentDateTimeUtc();
        statusWrite(plainText(r->username) + QStringLiteral(" is idle.."));
    }
}

void GroupChat::reindex() {
    m_firstEntry.clear();
    for (std::size_t i = 0; i < groupUserList.size(); ++i) m_firstEntry.try_emplace(groupUserList[i].id, i);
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
    // Shows the own text at once, through the same path as a received one.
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
    // The constructor joins the group straight away, so the password must be in the specifier by
    // now. Storing it afterwards only serves groups opened from the new chat.
    auto chat = std::make_shared<GroupChat>(m_host, m_connection, spec.toText(true), getUser());
    chat->setPostingPassword(m_password, m_salt);
    return chat;
}
