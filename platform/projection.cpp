#include "projection.h"

#include <cmath>

namespace plat {

namespace {
constexpr double kDeg = M_PI / 180.0;
}

Transform3D::Transform3D() {
    for (int i = 0; i < 4; ++i) m_[i][i] = 1;
}

Transform3D Transform3D::fromColumns(const std::array<double, 16>& c) {
    Transform3D t;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) t.m_[row][col] = c[col * 4 + row];
    return t;
}

Transform3D Transform3D::fromAffine(const QTransform& a) {
    // QTransform maps row vectors: x' = m11 x + m21 y + dx.
    Transform3D t;
    t.m_[0] = {a.m11(), a.m21(), 0, a.dx()};
    t.m_[1] = {a.m12(), a.m22(), 0, a.dy()};
    return t;
}

Transform3D Transform3D::translation(double x, double y, double z) {
    Transform3D t;
    t.m_[0][3] = x;
    t.m_[1][3] = y;
    t.m_[2][3] = z;
    return t;
}

Transform3D Transform3D::rotationX(double deg) {
    const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
    Transform3D t;
    t.m_[1] = {0, c, -s, 0};
    t.m_[2] = {0, s, c, 0};
    return t;
}

Transform3D Transform3D::rotationY(double deg) {
    const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
    Transform3D t;
    t.m_[0] = {c, 0, s, 0};
    t.m_[2] = {-s, 0, c, 0};
    return t;
}

Transform3D Transform3D::rotationZ(double deg) {
    const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
    Transform3D t;
    t.m_[0] = {c, -s, 0, 0};
    t.m_[1] = {s, c, 0, 0};
    return t;
}

Transform3D Transform3D::operator*(const Transform3D& o) const {
    Transform3D r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double v = 0;
            for (int k = 0; k < 4; ++k) v += m_[i][k] * o.m_[k][j];
            r.m_[i][j] = v;
        }
    return r;
}

std::array<double, 4> Transform3D::map(double x, double y, double z, double w) const {
    std::array<double, 4> r{};
    for (int i = 0; i < 4; ++i) r[i] = m_[i][0] * x + m_[i][1] * y + m_[i][2] * z + m_[i][3] * w;
    return r;
}

QTransform Transform3D::flattened() const {
    // Columns x, y and translation of the rows x, y and w.
    return QTransform(m_[0][0], m_[1][0], m_[3][0], m_[0][1], m_[1][1], m_[3][1], m_[0][3], m_[1][3], m_[3][3]);
}

double PerspectiveProjection::focalLength(double width) const {
    const double fov = std::clamp(fieldOfView, 0.01, 179.99);
    return width / 2 / std::tan(fov * kDeg / 2);
}

QTransform PerspectiveProjection::projectPlane(const Transform3D& toSpace, double focal) const {
    // A point (X, Y, Z) is drawn at c + (X - c) f / (f + Z): homogeneous,
    // (X + cx Z / f, Y + cy Z / f, 1 + Z / f). Applied to the plane's x, y
    // and translation columns, it is a 3 x 3 map.
    const double cx = centre.x() / focal, cy = centre.y() / focal, iz = 1 / focal;
    double h[3][3];
    for (int k = 0; k < 3; ++k) {
        const int col = k == 2 ? 3 : k;
        const double X = toSpace.at(0, col), Y = toSpace.at(1, col), Z = toSpace.at(2, col), W = toSpace.at(3, col);
        h[0][k] = X + cx * Z;
        h[1][k] = Y + cy * Z;
        h[2][k] = W + iz * Z;
    }
    return QTransform(h[0][0], h[1][0], h[2][0], h[0][1], h[1][1], h[2][1], h[0][2], h[1][2], h[2][2]);
}

bool inFront(const QTransform& t, QPointF l) { return t.m13() * l.x() + t.m23() * l.y() + t.m33() > 1e-9; }

std::optional<QPointF> unproject(const QTransform& t, QPointF p) {
    bool ok = false;
    const QTransform inv = t.inverted(&ok);
    if (!ok) return std::nullopt;
    const double x = inv.m11() * p.x() + inv.m21() * p.y() + inv.m31();
    const double y = inv.m12() * p.x() + inv.m22() * p.y() + inv.m32();
    const double w = inv.m13() * p.x() + inv.m23() * p.y() + inv.m33();
    if (std::abs(w) < 1e-12) return std::nullopt;
    const QPointF l(x / w, y / w);
    // The same screen point is also where the plane's part behind the viewer
    // would land, mirrored: only a point in front is really drawn there.
    if (!inFront(t, l)) return std::nullopt;
    return l;
}

QPolygonF projectedQuad(const QTransform& t, const QRectF& r) {
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    QPolygonF q;
    for (const QPointF& c : corners) {
        if (!inFront(t, c)) return {};
        q << t.map(c);
    }
    return q;
}

}  // namespace plat
