#pragma once

#include "events.h"

#include <QString>

#include <cstdint>

// A new connection status. Each code is also the colour that shows it,
// read as 0xRRGGBB.
class ConnectionStatusEvent : public plat::Event {
public:
    static inline const QString STATUS_CHANGE = QStringLiteral("statusChange");

    static constexpr std::uint32_t UNINITIALIZED = 0xCCCCCC;
    static constexpr std::uint32_t DISCONNECTED = 0xFF0000;
    static constexpr std::uint32_t CONNECTING = 0xFFFF00;
    static constexpr std::uint32_t CONNECTED = 0x008000;
    static constexpr std::uint32_t CONNECTED_GROUP = 0x00FF00;
    static constexpr std::uint32_t FAILED = 0x800000;

    ConnectionStatusEvent(const QString& type, std::uint32_t status, bool bubbles = false, bool cancelable = false)
        : plat::Event(type, bubbles, cancelable), status(status) {}

    std::uint32_t status;
};
