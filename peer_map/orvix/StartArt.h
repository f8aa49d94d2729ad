// The start screen's art, drawn in code in the look of the package's apps:
// a soft sky with a dotted globe, a rounded white panel, a pill-shaped
// button with two faces, the position source icon and the debug panel.
#pragma once

#include "display.h"
#include "drawing.h"

namespace peermap {

// Full-stage background, drawn once per size. Its child `worldImage_mc` is
// the world picture the map screen hides once the map is ready.
class Background : public plat::Backdrop {
public:
    Background();

protected:
    void paintBackdrop(QPainter& p) const override;
    void resized() override;
};

// The start panel, with the named children the app expects:
// `loginButton`, `txtUsername` and `location_statusText`.
class ConnectionPanel : public plat::Container {
public:
    static constexpr double kWidth = 480, kHeight = 340;
    ConnectionPanel();
    QRectF localBounds() const override { return QRectF(0, 0, kWidth, kHeight); }
    QRectF ownPaintBounds() const override { return localBounds().adjusted(-4, -4, 8, 12); }
    void paintContent(QPainter& p) const override;
    bool hitContent(QPointF local) const override;
};

// Two faces: frame 1 signs in, frame 2 goes on to the map. Drawn around its
// origin, so scaling shrinks it towards its centre.
class LoginButton : public plat::Clip {
public:
    static constexpr double kWidth = 340, kHeight = 64;
    LoginButton();
};

// The position's source: frame 1 not known yet (or another source), frame 2
// the sensor or the hosting page ("A-GPS"), frame 3 the network ("IP").
class SourceIcon : public plat::Clip {
public:
    SourceIcon();
};

// A small translucent card with one text field, `out`.
class DebugPanel : public plat::Container {
public:
    DebugPanel();
    std::shared_ptr<plat::TextField> out;
    QRectF localBounds() const override { return QRectF(0, 0, 190, 70); }
    QRectF ownPaintBounds() const override { return localBounds(); }
    void paintContent(QPainter& p) const override;
};

}  // namespace peermap
