#include "GetLocationIPLookup.h"

#include "loading.h"

namespace peermap {

void GetLocationIPLookup::begin() {
    get(ctx_.settings.siteUrl + QStringLiteral("/ZunoLocation.php"), [this](const QByteArray& b) { onAnswer(b); });
}

void GetLocationIPLookup::onAnswer(const QByteArray& body) {
    auto keep = hold();
    auto doc = plat::parseXml(body);
    if (!doc) {
        release();  // not XML: no position
        return;
    }
    // An absent element reads as 0, and so does a text that is no number.
    auto read = [&](const char* name) {
        auto found = doc->childrenNamed(QLatin1String(name));
        if (found.empty()) return 0.0;
        bool ok = false;
        double v = found.front()->text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    };
    const double lat = read("lat"), lon = read("lon");
    if (listener_) listener_->locationHandler(lat, lon, QStringLiteral("IP"));
    release();
}

}  // namespace peermap
