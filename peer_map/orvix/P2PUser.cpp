/*
 * Builds and runs one member's card on the map. The constructor lays out the children and paints
 * the resting look without loading anything; start() then fetches the picture, wires the two taps
 * and asks for the place name and weather at the member's coordinates. Those answers come back
 * through locationNameHandler and weatherHandler, and the loaded picture through imageLoaded,
 * which hands the card to whoever supplied the callback. Call states arrive in setBackgroundColor,
 * which recolours the card and flies the map, while a tap on the button goes the other way, to the
 * call manager.
 */
#include "P2PUser.h"

#include "GeoServices.h"
#include "callmanager.h"
#include "contentloader.h"
#include "host.h"

#include <QPainter>

namespace peermap {

namespace {

std::shared_ptr<plat::TextField> cardText(const QString& name, double size, bool bold, double w, double h,
                                          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto t = std::make_shared<plat::TextField>();
    t->setName(name);
    plat::TextFormat f;
    f.size = size;
    f.bold = bold;
    f.color = Qt::white;
    f.align = align;
    t->setFormat(f);
    t->setBox(w, h);
    return t;
}

// How the card looks in one call state. The colours are plain 0xRRGGBB values without alpha, so
// they have to go through QColor::fromRgb, which ignores alpha and gives an opaque colour.
struct CallLook {
    QRgb fill, stroke;
    int frame;
    const char* text;
    double zoom;
};

// Returns null for a state it does not know, so callers must check. The looks are static, which
// keeps the returned pointer valid after the call.
const CallLook* lookOf(const QString& state) {
    static const CallLook normal{0x00517C, 0xFFFFFF, 1, "CALL", 4};
    static const CallLook dialing{0x00517C, 0xFF0000, 3, "END", 12};
    static const CallLook incoming{0x00517C, 0x33CC00, 2, "ANSWER", 12};
    static const CallLook active{0xFF0000, 0xFF0000, 3, "END", 12};
    if (state == CallManager::NORMAL) return &normal;
    if (state == CallManager::DIALING) return &dialing;
    if (state == CallManager::INCOMING) return &incoming;
    if (state == CallManager::ACTIVE) return &active;
    return nullptr;
}

}  // namespace

P2PUser::P2PUser(plat::Host& host, const GeoContext& geo, UserObject user, CallManager* callManager_,
                 MarkerCallback callback, plat::MapViewPtr map)
    : data(std::move(user)), host_(host), geo_(geo), scope_(geo.scope.child()), callManager(callManager_),
      callBack(std::move(callback)), mapIF(std::move(map)) {
    setName(QStringLiteral("P2PUser"));

    // The editor's children, bottom to top. A soft shadow first, so that the
    // card stands off any part of the map.
    auto shadow = std::make_shared<CardShape>(CardShape::Fill);
    shadow->setName(QStringLiteral("shadow"));
    shadow->setTint(QColor(0x10, 0x18, 0x30));
    shadow->setAlpha(0.35);
    shadow->setPos(3, 5);
    shadow->setMouseEnabled(false);
    addChild(shadow);
    item_fill = std::make_shared<CardShape>(CardShape::Fill);
    addChild(item_fill);
    item_stroke = std::make_shared<CardShape>(CardShape::Stroke);
    addChild(item_stroke);

    avatar = std::make_shared<Avatar>();
    avatar->setPos(card::kLeft + 10, card::kTop + 10);
    addChild(avatar);

    user_nameTxt = cardText(QStringLiteral("user_nameTxt"), 15, true, 134, 24);
    // A long user name, like a long place, fits in smaller type rather than
    // being cut at the card's edge.
    user_nameTxt->setShrinkToFit(12);
    user_nameTxt->setPos(card::kLeft + 82, card::kTop + 10);
    addChild(user_nameTxt);

    deviceIcon = std::make_shared<DeviceTypeIcon>();
    deviceIcon->setPos(card::kLeft + 84, card::kTop + 42);
    addChild(deviceIcon);

    // The place ends where the temperature's box begins: a long name takes
    // smaller type and then ends in "…" rather than run under the
    // temperature. The text itself stays whole for the call screen.
    location_txt = cardText(QStringLiteral("location_txt"), 12, false, kWeatherLeft - (card::kLeft + 10), 20);
    location_txt->setShrinkToFit(kPlaceSmallest);
    location_txt->setPos(card::kLeft + 10, card::kTop + 78);
    addChild(location_txt);

    weather_txt = cardText(QStringLiteral("weather_txt"), 14, true, 56, 20, Qt::AlignHCenter | Qt::AlignVCenter);
    weather_txt->setPos(kWeatherLeft, card::kTop + 70);
    addChild(weather_txt);

    phoneButton = std::make_shared<MakeCallButton>();
    phoneButton->setPos(card::kLeft + card::kWidth / 2, card::kBottom - 32);
    addChild(phoneButton);
    // The caption lives inside the button and is looked up by name, so it can come back empty;
    // setBackgroundColor checks it before writing.
    callState_txt = plat::as<plat::TextField>(phoneButton->childByName(QStringLiteral("callState_txt")));

    item_fill->setTint(QColor::fromRgb(kFill));
    // The mask leaves 0xFFFFFF, the same white as kStroke.
    item_stroke->setTint(QColor::fromRgb(0xFFFFFFFF & 0xFFFFFF));

    // An empty device type leaves the icon on its starting frame, as "ARM" does; any other text
    // switches it to frame 2.
    if (!data.deviceType.isEmpty() && data.deviceType != QLatin1String("ARM")) deviceIcon->gotoAndStop(2);
}

// The scope is closed in the destructor's body, while the fields still exist, because the location
// services got this scope together with a bare pointer to the card.
P2PUser::~P2PUser() { scope_.close(); }

// The height is -kTop, so the card's box ends at y = 0 and the origin lies on its bottom edge. The
// margin is 4 at the left and top but 8 at the right and bottom, which covers the shadow's shift
// of 3 and 5.
QRectF P2PUser::localBounds() const {
    return QRectF(card::kLeft, card::kTop, card::kWidth, -card::kTop).adjusted(-4, -4, 8, 8);
}

void P2PUser::start() {
    // The loader belongs to the card, so a strong pointer in its callback would make the two keep
    // each other alive. With a weak one, a picture that arrives after the card is gone is dropped.
    const std::weak_ptr<P2PUser> self = std::static_pointer_cast<P2PUser>(shared_from_this());
    // A peer's record names the picture: only a web address is fetched, never
    // a file or a picture of the app's own tree. Anything else is a picture
    // that does not load.
    if (isLoadablePeerImage(data.imageURL)) {
        loader = std::make_shared<ContentLoader>(host_, [self](const plat::ContainerPtr& c) {
            if (auto card = self.lock()) card->imageLoaded(c);
        });
        loader->loadContent(data.imageURL);
    }

    phoneButton->onTap([this](const plat::PointerEvent&) { handleCallButton(); });
    avatar->onTap([this](const plat::PointerEvent&) { handleItemClick(); });

    GeoContext geo = geo_;
    // The copy swaps the shared scope for the card's own, so the requests are tied to this card
    // and not to the scope it was made under.
    geo.scope = scope_;
    geoServices = std::make_unique<GeoServices>(geo, this);
    geoServices->getLocationName(data.lat, data.lng);
    geoServices->getLocalWeather(data.lat, data.lng);
}

void P2PUser::handleCallButton() {
    // The flight is cancelled before the request goes out: if the request changes the call state,
    // setBackgroundColor starts a new flight, which a later cancel would stop.
    if (mapIF) mapIF->cancelFlight();
    if (callManager) callManager->handleUserRequest(data.id);
}

void P2PUser::handleItemClick() {
    if (mapIF) mapIF->setCentre(position());
}

void P2PUser::imageLoaded(const plat::ContainerPtr& holder) {
    // The name is filled in here and not in the constructor, so it appears together with the
    // picture. The callback runs after the picture is in its holder, so the receiver gets a card
    // that is already complete enough to serve as a marker's icon.
    user_nameTxt->setText(data.username);
    image = holder;
    image->setWidth(60);
    image->setHeight(60);
    if (auto h = plat::as<plat::Container>(avatar->childByName(QStringLiteral("holder")))) h->addChild(image);
    if (callBack) callBack(std::static_pointer_cast<P2PUser>(shared_from_this()));
    loader.reset();
}

void P2PUser::setBackgroundColor(const StatusInfoEvent& event) {
    if (event.args != data.id) return;
    host_.trace().write(event.status + QStringLiteral(" id: ") + event.args);
    // This zoom applies when lookOf knows no look for the status: the card then keeps its colours
    // and caption, but the map still flies to the member. A known status brings its own zoom, 4
    // for NORMAL and 12 for the three call states.
    double zoom = 12;
    if (const CallLook* look = lookOf(event.status)) {
        item_fill->setTint(QColor::fromRgb(look->fill));
        item_stroke->setTint(QColor::fromRgb(look->stroke));
        phoneButton->gotoAndStop(look->frame);
        if (callState_txt) callState_txt->setText(QString::fromLatin1(look->text));
        zoom = look->zoom;
    }
    if (mapIF) mapIF->flyTo(position(), zoom, {0, 45, 0}, 5);
}

void P2PUser::locationHandler(double, double, const QString&) {}

void P2PUser::locationNameHandler(const std::optional<QString>& city, const std::optional<QString>& country) {
    // Without a city the line keeps its former text, even if a country came.
    if (!city) return;
    location_txt->setText(*city + QStringLiteral(", ") + country.value_or(QString()));
}

void P2PUser::weatherHandler(const QString& tempF, const QString& tempC, const QString& iconPath) {
    // Every Celsius text shows, also a single digit ("7", "0").
    if (!tempF.isEmpty() && !tempC.isEmpty()) {
        // Both temperatures must be present although just the Celsius one is shown: "45" and "7"
        // give "7ºC", while a missing Fahrenheit text leaves the field as it was.
        weather_txt->setText(tempC + QStringLiteral("\u00BAC"));
        // What the card shows, for whoever reads the trace (the end-to-end
        // road checks it).
        host_.trace().write(QStringLiteral("weather: ") + weather_txt->text() + QStringLiteral(" id: ") + data.id);
    }
    // The icon is handled apart from the text, so either can show without the other.
    if (iconPath.isEmpty()) return;
    const std::weak_ptr<P2PUser> self = std::static_pointer_cast<P2PUser>(shared_from_this());
    auto icon = std::make_shared<ContentLoader>(host_, [self](const plat::ContainerPtr& c) {
        if (auto card = self.lock()) card->weatherIconLoaded(c);
    });
    icon->loadContent(iconPath);
}

void P2PUser::weatherIconLoaded(const plat::ContainerPtr& holder) {
    holder->setPos(130, -150);
    holder->setWidth(30);
    holder->setHeight(30);
    // The icon is added above the earlier children, so it is kept out of the pointer's way.
    holder->setMouseEnabled(false);
    addChild(holder);
}

}  // namespace peermap
