/*
 * Carries one call message from the session to its listeners. P2PSession uses the type string
 * found in the received message as the event type, so these constants also travel between members:
 * changing one stops members with the old string from matching it.
 */
#pragma once

#include "events.h"
#include "../records.h"

#include <QString>

// A call message or private chat invitation, delivered under its own `type`.
class PeerMessageEvent : public plat::Event {
public:
    static inline const QString CHAT_MESSAGE = QStringLiteral("chatMessage");
    static inline const QString OPEN_PRIVATE_CHAT = QStringLiteral("openPrivateChat");
    static inline const QString INCOMING_CALL = QStringLiteral("incomingCall");
    static inline const QString ACCEPTED_CALL = QStringLiteral("acceptedCall");
    static inline const QString REJECTED_CALL = QStringLiteral("rejectedCall");
    static inline const QString END_CALL = QStringLiteral("endCall");

    PeerMessageEvent(const QString& type, CallMessage message, bool bubbles = false, bool cancelable = false)
        : plat::Event(type, bubbles, cancelable), message(std::move(message)) {}

    CallMessage message;
};
