// The messages the peer map's members exchange, besides the presence post
// (a `UserObject`).
#pragma once

#include "userobject.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// A user-list request or response between neighbours. Only the presence
// list uses it.
class ListRoutingObject {
public:
    static inline const QString REQEUST = QStringLiteral("request");
    static inline const QString RESPONSE = QStringLiteral("response");

    std::map<QString, UserObject> users;  // response: the answerer's whole table
    std::uint32_t time = 0;               // response: the answerer's clock
    QString type;
    QString sender;       // request: the asking member's group address
    QString destination;  // where the message is going
};

// A call message or private chat invitation from one member to another.
class CallMessage {
public:
    QString username;
    QString type;
    UserObject sender;
    std::uint32_t sequence = 0;
    std::vector<UserObject> withUsers;
    QString groupName;
};

// A group chat posting.
class ChatPost {
public:
    static inline const QString CHAT = QStringLiteral("chat");

    QString message;
    QString username;
    QString type;
    std::uint32_t sequence = 0;
};
