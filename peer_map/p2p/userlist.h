// The presence list: the peer group joined by the app, with the table of
// who is in it. It posts the own record every announce period, asks its
// first neighbour for that neighbour's table, reports members added, idle
// and removed, and relays directed messages meant for other members.
#pragma once

#include "events.h"
#include "events/peerstatusevent.h"
#include "peergroup.h"
#include "records.h"
#include "wire.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace plat {
class Host;
class IntervalTimer;
}  // namespace plat

class UserList : public plat::EventSource {
public:
    static constexpr double DEFAULT_ANNOUNCE_TIME = 2000;
    static constexpr double DEFAULT_EXPIRE_TIME = 8000;
    static constexpr double DEFAULT_EXPIRE_TIMEOUT = 10000;
    static constexpr double DEFAULT_IDLE_TIME = 5000;

    // A notice of the group, its message decoded once for every listener.
    struct NetStatus {
        plat::peer::GroupNotice notice;
        QString peerId;        // the neighbour, or the member that originated the message
        QString groupAddress;  // the neighbour's, or the address a directed message came from
        bool fromLocal = false;
        std::optional<wire::Posting> posting;
        std::optional<wire::Directed> directed;
        plat::peer::GroupEvent raw;  // for sending a directed message on
    };

    UserList(plat::Host& host, std::shared_ptr<plat::peer::Connection> connection, const QString& groupspec,
             UserPtr user);
    ~UserList() override;

    double keepAliveTimerDelay() const;
    void setKeepAliveTimerDelay(double ms);
    double expireTimerDelay() const;
    void setExpireTimerDelay(double ms);
    double idleTime() const { return m_idle; }
    void setIdleTime(double ms) { m_idle = ms; }
    QString groupAddress();
    void setUser(UserPtr user) { m_user = std::move(user); }
    UserPtr getUser() const { return m_user; }
    const std::map<QString, UserPtr>& userList() const { return m_userList; }

    // The group's own notices, decoded. Listeners run in the order they were
    // attached, after the list's own handler.
    plat::peer::ListenerId onNetStatus(const plat::Scope& scope, std::function<void(const NetStatus&)> fn);

    // The group's facilities.
    bool post(const QByteArray& message);
    QString sendToNearest(const QByteArray& message, const QString& groupAddress);
    double estimatedMemberCount() const;
    double neighborCount() const;
    void close();
    static QString convertPeerIDToGroupAddress(const QString& peerId) {
        return plat::peer::groupAddressOf(peerId);
    }

    plat::Host& host() const { return m_host; }
    const std::shared_ptr<plat::peer::Connection>& connection() const { return m_connection; }

protected:
    void netStatusHandler(const NetStatus& e);
    void updateUser(const UserObject& post);
    // False when the group refused the post (the step that posted ends).
    bool announceSelf();
    void expireNames();
    void processRouting(const NetStatus& e);
    void requestUsers(const QString& groupAddress);
    void trace(const QString& line) const;
    double now() const;

    plat::Host& m_host;
    std::shared_ptr<plat::peer::Connection> m_connection;
    std::shared_ptr<plat::peer::Group> m_group;
    plat::Scope m_scope;

private:
    void connectionStatusHandler(const plat::peer::ConnectionEvent& e);
    void groupNotice(const plat::peer::GroupEvent& e);
    void takeResponse(const ListRoutingObject& response);
    void makeTimers(double keepAlive, double expire);

    QString m_nearID;
    std::uint32_t m_sequenceNumber = 0;
    bool m_neighbored = false;
    UserPtr m_user;
    QString m_groupAddress;
    std::map<QString, UserPtr> m_userList;
    std::unique_ptr<plat::IntervalTimer> m_keepAliveTimer;
    std::unique_ptr<plat::IntervalTimer> m_expireTimer;
    double m_expired = DEFAULT_EXPIRE_TIMEOUT;
    double m_idle = DEFAULT_IDLE_TIME;
    plat::peer::ListenerId m_connectionListener = 0;
    // The group address the user-list request went to, until its answer.
    QString m_requestedFrom;
    plat::peer::Notifier<NetStatus> m_netStatus;
};
