// The call screen's art, drawn in code in the peer map's look: a dimmed
// backdrop over the map, a rounded white panel with a dark screen for the
// far side's video, a round frame for the caller's picture, a small frame
// for the own camera and a red end button.
#pragma once

#include "display.h"
#include "drawing.h"

#include <memory>

namespace peermap {

// Full-stage backdrop. It takes the pointer everywhere, so nothing under
// the call shows taps.
class BackBorder : public plat::Backdrop {
public:
    BackBorder() { setTakesPointer(true); }

protected:
    void paintBackdrop(QPainter& p) const override;
};

// The round frame the caller's picture goes into (at (3, 3), 60 by 60).
class HolderAvatar : public plat::Container {
public:
    QRectF localBounds() const override { return QRectF(0, 0, 66, 66); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-2, -2, 2, 4); }
    void paintContent(QPainter& p) const override;
};

// A red pill with a hung-up handset and its word.
class EndCallButton : public plat::Container {
public:
    static constexpr double kWidth = 220, kHeight = 52;
    QRectF localBounds() const override { return QRectF(0, 0, kWidth, kHeight); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-2, -2, 2, 6); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override { return localBounds().contains(local); }
};

// Sets `t`'s type size to the largest from `largest` down to `smallest` at
// which its one line fits its box: a user name may be long, and a clipped
// one is not read.
void fitToBox(plat::TextField& t, double largest, double smallest);

// The call panel with its named children: `endCallButton`, `time_txt`,
// `holder_mc`, `location_txt`, `remoteVideoHolder`, `username_txt`,
// `localVideoHolder`.
class VideoGroup : public plat::Container {
public:
    static constexpr double kWidth = 700, kHeight = 336;
    // The far side's screen and the own camera's frame, in panel units.
    static constexpr QRectF kRemoteScreen{0, 0, 456, 326};
    static constexpr QRectF kLocalFrame{472, 96, 160, 120};
    // The user name's largest and smallest type.
    static constexpr double kNameSize = 20, kNameSmallest = 13;
    // The smallest type of the other member's place.
    static constexpr double kPlaceSmallest = 11;
    VideoGroup();
    QRectF localBounds() const override { return QRectF(0, 0, kWidth, kHeight); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-4, -4, 8, 12); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override { return localBounds().contains(local); }
};

}  // namespace peermap
