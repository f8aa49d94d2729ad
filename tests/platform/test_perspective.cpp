// Containers placed in 3D and seen through a perspective projection: what is
// painted is the projected quad, and the pointer finds the object where it
// is drawn.
#include "harness.h"

#include <cmath>

using namespace plat;

namespace {
const std::array<double, 16> kVideoPose{1.395157, -0.000997, 0.031295, 0,  0.000803, 1.320786, 0.006309, 0,
                                        -0.022429, -0.004762, 0.999737, 0, 3.804199, 3.325958, -0.048932, 1};

std::shared_ptr<Picture> block(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return std::make_shared<Picture>(img);
}

// A point of the holder's plane as a person would project it: into 3D by the
// pose, then towards the centre by f / (f + z).
QPointF projected(const Transform3D& pose, QPointF centre, double f, QPointF l) {
    const auto p = pose.map(l.x(), l.y(), 0);
    const double k = f / (f + p[2] / p[3]);
    return centre + (QPointF(p[0], p[1]) / p[3] - centre) * k;
}

double distanceToEdges(const QPolygonF& q, QPointF p) {
    double best = 1e9;
    for (int i = 0; i < q.size(); ++i) {
        const QPointF a = q[i], b = q[(i + 1) % q.size()];
        const QPointF d = b - a;
        const double t = std::clamp(QPointF::dotProduct(p - a, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
        best = std::min(best, QLineF(p, a + d * t).length());
    }
    return best;
}
}  // namespace

class PerspectiveTest : public QObject {
    Q_OBJECT
private slots:
    void paintedAsTheProjectedQuadAndHitThere_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("ownProjection");
        QTest::newRow("turned 50 about y") << 0 << true;
        QTest::newRow("tilted back 35 about x") << 1 << true;  // the bottom leans away
        QTest::newRow("the stage's own projection") << 0 << false;
        QTest::newRow("video pose, picture placed inside") << 2 << true;
    }
    void paintedAsTheProjectedQuadAndHitThere() {
        QFETCH(int, which);
        QFETCH(bool, ownProjection);
        testing::Harness h;
        auto root = std::make_shared<Container>();
        PerspectiveProjection proj{90, QPointF(512, 384)};
        if (which == 2) proj = {74.2652, QPointF(400, 240)};
        if (!ownProjection) proj = {55, QPointF(512, 384)};  // what the stage uses without one
        else root->setProjection(proj);
        const double f = proj.focalLength(1024);

        Transform3D pose;
        QRectF local(0, 0, 200, 200);  // the picture in the holder's plane
        auto pic = block(200, 200, Qt::red);
        switch (which) {
        case 0: pose = Transform3D::translation(300, 200, 0) * Transform3D::rotationY(50); break;
        case 1: pose = Transform3D::translation(400, 300, 0) * Transform3D::rotationX(35); break;
        case 2:
            // A 2D-placed picture inside the posed holder, at a scale.
            pose = Transform3D::translation(200, 150, 0) * Transform3D::fromColumns(kVideoPose);
            pic = block(320, 240, Qt::red);
            pic->setPos(20, 10);
            pic->setScale(0.5);
            local = QRectF(20, 10, 160, 120);
            break;
        }
        auto holder = std::make_shared<Container>();
        holder->setPose(pose);
        holder->addChild(pic);
        int taps = 0;
        holder->onTap([&](const PointerEvent&) { ++taps; });
        root->addChild(holder);
        h.stage().top()->addChild(root);

        QPolygonF quad;
        for (QPointF c : {local.topLeft(), local.topRight(), local.bottomRight(), local.bottomLeft()})
            quad << projected(pose, proj.centre, f, c);
        const QPolygonF flat = pose.flattened().map(QPolygonF(local));

        // Every pixel clear of the quad's edges is the picture's inside it and
        // the white stage outside it.
        const QImage img = h.render();
        int inside = 0, wrong = 0;
        for (int y = 0; y < img.height(); y += 2)
            for (int x = 0; x < img.width(); x += 2) {
                const QPointF c(x + 0.5, y + 0.5);
                if (distanceToEdges(quad, c) < 1.5) continue;
                const bool in = quad.containsPoint(c, Qt::OddEvenFill);
                inside += in;
                if (img.pixel(x, y) != (in ? qRgb(255, 0, 0) : qRgb(255, 255, 255))) ++wrong;
            }
        QVERIFY(inside > 1000);
        QCOMPARE(wrong, 0);

        // The pointer: where the quad is drawn but the flat box is not, and
        // the other way round.
        int drawnOnly = 0, flatOnly = 0;
        for (int y = 0; y < 768; y += 7)
            for (int x = 0; x < 1024; x += 7) {
                const QPointF c(x, y);
                if (distanceToEdges(quad, c) < 1.5 || distanceToEdges(flat, c) < 1.5) continue;
                const bool inQuad = quad.containsPoint(c, Qt::OddEvenFill);
                const bool inFlat = flat.containsPoint(c, Qt::OddEvenFill);
                if (inQuad == inFlat) continue;
                taps = 0;
                h.tap(x, y);
                QCOMPARE(taps, inQuad ? 1 : 0);
                QCOMPARE(h.hitAt(x, y), inQuad ? pic.get() : nullptr);
                (inQuad ? drawnOnly : flatOnly)++;
            }
        // The video pose is nearly flat: its quad and box differ by a pixel or two.
        if (which == 0) QVERIFY(drawnOnly > 0 && flatOnly > 0);
        if (which == 1) QVERIFY(flatOnly > 0);

        // Points map to the plane and back through the same transform.
        const QPointF mid = pic->localToGlobal(QPointF(100, 100));
        QVERIFY(QLineF(pic->globalToLocal(mid), QPointF(100, 100)).length() < 1e-6);
        QVERIFY(QLineF(h.stage().top()->globalToLocal(mid), mid).length() < 1e-9);
    }

    void movingTheProjectionOrThePoseRepaints() {
        testing::Harness h;
        auto root = std::make_shared<Container>();
        root->setProjection(PerspectiveProjection{90, QPointF(512, 384)});
        auto holder = std::make_shared<Container>();
        holder->addChild(block(100, 100, Qt::blue));
        holder->setPose(Transform3D::translation(100, 100, 0));
        root->addChild(holder);
        h.stage().top()->addChild(root);
        QCOMPARE(h.pixel(150, 150), qRgb(0, 0, 255));
        h.stage().takeDamage(nullptr);
        // Pushed away from the viewer: smaller, drawn towards the centre.
        holder->setPose(Transform3D::translation(100, 100, 512));
        QRectF damage;
        QVERIFY(!h.stage().takeDamage(&damage) && damage.contains(QRectF(100, 100, 100, 100)));
        QCOMPARE(h.pixel(150, 150), qRgb(255, 255, 255));
        QCOMPARE(h.pixel(320, 250), qRgb(0, 0, 255));  // 512 + (150 - 512) / 2, 384 + (150 - 384) / 2 = (331, 267)
        // A wider view of the same: the far picture shrinks more.
        root->setProjection(PerspectiveProjection{120, QPointF(512, 384)});
        QVERIFY(h.stage().takeDamage(nullptr));  // the whole stage
        QCOMPARE(h.pixel(320, 250), qRgb(255, 255, 255));
        QCOMPARE(h.pixel(370, 290), qRgb(0, 0, 255));
    }
};

QTEST_MAIN(PerspectiveTest)
#include "test_perspective.moc"
