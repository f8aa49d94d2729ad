/*
 * Keeps the member table current from the own record, presence posts and one neighbour's table. A
 * group event enters groupNotice, is decoded, goes to netStatusHandler and then to outside
 * listeners. The first neighbour starts two timers, one announcing the own record and one ageing
 * the others. The own entry is recognised by comparing its pointer with m_user, which spares it
 * from removal. Dispatching runs listeners that may change the table, so iterators are not reused
 * after it.
 */
#include "userlist.h"

#include "host.h"
#include "plaintext.h"

#include <cmath>

using plat::peer::ConnectionEvent;
using plat::peer::ConnectionNotice;
using plat::peer::GroupEvent;
using plat::peer::GroupNotice;

namespace {
const QString kPostingRefused = QStringLiteral(
    "Error: the group refused the presence post. The group specifier must enable posting for the user list to "
    "be used.");
}

UserList::UserList(plat::Host& host, std::shared_ptr<plat::peer::Connection> connection, const QString& groupspec,
                   UserPtr user)
    : m_host(host), m_connection(std::move(connection)), m_scope(host.scope().child()), m_user(std::move(user)) {
    m_group = m_connection->joinGroup(groupspec);
    m_connectionListener =
        m_connection->onNotice(m_scope, [this](const ConnectionEvent& e) { connectionStatusHandler(e); });
    m_group->onNotice(m_scope, [this](const GroupEvent& e) { groupNotice(e); });
    // Read once here, so the connection must already have its id when the list is built.
    m_nearID = m_connection->nearId();
    // The timers are created stopped; the first neighbour starts them.
    makeTimers(DEFAULT_ANNOUNCE_TIME, DEFAULT_EXPIRE_TIME);
}

UserList::~UserList() {
    m_scope.close();
    m_connection->removeNoticeListener(m_connectionListener);
}

void UserList::makeTimers(double keepAlive, double expire) {
    // Changing one period rebuilds both timers, so the other one's wait starts over too. Timers
    // that had not been started stay stopped.
    const bool running = m_keepAliveTimer && m_keepAliveTimer->running();
    m_keepAliveTimer = std::make_unique<plat::IntervalTimer>(plat::Ms(keepAlive), m_scope);
    m_keepAliveTimer->onTick([this] { announceSelf(); });
    m_expireTimer = std::make_unique<plat::IntervalTimer>(plat::Ms(expire), m_scope);
    m_expireTimer->onTick([this] { expireNames(); });
    if (running) {
        m_keepAliveTimer->start();
        m_expireTimer->start();
    }
}

double UserList::keepAliveTimerDelay() const { return double(m_keepAliveTimer->period()); }
void UserList::setKeepAliveTimerDelay(double ms) { makeTimers(ms, expireTimerDelay()); }
double UserList::expireTimerDelay() const { return double(m_expireTimer->period()); }
void UserList::setExpireTimerDelay(double ms) { makeTimers(keepAliveTimerDelay(), ms); }

QString UserList::groupAddress() {
    if (m_groupAddress.isEmpty()) m_groupAddress = convertPeerIDToGroupAddress(m_nearID);
    return m_groupAddress;
}

double UserList::now() const { return double(m_host.scheduler().now()); }
void UserList::trace(const QString& line) const { m_host.trace().write(line); }

plat::peer::ListenerId UserList::onNetStatus(const plat::Scope& scope, std::function<void(const NetStatus&)> fn) {
    return m_netStatus.add(scope, std::move(fn));
}

bool UserList::post(const QByteArray& message) { return m_group->post(message); }
QString UserList::sendToNearest(const QByteArray& message, const QString& address) {
    return m_group->sendToNearest(message, address);
}
double UserList::estimatedMemberCount() const { return m_group->estimatedMemberCount(); }
double UserList::neighborCount() const { return m_group->neighborCount(); }
void UserList::close() { m_group->close(); }

// ---- Notices ---------------------------------------------------------------------------

void UserList::connectionStatusHandler(const ConnectionEvent& e) {
    if (e.notice != ConnectionNotice::GroupConnected) return;
    // One-shot: the own record is entered on the first such notice only.
    m_connection->removeNoticeListener(m_connectionListener);
    m_user->stamp = now();
    m_user->address = groupAddress();
    // The table shares the pointer with m_user, which the later comparisons rely on. The entry
    // also goes into responses, so an asking member learns of this one.
    m_userList[m_nearID] = m_user;
    dispatch(PeerStatusEvent(PeerStatusEvent::USER_ADDED, true, false, m_user));
}

void UserList::groupNotice(const GroupEvent& e) {
    NetStatus s{e.notice, e.peerId, e.groupAddress, e.fromLocal, std::nullopt, std::nullopt, e};
    QString why;
    // A message that can't be decoded stops here. Handlers may therefore dereference `posting` or
    // `directed` for the matching notice.
    if (e.notice == GroupNotice::PostingReceived) {
        s.posting = wire::decodePosting(e.message, &why);
        if (!s.posting) {
            trace(QStringLiteral("peer map: dropped a posting from %1: %2").arg(e.peerId, why));
            return;
        }
    } else if (e.notice == GroupNotice::DirectedReceived) {
        s.directed = wire::decodeDirected(e.message, &why);
        if (!s.directed) {
            trace(QStringLiteral("peer map: dropped a directed message from %1: %2").arg(e.peerId, why));
            return;
        }
    }
    // A listener may destroy this list during the call. The local copy of the scope outlives it
    // and can still be asked, whereas m_scope would be gone.
    const plat::Scope alive = m_scope;
    netStatusHandler(s);
    if (alive.isOpen()) m_netStatus.notify(s);
}

void UserList::netStatusHandler(const NetStatus& e) {
    switch (e.notice) {
    case GroupNotice::NeighborConnected:
        // Later neighbours change nothing here, so the table is requested from the first one
        // alone.
        if (m_neighbored) return;
        m_neighbored = true;
        m_keepAliveTimer->start();
        m_expireTimer->start();
        // A refused post skips the request and CONNECTED, while the timers keep running.
        if (!announceSelf()) return;
        requestUsers(e.groupAddress);
        dispatch(PeerStatusEvent(PeerStatusEvent::CONNECTED, true));
        return;
    case GroupNotice::NeighborDisconnected: {
        auto it = m_userList.find(e.peerId);
        if (it == m_userList.end() || it->second == m_user) return;
        const UserPtr record = it->second;
        dispatch(PeerStatusEvent(PeerStatusEvent::USER_REMOVED, true, false, record));
        // Listeners still found the member in the table during the event. Erasing by key is needed
        // because they may have invalidated `it`.
        m_userList.erase(e.peerId);
        return;
    }
    case GroupNotice::PostingReceived: {
        const UserObject& post = e.posting->user;
        // Not a presence post. Chat is picked out by GroupChat's own listener.
        if (post.id.isEmpty() || post.username.isEmpty()) return;
        // Only the member itself may speak for its entry.
        if (post.id != e.peerId) {
            trace(QStringLiteral("peer map: dropped a presence post for %1 that came from %2")
                      .arg(plainText(post.id), e.peerId));
            return;
        }
        updateUser(post);
        return;
    }
    case GroupNotice::DirectedReceived:
        processRouting(e);
        return;
    }
}

// Adds an unknown member, or renews the stamp of a known one, whose other fields stay as first
// received.
void UserList::updateUser(const UserObject& post) {
    auto it = m_userList.find(post.id);
    if (it == m_userList.end()) {
        auto record = std::make_shared<UserObject>();
        record->id = post.id;
        record->username = post.username;
        record->realname = post.realname;
        record->address = post.address;
        record->imageURL = post.imageURL;
        record->deviceType = post.deviceType;
        record->lat = post.lat;
        record->lng = post.lng;
        it = m_userList.emplace(post.id, record).first;
        dispatch(PeerStatusEvent(PeerStatusEvent::USER_ADDED, true, false, record));
        it = m_userList.find(post.id);  // a listener may have changed the table
        if (it == m_userList.end()) return;
    }
    // Stamped with the local clock on receipt, so the members' clocks need not agree.
    if (it->second != m_user) it->second->stamp = now();
}

bool UserList::announceSelf() {
    UserObject post;
    post.seq = m_sequenceNumber++;
    // Receivers drop a post whose id differs from the member that sent it.
    post.id = m_nearID;
    post.username = m_user->username;
    post.realname = m_user->realname;
    post.address = m_user->address;
    post.imageURL = m_user->imageURL;
    post.deviceType = m_user->deviceType;
    post.lat = m_user->lat;
    post.lng = m_user->lng;
    if (!m_group->post(wire::encode(post))) {
        trace(kPostingRefused);
        return false;
    }
    m_user->stamp = now();
    return true;
}

// Both limits are exclusive: an age of exactly 10000 is still idle. With the default 8000 period,
// a last stamp at 1000 gives age 7000 at the 8000 tick, which is idle, and 15000 at the next,
// which is removal. A last stamp at 4000 gives 4000 and then 12000, so that member is removed
// without an idle report.
void UserList::expireNames() {
    const double t = now();
    // Listeners may change the table while it is walked: walk a snapshot of
    // the keys and look each up again.
    std::vector<QString> ids;
    ids.reserve(m_userList.size());
    for (const auto& [id, record] : m_userList) ids.push_back(id);
    for (const QString& id : ids) {
        auto it = m_userList.find(id);
        if (it == m_userList.end() || it->second == m_user) continue;
        const UserPtr record = it->second;
        const double age = t - record->stamp;
        // NaN fails every comparison, so without the finite test such an entry would never expire.
        if (!std::isfinite(record->stamp) || age > m_expired) {
            dispatch(PeerStatusEvent(PeerStatusEvent::USER_REMOVED, true, false, record));
            auto again = m_userList.find(id);
            // A listener may have removed the entry or put a new record under the id; only the
            // expired record is erased.
            if (again != m_userList.end() && again->second == record) m_userList.erase(again);
        } else if (age > m_idle) {
            dispatch(PeerStatusEvent(PeerStatusEvent::USER_IDLE, true, false, record));
        }
    }
}

void UserList::requestUsers(const QString& address) {
    ListRoutingObject request;
    request.destination = address;
    request.sender = groupAddress();
    request.type = ListRoutingObject::REQEUST;
    // Set before sending, so the answer is recognised however soon it comes.
    m_requestedFrom = address;
    m_group->sendToNearest(wire::encode(request), request.destination);
}

void UserList::processRouting(const NetStatus& e) {
    const wire::Directed& d = *e.directed;
    // A call message addressed here matches neither this branch nor the relay below; the session's
    // listener takes it.
    if (d.destination == groupAddress() && d.routing) {
        const ListRoutingObject& in = *d.routing;
        if (in.type == ListRoutingObject::REQEUST) {
            ListRoutingObject response;
            response.destination = in.sender;
            // Sent with the stamps so that the asker can work out ages without sharing this clock.
            response.time = std::uint32_t(m_host.scheduler().now());
            for (const auto& [id, record] : m_userList) response.users[id] = *record;
            response.type = ListRoutingObject::RESPONSE;
            m_group->sendToNearest(wire::encode(response), response.destination);
        } else if (in.type == ListRoutingObject::RESPONSE) {
            // Only the member asked answers, and only once.
            if (m_requestedFrom.isEmpty() || convertPeerIDToGroupAddress(e.peerId) != m_requestedFrom) {
                trace(QStringLiteral("peer map: dropped a user list that nobody asked %1 for").arg(e.peerId));
                return;
            }
            // Cleared first, so a second answer is dropped, even one that arrives while listeners
            // run.
            m_requestedFrom.clear();
            takeResponse(in);
        }
        return;
    }
    if (d.destination != groupAddress() && !e.fromLocal && !d.destination.isEmpty())
        m_group->relay(e.raw, d.destination);
}

// Merges the neighbour's table by turning its stamps into ages and those into local stamps. With
// response.time 50000 and a stamp of 47000 the age is 50000 - 47000 + 1000 = 4000; at local time
// 9000 the stamp becomes 5000.
void UserList::takeResponse(const ListRoutingObject& response) {
    const double t = now();
    for (const auto& [id, received] : response.users) {
        // A bad entry is skipped alone and the rest are still merged.
        if (received.id != id || received.username.isEmpty() || !std::isfinite(received.stamp) ||
            !std::isfinite(received.lat) || !std::isfinite(received.lng))
            continue;
        // The floor of 0 keeps a stamp ahead of the neighbour's clock from landing in the local
        // future.
        const double neighbourAge = std::max(0.0, double(response.time) - received.stamp + 1000.0);
        auto it = m_userList.find(id);
        if (it == m_userList.end()) {
            auto record = std::make_shared<UserObject>(received);
            // The event's listeners see the neighbour's stamp; it is rebased after.
            dispatch(PeerStatusEvent(PeerStatusEvent::USER_ADDED, true, false, record));
            // Entered after the event, unlike in updateUser, so listeners don't find the member in
            // the table yet. The assignment replaces any entry they added under this id.
            m_userList[id] = record;
            record->stamp = t - neighbourAge;
        } else {
            const double localAge = t - it->second->stamp;
            // The more recent sighting wins. A local age of 6000 against 4000 moves the stamp
            // forward; a local age of 2000 is kept.
            if (neighbourAge < localAge || !std::isfinite(localAge)) it->second->stamp = t - neighbourAge;
        }
    }
}
