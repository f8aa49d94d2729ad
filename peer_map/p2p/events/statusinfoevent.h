#pragma once

#include "events.h"

#include <QString>

// A status or trace text ("con_status"), or a call state change for one
// member's card ("call_status").
class StatusInfoEvent : public plat::Event {
public:
    static inline const QString CONN_STATUS_INFO = QStringLiteral("con_status");
    static inline const QString CALL_STATUS_INFO = QStringLiteral("call_status");

    StatusInfoEvent(const QString& type, QString status, QString args = {}, bool bubbles = false,
                    bool cancelable = false)
        : plat::Event(type, bubbles, cancelable), status(std::move(status)), args(std::move(args)) {}

    QString status;
    QString args;
};
