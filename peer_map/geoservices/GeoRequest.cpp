/*
 * Runs the shared life of a location request: it holds a reference to itself from its start, web
 * answers reach it only while it is unreleased, and release() cancels what is open and drops that
 * reference. The text functions turn coordinates into the forms used in addresses.
 */
#include "GeoRequest.h"

#include "appsettings.h"

#include <charconv>
#include <cmath>

namespace peermap {

GeoSettings GeoSettings::from(const appcfg::AppSettings& s) {
    GeoSettings g;
    g.siteUrl = s.value(appcfg::key::SiteUrl);
    g.placeServiceUrl = s.value(appcfg::key::PlaceServiceUrl);
    g.weatherFeedUrl = s.value(appcfg::key::WeatherFeedUrl);
    g.weatherIconUrl = s.value(appcfg::key::WeatherIconUrl);
    g.callbackName = s.value(appcfg::key::GeoCallbackName);
    return g;
}

void GeoRequest::release() {
    if (released_) return;
    // Set before cancelling, so a nested release() returns at once.
    released_ = true;
    cancelGet();
    stop();
    // Last: this may be the final reference.
    auto self = std::move(self_);
}

void GeoRequest::get(const QString& url, std::function<void(const QByteArray&)> onAnswer) {
    if (!ctx_.web) return;
    // Set before sending, so that an answer arriving inside send() can clear it without being
    // overwritten.
    webPending_ = true;
    std::weak_ptr<GeoRequest> weak = self_;
    webId_ = ctx_.web->send(plat::WebRequest::get(QUrl(url)), ctx_.scope,
                            [weak, onAnswer = std::move(onAnswer)](const plat::WebResponse& r) {
                                auto me = weak.lock();
                                if (!me || me->released_) return;
                                me->webPending_ = false;
                                if (!r.ok()) {
                                    me->release();
                                    return;
                                }
                                onAnswer(r.body);
                            });
}

void GeoRequest::cancelGet() {
    if (webPending_ && ctx_.web) ctx_.web->cancel(webId_);
    webPending_ = false;
}

QString coordinateText(double v) {
    if (v == 0) v = 0;  // no "-0"
    // Plain notation can be long: 1e308 has 309 digits and 5e-324 has 324 decimals. Both fit with
    // a sign.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return QStringLiteral("nan");
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString microDegreeText(double v) {
    // The limit keeps the product within 1e12, well inside the range of llround, which has no
    // defined result for NaN or infinity.
    if (!std::isfinite(v) || std::abs(v) > 1e6) return QStringLiteral("nan");
    return QString::number(std::llround(v * 1e6));
}

}  // namespace peermap
