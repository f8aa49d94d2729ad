// The local time, sunrise and sunset at a position, from the time-zone
// service; its answer decides whether the weather shows its night icon.
#pragma once

#include "GeoRequest.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace peermap {

class GeoTimeZone : public GeoRequest {
public:
    // The local time, the sunrise and the sunset as instants; all three
    // absent when the answer has no time zone.
    using Listener = std::function<void(const std::optional<QDateTime>& time, const std::optional<QDateTime>& sunrise,
                                        const std::optional<QDateTime>& sunset)>;

    const QString& urlReq() const { return urlReq_; }

    // "yyyy-mm-dd hh:mm", the local time at a place whose offset from GMT is
    // `offset` hours (a signed decimal; 5.5 is 5 h 30 min), as an instant;
    // moved back 24 hours when `oneDayBack` is set. Any other form: invalid.
    static QDateTime parseUTCDate(const QString& text, const QString& offset, bool oneDayBack);

protected:
    friend class GeoRequest;
    GeoTimeZone(const GeoContext& ctx, Listener listener, double lat, double lon);
    void begin() override { getNearestLocalTime(); }
    void stop() override { listener_ = nullptr; }

private:
    void getNearestLocalTime();
    void handleTimeZoneRequest(const QByteArray& body);

    Listener listener_;
    QString urlReq_;
};

}  // namespace peermap
