/*
 * Asks the place service for the time zone at a position and turns the local times in its XML
 * answer into UTC instants. The address is built in the constructor, begin() sends it, and
 * handleTimeZoneRequest reports and releases. A body that doesn't parse as XML ends the request
 * without a report.
 */
#include "GeoTimeZone.h"

#include "loading.h"

#include <QRegularExpression>

#include <cmath>

namespace peermap {

GeoTimeZone::GeoTimeZone(const GeoContext& ctx, Listener listener, double lat, double lon)
    : GeoRequest(ctx), listener_(std::move(listener)) {
    urlReq_ = ctx.settings.placeServiceUrl + QStringLiteral("/timezone?lat=") + coordinateText(lat) +
              QStringLiteral("&lng=") + coordinateText(lon);
}

void GeoTimeZone::getNearestLocalTime() {
    get(urlReq_, [this](const QByteArray& b) { handleTimeZoneRequest(b); });
}

// For example, "2024-05-01 06:30" with offset "5.5" subtracts 19800 seconds and gives 01:00 UTC;
// offset "-3" adds three hours instead.
QDateTime GeoTimeZone::parseUTCDate(const QString& text, const QString& offset, bool oneDayBack) {
    static const QRegularExpression dateRe(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})$)"));
    static const QRegularExpression offsetRe(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    auto m = dateRe.match(text.trimmed());
    const QString off = offset.trimmed();
    if (!m.hasMatch() || !offsetRe.match(off).hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), 0);
    const double hours = off.toDouble();
    if (!date.isValid() || !time.isValid() || !std::isfinite(hours) || std::abs(hours) > 24) return {};
    // local = GMT + offset, so GMT = local - offset
    QDateTime t = QDateTime(date, time, Qt::UTC).addSecs(-std::llround(hours * 3600.0));
    if (oneDayBack) t = t.addSecs(-24 * 3600);
    return t;
}

void GeoTimeZone::handleTimeZoneRequest(const QByteArray& body) {
    auto keep = hold();
    auto doc = plat::parseXml(body);
    if (!doc) {
        release();
        return;
    }
    std::optional<QDateTime> time, sunrise, sunset;
    auto zones = doc->childrenNamed(QStringLiteral("timezone"));
    if (!zones.empty()) {
        const plat::XmlElement* z = zones.front();
        auto text = [&](const char* name) {
            auto found = z->childrenNamed(QLatin1String(name));
            return found.empty() ? QString() : found.front()->text;
        };
        const QString offset = text("gmtOffset");
        // A missing element reads as empty text, which parseUTCDate rejects. The optional then
        // holds an invalid QDateTime rather than being absent, and a missing offset does this to
        // all three, so listeners need to check isValid() too.
        time = parseUTCDate(text("time"), offset, false);
        sunrise = parseUTCDate(text("sunrise"), offset, false);
        // That day's sunset as it stands: moving it back a day would count a
        // local time after the same day's sunset as day.
        sunset = parseUTCDate(text("sunset"), offset, false);
    }
    if (listener_) {
        // Called through a copy, because a release() during the call clears listener_ and would
        // destroy the function while it runs.
        Listener l = listener_;
        l(time, sunrise, sunset);
    }
    release();
}

}  // namespace peermap
