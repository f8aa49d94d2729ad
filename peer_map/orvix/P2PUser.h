// The card of one other member of the group: picture, name, place, weather
// and device, with the call button. Once its picture is in, the card itself
// is the icon of the member's map marker. It follows the call manager's
// states with its colours, its button and a flight of the map to the member.
#pragma once

#include "GeoRequest.h"
#include "IGeoServices.h"
#include "MapArt.h"
#include "device/map_view.h"
#include "events/statusinfoevent.h"
#include "userobject.h"

#include <functional>
#include <memory>

class CallManager;
class ContentLoader;

namespace plat {
class Host;
}

namespace peermap {

class GeoServices;

class P2PUser : public plat::Container, public IGeoServices {
public:
    // The card's fill and outline at rest.
    static constexpr QRgb kFill = 0x00517C;
    static constexpr QRgb kStroke = 0xFFFFFF;
    // The left edge of the temperature's box, and the smallest type a long
    // place name takes before it is cut short.
    static constexpr double kWeatherLeft = 117;
    static constexpr double kPlaceSmallest = 10;

    using MarkerCallback = std::function<void(const std::shared_ptr<P2PUser>&)>;

    // `geo` is what the card's own location services run on. Make the card
    // with std::make_shared and then call start(): the picture and the
    // location requests need the card's shared owner.
    P2PUser(plat::Host& host, const GeoContext& geo, UserObject user, CallManager* callManager, MarkerCallback callback,
            plat::MapViewPtr map);
    ~P2PUser() override;
    void start();

    // The call manager's "call_status": acts only on this member's id.
    void setBackgroundColor(const StatusInfoEvent& event);

    void locationHandler(double lat, double lon, const QString& source) override;
    void locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) override;
    void weatherHandler(const QString& tempF, const QString& tempC, const QString& iconPath) override;

    // Editor-placed children.
    std::shared_ptr<DeviceTypeIcon> deviceIcon;
    std::shared_ptr<Avatar> avatar;
    std::shared_ptr<MakeCallButton> phoneButton;
    std::shared_ptr<plat::TextField> callState_txt;
    std::shared_ptr<plat::TextField> location_txt;
    std::shared_ptr<plat::TextField> weather_txt;
    std::shared_ptr<CardShape> item_stroke;
    std::shared_ptr<plat::TextField> user_nameTxt;
    std::shared_ptr<CardShape> item_fill;

    UserObject data;
    plat::MarkerPtr marker;
    plat::ContainerPtr image;

    QRectF localBounds() const override;

private:
    void handleCallButton();
    void handleItemClick();
    void imageLoaded(const plat::ContainerPtr& holder);
    void weatherIconLoaded(const plat::ContainerPtr& holder);
    plat::LatLng position() const { return {data.lat, data.lng}; }

    plat::Host& host_;
    GeoContext geo_;
    plat::Scope scope_;
    std::shared_ptr<ContentLoader> loader;
    CallManager* callManager = nullptr;
    std::unique_ptr<GeoServices> geoServices;
    MarkerCallback callBack;
    plat::MapViewPtr mapIF;
};

using P2PUserPtr = std::shared_ptr<P2PUser>;

}  // namespace peermap
