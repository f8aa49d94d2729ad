// The app's connection to the rendezvous service and its one peer group.
//
// What the session keeps for everyone (the connection, the own record, the
// trace switch) belongs to the host it runs in: several members, each with
// its own host and session, run side by side in one process.
#pragma once

#include "events.h"
#include "groupchat.h"
#include "peergroup.h"

#include <QString>

#include <memory>
#include <vector>

namespace plat {
class Host;
}

class P2PSession : public plat::EventSource {
public:
    // The session's own notices: in the group, and ended.
    static inline const QString CONNECT = QStringLiteral("connect");
    static inline const QString CLOSE = QStringLiteral("close");

    P2PSession(plat::Host& host, QString server, QString key = {});
    ~P2PSession() override;

    std::shared_ptr<plat::peer::Connection> getConnection() const { return connection; }
    void connect(UserPtr user);
    void join();
    void sendCallEvent(const QString& type, const std::vector<UserObject>& users);
    void openPrivateChat(const std::vector<UserObject>& users);
    void openPrivateChatReceive(const CallMessage& message);
    void disconnect();
    double getUserCount() const;
    double getNeighborCount() const;
    bool isConnected() const;
    void onGroupConnect();

    // Per host (see above).
    std::shared_ptr<plat::peer::Connection> connection;
    UserPtr myUser;
    bool debugMode = false;

    QString SERVER;
    QString KEY;
    std::shared_ptr<GroupChat> group;
    std::shared_ptr<GroupChat> chatGroup;
    std::uint32_t status = 0;
    std::uint32_t chatSequence = 0;

protected:
    void onConnect();
    void onDisconnect();
    QString getGroupSpec() const;
    void statusWrite(const QString& text);
    void debugWrite(const QString& text);
    void changeStatus(std::uint32_t code);
    void netStatus(const plat::peer::ConnectionEvent& e);
    void netStatus(const UserList::NetStatus& e);

private:
    void send(const QString& type, const std::vector<UserObject>& users, bool invitation);

    plat::Host& m_host;
    plat::Scope m_scope;
};
