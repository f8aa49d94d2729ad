// Where the map's ground lands in the view: centre, zoom and attitude in
// either view mode, as one plane-to-plane transform (projective in the
// perspective mode), so that going from a position to a view pixel and back
// is exact.
#pragma once

#include "mercator.h"

#include <QSizeF>
#include <QTransform>

namespace plat {

class MapCamera {
public:
    // Pitch is held below the angle at which the horizon could come into
    // the view (at any roll), so every view pixel shows ground.
    static constexpr double kMaxPitchPerspective = 70;
    static constexpr double kMaxPitchOrthogonal = 80;
    // Vertical field of view of the perspective mode across the view's
    // diagonal: narrow, so that tilted ground keeps readable sizes.
    static constexpr double kFieldOfView = 25;

    void setViewSize(QSizeF s) { size_ = s; update(); }
    QSizeF viewSize() const { return size_; }
    void setMode(MapViewMode m) { mode_ = m; setAttitude(att_); }
    MapViewMode mode() const { return mode_; }
    void setCentre(LatLng c);
    LatLng centre() const { return mercator::unproject(centreUV_); }
    QPointF centreUV() const { return centreUV_; }
    void setCentreUV(QPointF uv);
    void setZoom(double z);
    double zoom() const { return zoom_; }
    double scale() const { return scale_; }  // view pixels per world unit at the centre
    void setAttitude(Attitude a);
    Attitude attitude() const { return att_; }

    // Ground (relative to the centre, in pixels of the current zoom) to view.
    const QTransform& groundToView() const { return toView_; }
    const QTransform& viewToGround() const { return toGround_; }

    QPointF toView(LatLng p) const { return uvToView(mercator::project(p)); }
    QPointF uvToView(QPointF uv) const;  // the copy of the world nearest the centre
    QPointF uvToViewUnwrapped(QPointF uv) const;  // u taken as it is (for visibleUV's area)
    std::optional<QPointF> viewToUV(QPointF v) const;
    std::optional<LatLng> toPosition(QPointF v) const;
    // How much nearer than the centre a ground point is (1 at the centre,
    // above 1 nearer the viewer); 1 everywhere in the orthogonal mode.
    double nearness(QPointF ground) const;
    // The ground points' area the view shows, as u/v bounds (u not wrapped).
    QRectF visibleUV() const;

private:
    void update();
    QSizeF size_{800, 600};
    MapViewMode mode_ = MapViewMode::Perspective;
    QPointF centreUV_{0.5, 0.5};
    double zoom_ = 4;
    double scale_ = mercator::worldSize(4);
    Attitude att_;
    QTransform toView_, toGround_;
};

}  // namespace plat
