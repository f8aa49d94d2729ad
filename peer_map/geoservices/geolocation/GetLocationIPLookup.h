// The position page on the maker's site, which places the caller by its
// network address.
#pragma once

#include "GeoRequest.h"
#include "IGeoServices.h"

namespace peermap {

class GetLocationIPLookup : public GeoRequest {
protected:
    friend class GeoRequest;
    GetLocationIPLookup(const GeoContext& ctx, IGeoServices* listener) : GeoRequest(ctx), listener_(listener) {}
    void begin() override;
    void stop() override { listener_ = nullptr; }

private:
    void onAnswer(const QByteArray& body);
    IGeoServices* listener_;
};

}  // namespace peermap
