// The projection math on its own: a 4 x 4 pose and a perspective projection
// reduced to a projective map of a plane, and back for hit tests.
#include "projection.h"

#include <QTest>

#include <cmath>

using namespace plat;

namespace {
// The projection written out point by point, as a person would: carry the
// point into 3D, then draw it towards the centre by f / (f + z).
QPointF byHand(const Transform3D& pose, QPointF centre, double f, QPointF local) {
    const auto p = pose.map(local.x(), local.y(), 0);
    const double x = p[0] / p[3], y = p[1] / p[3], z = p[2] / p[3];
    const double k = f / (f + z);
    return centre + (QPointF(x, y) - centre) * k;
}

bool near(QPointF a, QPointF b, double eps = 1e-9) { return QLineF(a, b).length() < eps; }

// The call screen's remote video pose, column by column.
const std::array<double, 16> kVideoPose{1.395157, -0.000997, 0.031295, 0,  0.000803, 1.320786, 0.006309, 0,
                                        -0.022429, -0.004762, 0.999737, 0, 3.804199, 3.325958, -0.048932, 1};
}  // namespace

class ProjectionTest : public QObject {
    Q_OBJECT
private slots:
    void planeMapMatchesThePointByPointProjection_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("turned 60 about y, moved") << 0;
        QTest::newRow("tilted 40 about x, pushed back") << 1;
        QTest::newRow("video pose") << 2;
        QTest::newRow("scaled and turned about z") << 3;
    }
    void planeMapMatchesThePointByPointProjection() {
        QFETCH(int, which);
        Transform3D pose;
        switch (which) {
        case 0: pose = Transform3D::translation(300, 200, 0) * Transform3D::rotationY(60); break;
        case 1: pose = Transform3D::translation(100, 500, 150) * Transform3D::rotationX(40); break;
        case 2: pose = Transform3D::fromColumns(kVideoPose); break;
        case 3: pose = Transform3D::translation(50, 60, 20) * Transform3D::rotationZ(30) * Transform3D::fromAffine(QTransform::fromScale(2, 3)); break;
        }
        PerspectiveProjection proj{90, QPointF(400, 300)};
        const double f = proj.focalLength(1000);
        QVERIFY(std::abs(f - 500) < 1e-9);  // 90 degrees across 1000 units
        const QTransform plane = proj.projectPlane(pose, f);
        for (QPointF l : {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100), QPointF(37.5, 81.25)}) {
            QVERIFY(inFront(plane, l));
            const QPointF want = byHand(pose, proj.centre, f, l);
            QVERIFY2(near(plane.map(l), want), qPrintable(QStringLiteral("%1,%2").arg(plane.map(l).x()).arg(want.x())));
            // And back: the point drawn there is the point we started from.
            const auto back = unproject(plane, want);
            QVERIFY(back);
            QVERIFY(near(*back, l, 1e-6));
        }
        // Rotated planes really are drawn in perspective.
        if (which < 2) QVERIFY(plane.type() == QTransform::TxProject);
    }

    void flatPlacementIsUnchangedByTheProjection() {
        // The plane z = 0 is where the projection changes nothing: a 2D
        // placement lifted into 3D and projected is that placement.
        QTransform t;
        t.translate(12.5, -3);
        t.rotate(17);
        t.scale(1.5, 0.75);
        const QTransform plane = PerspectiveProjection{74.2652, QPointF(400, 240)}.projectPlane(Transform3D::fromAffine(t), 528);
        QCOMPARE(plane.type() <= QTransform::TxRotate || plane.type() == QTransform::TxShear, true);
        for (QPointF l : {QPointF(0, 0), QPointF(640, 0), QPointF(13, 480)}) QVERIFY(near(plane.map(l), t.map(l), 1e-9));
        QVERIFY(near(Transform3D::fromAffine(t).flattened().map(QPointF(5, 7)), t.map(QPointF(5, 7)), 1e-12));
    }

    void videoPoseReadsColumnByColumn() {
        const Transform3D pose = Transform3D::fromColumns(kVideoPose);
        QCOMPARE(pose.at(0, 3), 3.804199);  // translation is the fourth column
        QCOMPARE(pose.at(1, 3), 3.325958);
        QCOMPARE(pose.at(0, 0), 1.395157);
        QCOMPARE(pose.at(2, 0), 0.031295);  // the x axis leans into depth
        const QTransform flat = pose.flattened();
        QVERIFY(near(flat.map(QPointF(0, 0)), QPointF(3.804199, 3.325958)));
        QVERIFY(near(flat.map(QPointF(1, 0)), QPointF(3.804199 + 1.395157, 3.325958 - 0.000997)));
        // Seen through the app's projection, the right edge of a 320 x 240
        // video lies deeper, so it is drawn a little shorter than the left.
        const PerspectiveProjection proj{74.2652, QPointF(400, 240)};
        const QTransform plane = proj.projectPlane(pose, proj.focalLength(800));
        const QPolygonF q = projectedQuad(plane, QRectF(0, 0, 320, 240));
        QCOMPARE(q.size(), 4);
        const double left = QLineF(q[0], q[3]).length(), right = QLineF(q[1], q[2]).length();
        QVERIFY(right < left);
        QVERIFY(left / right < 1.03);
    }

    void behindTheViewerIsNeitherDrawnNorHit() {
        // Turned 80 degrees about y, the plane's right side comes towards the
        // viewer and, far enough out, passes behind the eye.
        const PerspectiveProjection proj{90, QPointF(0, 0)};
        const double f = proj.focalLength(200);  // 100
        const QTransform plane = proj.projectPlane(Transform3D::rotationY(80), f);
        // x = 200 lies at z = -197: behind the eye, 100 in front of the plane.
        QVERIFY(!inFront(plane, QPointF(200, 0)));
        QVERIFY(inFront(plane, QPointF(50, 0)));
        QVERIFY(projectedQuad(plane, QRectF(0, 0, 200, 10)).isEmpty());
        QCOMPARE(projectedQuad(plane, QRectF(0, 0, 50, 10)).size(), 4);
        // The mirror image of the part behind the eye is not a hit.
        QVERIFY(!unproject(plane, plane.map(QPointF(200, 5))));
        QVERIFY(unproject(plane, plane.map(QPointF(40, 5))));
    }
};

QTEST_GUILESS_MAIN(ProjectionTest)
#include "test_projection.moc"
