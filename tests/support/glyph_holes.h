// Holes in drawn letters: pixels strictly inside a letter's true shape that
// show the dark outline colour (or nothing) instead of the letter's fill.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QVector>

#include <cmath>

namespace testing {

// Light, opaque pixels are fill; the app's outline colour is dark.
inline bool isFill(QRgb c) {
    return qAlpha(c) > 200 && 0.3 * qRed(c) + 0.59 * qGreen(c) + 0.11 * qBlue(c) > 95;
}

// `glyph` is the letter's outline as the font defines it (nonzero winding).
// It is fitted onto the box of the fill pixels in `img`, and every pixel at
// least `margin` pixels inside the fitted shape must be fill. Returns the
// offending pixels (empty when the letter has no holes).
inline QVector<QPoint> holesInLetter(const QImage& img, QPainterPath glyph, double margin = 2.5) {
    QVector<QPoint> holes;
    glyph.setFillRule(Qt::WindingFill);
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isFill(img.pixel(x, y))) box = box.united(QRect(x, y, 1, 1));
    const QRectF g = glyph.boundingRect();
    if (box.isEmpty() || g.isEmpty()) return {QPoint(-1, -1)};
    QTransform fit;
    fit.translate(box.x(), box.y());
    fit.scale(box.width() / g.width(), box.height() / g.height());
    fit.translate(-g.x(), -g.y());
    const QPainterPath shape = fit.map(glyph);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            if (isFill(img.pixel(x, y))) continue;
            const QPointF c(x + 0.5, y + 0.5);
            bool inside = shape.contains(c);
            for (int k = 0; inside && k < 8; ++k) {
                const double a = k * M_PI / 4;
                inside = shape.contains(c + margin * QPointF(std::cos(a), std::sin(a)));
            }
            if (inside) holes.append(QPoint(x, y));
        }
    return holes;
}

}  // namespace testing
