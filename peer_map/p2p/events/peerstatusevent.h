/*
 * Tells listeners about one member through the list's shared record, not a copy. Later stamp
 * changes show through `info`, so a listener that wants a fixed state must copy it.
 */
#pragma once

#include "events.h"
#include "../userobject.h"

#include <QString>

// A change in the presence list. `info` is the list's own record object.
class PeerStatusEvent : public plat::Event {
public:
    static inline const QString CONNECTED = QStringLiteral("connected");
    static inline const QString USER_ADDED = QStringLiteral("userAdded");
    static inline const QString USER_REMOVED = QStringLiteral("userRemoved");
    static inline const QString USER_IDLE = QStringLiteral("userIdle");

    explicit PeerStatusEvent(const QString& type, bool bubbles = false, bool cancelable = false, UserPtr info = {})
        : plat::Event(type, bubbles, cancelable), m_info(std::move(info)) {}

    // Null for CONNECTED, which UserList sends without a record.
    const UserPtr& info() const { return m_info; }
    void setInfo(UserPtr info) { m_info = std::move(info); }

private:
    UserPtr m_info;
};
