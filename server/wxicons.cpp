// Build step: draws the weather icons of every condition name the feed uses,
// by day (NAME.png) and by night (NAME_n.png), in the apps' flat look.
#include "webservices.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {
const QColor kSun(0xFF, 0xC1, 0x2E), kMoon(0xE8, 0xE4, 0xC9), kCloud(0xF4, 0xF7, 0xFA), kDark(0x9A, 0xA7, 0xB4);
const QColor kRain(0x47, 0xBD, 0xCC), kSnow(0xFF, 0xFF, 0xFF), kBolt(0xFF, 0xD8, 0x3B), kOutline(0x2A, 0x5D, 0x66);

void sunOrMoon(QPainter& p, bool night, QPointF c, double r) {
    p.setPen(QPen(kOutline, 2));
    if (night) {
        QPainterPath moon;
        moon.addEllipse(c, r, r);
        QPainterPath bite;
        bite.addEllipse(c + QPointF(r * 0.55, -r * 0.35), r * 0.85, r * 0.85);
        p.setBrush(kMoon);
        p.drawPath(moon.subtracted(bite));
        return;
    }
    // Rays as wedges in the sun's own colour: thin outlined strokes vanish
    // when the icon is shown at card size, and a disc without rays half
    // behind a cloud reads as the moon.
    p.setPen(QPen(kOutline, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kSun);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        const QPointF along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
        p.drawPolygon(QPolygonF({c + along * r * 1.2 + across * r * 0.28, c + along * r * 1.75,
                                 c + along * r * 1.2 - across * r * 0.28}));
    }
    p.setPen(QPen(kOutline, 2));
    p.drawEllipse(c, r, r);
}

void cloud(QPainter& p, QPointF o, double s, QColor fill) {
    auto ellipse = [](QPointF c, double rx, double ry) {
        QPainterPath e;
        e.addEllipse(c, rx, ry);
        return e;
    };
    QPainterPath base;
    base.addRoundedRect(QRectF(o.x() - s * 0.95, o.y() - s * 0.1, s * 1.9, s * 0.48), s * 0.24, s * 0.24);
    QPainterPath path = base.united(ellipse(o + QPointF(-s * 0.55, 0), s * 0.45, s * 0.38))
                            .united(ellipse(o + QPointF(0, -s * 0.25), s * 0.55, s * 0.5))
                            .united(ellipse(o + QPointF(s * 0.55, 0), s * 0.45, s * 0.38));
    p.setPen(QPen(kOutline, 2));
    p.setBrush(fill);
    p.drawPath(path);
}

QImage draw(const QString& name, bool night) {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const bool showsSky = name == "sunny" || name == "mostly_sunny" || name == "partly_cloudy" || name == "chance_of_rain";
    // Mostly sunny: the sun large, a small cloud over its lower right only,
    // so that the sun's round face and its rays still read at card size.
    const bool mostly = name == "mostly_sunny";
    if (showsSky) {
        const bool alone = name == "sunny";
        sunOrMoon(p, night, alone ? QPointF(32, 32) : mostly ? QPointF(26, 25) : QPointF(22, 22), alone ? 14 : mostly ? 12.5 : 10);
    }
    if (name == "sunny") return img;
    const bool dark = name == "cloudy" || name == "rain" || name == "thunderstorm" || name == "sleet";
    cloud(p, mostly ? QPointF(42, 46) : QPointF(36, 34), mostly ? 16 : 22, dark ? kDark : kCloud);
    p.setPen(QPen(kRain, 3, Qt::SolidLine, Qt::RoundCap));
    if (name == "rain" || name == "chance_of_rain" || name == "sleet") {
        int drops = name == "chance_of_rain" ? 2 : 3;
        for (int i = 0; i < drops; ++i) p.drawLine(QPointF(24 + i * 10, 48), QPointF(21 + i * 10, 56));
    }
    if (name == "snow" || name == "flurries" || name == "sleet") {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kSnow);
        int flakes = name == "snow" ? 3 : 2;
        for (int i = 0; i < flakes; ++i) p.drawEllipse(QPointF(name == "sleet" ? 29 + i * 10 : 26 + i * 10, 54), 3, 3);
    }
    if (name == "thunderstorm") {
        QPolygonF bolt({{34, 44}, {27, 55}, {33, 55}, {29, 63}, {41, 51}, {35, 51}, {39, 44}});
        p.setPen(QPen(kOutline, 1.5));
        p.setBrush(kBolt);
        p.drawPolygon(bolt);
    }
    if (name == "fog") {
        p.setPen(QPen(kDark, 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(12 + i * 3, 48 + i * 6), QPointF(52 - i * 3, 48 + i * 6));
    }
    return img;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wxicons OUTDIR\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) return 1;
    for (const QString& name : websvc::WebServices::conditionNames())
        for (bool night : {false, true})
            if (!draw(name, night).save(out.filePath(name + (night ? "_n.png" : ".png")))) return 1;
    return 0;
}
