// The place name (nearest place and its country) of a position, from the
// place-name service.
#pragma once

#include "GeoRequest.h"
#include "IGeoServices.h"

namespace peermap {

class GetLocationName : public GeoRequest {
public:
    const QString& urlReq() const { return urlReq_; }

protected:
    friend class GeoRequest;
    GetLocationName(const GeoContext& ctx, IGeoServices* listener, double lat, double lon);
    void begin() override { getNearestLocationName(); }
    void stop() override { listener_ = nullptr; }

private:
    void getNearestLocationName();
    void handleRevGeoRequest(const QByteArray& body);

    IGeoServices* listener_;
    QString urlReq_;
};

}  // namespace peermap
