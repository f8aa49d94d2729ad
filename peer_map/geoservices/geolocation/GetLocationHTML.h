// The hosting web page's script as a position source: the page is asked
// through "getGEO" and calls the app back by the agreed callback name.
#pragma once

#include "GeoRequest.h"
#include "IGeoServices.h"

#include <QVariantList>

namespace peermap {

class GetLocationHTML : public GeoRequest {
protected:
    friend class GeoRequest;
    GetLocationHTML(const GeoContext& ctx, IGeoServices* listener) : GeoRequest(ctx), listener_(listener) {}
    void begin() override;
    void stop() override;

private:
    void report(double lat, double lon, const QString& source);
    void onPageCall(const QVariantList& args);

    IGeoServices* listener_;
    bool callbackAdded_ = false;
};

}  // namespace peermap
