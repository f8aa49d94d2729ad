/*
 * Registers a callback with the hosting page, then asks the page for a position. Success and
 * failure both end in report(), which tells the listener and releases the request; stop() then
 * removes the callback.
 */
#include "GetLocationHTML.h"

namespace peermap {

void GetLocationHTML::begin() {
    plat::PageBridge* page = ctx_.page;
    if (!page || !page->available()) {
        report(-1, -1, QStringLiteral("ERROR"));
        return;
    }
    std::weak_ptr<GeoRequest> weak = hold();
    // Added before the page is called, so an answer given during that call finds it.
    callbackAdded_ = page->addCallback(ctx_.settings.callbackName, ctx_.scope, [this, weak](const QVariantList& args) {
        if (auto me = weak.lock(); me && !released()) onPageCall(args);
    });
    // If the page has already answered inside call(), the listener is cleared and a second report
    // reaches nobody.
    if (!callbackAdded_ || !page->call(QStringLiteral("getGEO"))) report(-1, -1, QStringLiteral("ERROR"));
}

void GetLocationHTML::onPageCall(const QVariantList& args) {
    // A value is present when the page passed it and it reads as a number;
    // a numeric text counts as its number.
    auto number = [&](int i, double& out) {
        if (i >= args.size() || !args[i].isValid() || args[i].isNull()) return false;
        bool ok = false;
        out = args[i].toDouble(&ok);
        return ok;
    };
    double lat = 0, lon = 0;
    if (number(0, lat) && number(1, lon))
        report(lat, lon, QStringLiteral("A-GPS"));
    else
        report(-1, -1, QStringLiteral("ERROR"));
}

void GetLocationHTML::report(double lat, double lon, const QString& source) {
    // release() drops the request's own reference; this one keeps the object alive until the
    // function returns.
    auto keep = hold();
    if (listener_) listener_->locationHandler(lat, lon, source);
    release();
}

void GetLocationHTML::stop() {
    listener_ = nullptr;
    if (callbackAdded_ && ctx_.page && ctx_.page->available()) ctx_.page->removeCallback(ctx_.settings.callbackName);
    callbackAdded_ = false;
}

}  // namespace peermap
