// 3D placement of flat objects: a 4 x 4 transform that a container can carry
// in place of its 2D placement, and the perspective projection through which
// such containers are seen. What is drawn is always flat, so the whole way
// from an object's plane to the screen is a projective map of the plane,
// which a QTransform carries; its inverse finds what lies under a point.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <array>
#include <optional>

namespace plat {

// A 4 x 4 transform of points written as columns (x, y, z, 1): the first
// three columns are where the x, y and z axes go, the fourth the translation.
// Doubles throughout: a pose is built once, but screens of a thousand pixels
// show the error of floats.
class Transform3D {
public:
    Transform3D();  // identity
    // Sixteen values, column by column.
    static Transform3D fromColumns(const std::array<double, 16>& columns);
    // A 2D placement (affine) lifted into 3D; z passes through unchanged.
    static Transform3D fromAffine(const QTransform& t);
    static Transform3D translation(double x, double y, double z);
    // Turns about an axis through the origin, in degrees. The axes are the
    // stage's (y down) with z pointing away from the viewer, so a positive
    // turn about z is clockwise on screen, and one about y brings the right
    // side nearer.
    static Transform3D rotationX(double deg);
    static Transform3D rotationY(double deg);
    static Transform3D rotationZ(double deg);

    double at(int row, int col) const { return m_[row][col]; }
    // (a * b) applies b first, then a.
    Transform3D operator*(const Transform3D& o) const;
    bool operator==(const Transform3D& o) const { return m_ == o.m_; }
    std::array<double, 4> map(double x, double y, double z, double w = 1) const;
    bool isIdentity() const { return *this == Transform3D(); }
    // The plane z = 0 carried by this transform with depth dropped (no
    // perspective).
    QTransform flattened() const;

private:
    std::array<std::array<double, 4>, 4> m_{};
};

// A perspective projection: the viewer stands at the projection centre, at
// the focal length in front of the plane z = 0, which is seen unchanged;
// what lies further (positive z) looks smaller, drawn towards the centre.
struct PerspectiveProjection {
    double fieldOfView = 55;  // degrees across the stage's width, 0 to 180
    QPointF centre;           // in the coordinates of the container carrying it

    // The viewer's distance from the plane z = 0 for a stage of this width.
    double focalLength(double width) const;
    // The plane z = 0 of a space placed by `toSpace` into the projecting
    // container's space, as drawn there: a projective map of the plane.
    QTransform projectPlane(const Transform3D& toSpace, double focal) const;
};

// Whether the point of a plane lies in front of the viewer under a map built
// by projectPlane (behind the viewer nothing is drawn or hit).
bool inFront(const QTransform& planeMap, QPointF local);
// The point of the plane drawn at `p`, when one is drawn there.
std::optional<QPointF> unproject(const QTransform& planeMap, QPointF p);
// Where a rectangle of the plane is drawn: its four corners, clockwise from
// the top left; empty when a corner lies behind the viewer.
QPolygonF projectedQuad(const QTransform& planeMap, const QRectF& r);

}  // namespace plat
