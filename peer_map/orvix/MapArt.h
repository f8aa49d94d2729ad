// The map screen's art, drawn in code in the look of the start screen: the
// peer card's parts (fill and outline that take a tint, the picture frame,
// the call button's three faces, the two device icons and the texts), the
// world picture shown until the map is ready, and the small debug texts.
//
// The card stands on the map with its origin on the member's position: a
// rounded panel above it with a short tail pointing down at the spot.
#pragma once

#include "display.h"
#include "drawing.h"

namespace peermap {

namespace card {
// The panel, in the card's coordinates (origin on the position).
constexpr double kLeft = -40, kTop = -186, kWidth = 220, kHeight = 156;
constexpr double kBottom = kTop + kHeight;
}  // namespace card

// The card's fill (`backFill`) or outline (`backStroke`): one shape in one
// colour, so that a tint colours all of it and keeps its soft edges.
class CardShape : public plat::Drawing {
public:
    enum Kind { Fill, Stroke };
    explicit CardShape(Kind kind);
};

// The device icon (`deviceTypeIcon`): frame 1 a phone (an ARM device, or
// not known), frame 2 a computer.
class DeviceTypeIcon : public plat::Clip {
public:
    DeviceTypeIcon();
};

// The picture frame (`Avatar`), 64 by 64, with the holder `holder` at (2, 2)
// for a picture of 60 by 60.
class Avatar : public plat::Container {
public:
    static constexpr double kSize = 64;
    Avatar();
    QRectF localBounds() const override { return QRectF(0, 0, kSize, kSize); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-2, -2, 2, 3); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override { return localBounds().contains(local); }
};

// The call button (`MakeCallButton`): frame 1 call, 2 answer, 3 end, each a
// pill with a handset; the word is its text `callState_txt`, which stays
// over the faces. Drawn around its centre.
class MakeCallButton : public plat::Clip {
public:
    static constexpr double kWidth = 196, kHeight = 40;
    MakeCallButton();
};

// The world picture of the map screen (`worldImage_mc`), a globe drawn into
// the background until the map is ready. Its size follows the background.
class WorldImage : public plat::DisplayObject {
public:
    WorldImage();
    void fit(double stageW, double stageH);
    QRectF localBounds() const override { return QRectF(-r_, -r_, 2 * r_, 2 * r_); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-3, -3, 3, 3); }
    void paintContent(QPainter& p) const override;

private:
    double r_ = 100;
};

// One of the map screen's debug texts (`debug_txt`, `debug_update`): small
// light type on a dark strip, out of the way in a corner.
std::shared_ptr<plat::TextField> debugText(const QString& name, double w, double h);

}  // namespace peermap
