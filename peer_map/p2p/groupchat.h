// The group the session joins: the presence list with a member array, status
// texts and chat.
#pragma once

#include "userlist.h"

#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class GroupChat : public UserList {
public:
    GroupChat(plat::Host& host, std::shared_ptr<plat::peer::Connection> connection, const QString& groupspec,
              UserPtr user);

    // The posting password of private groups, with its salt (settings).
    void setPostingPassword(const QString& password, const QString& salt) {
        m_password = password;
        m_salt = salt;
    }
    // A private chat group on the same connection; nothing in the app joins one.
    std::shared_ptr<GroupChat> getNewGroupChat(const QString& name);
    void chatSend(const QString& text);
    void chatReceive(const ChatPost& post);
    void userListUpdate(const PeerStatusEvent& e);

    std::uint32_t chatSequence = 0;
    std::vector<UserObject> groupUserList;

protected:
    void onPosting(const wire::Posting& posting);
    void netStatus(const NetStatus& e);
    void setupUserList();
    void statusWrite(const QString& text);

private:
    // Index of each member's first entry in groupUserList, so that an idle
    // report costs the same however many members there are.
    std::unordered_map<QString, std::size_t> m_firstEntry;
    void reindex();
    QString m_password;
    QString m_salt;
};
