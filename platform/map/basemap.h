// The offline base of the map: Natural Earth's countries (land and borders),
// read from TopoJSON, cut into a grid of cells so that a frame touches only
// what the view shows, and drawn in a terrain palette.
#pragma once

#include "camera.h"

#include <QByteArray>
#include <QColor>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

namespace plat {

class BaseMap {
public:
    // Reads a TopoJSON topology with a "countries" object (world-atlas's
    // countries-*.json). Returns nullptr, with the reason, when it holds none.
    static std::shared_ptr<const BaseMap> fromTopoJson(const QByteArray& json, QString* error = nullptr);
    static std::shared_ptr<const BaseMap> fromFile(const QString& path, QString* error = nullptr);

    // Is there land at this position? (For tests and for picking colours.)
    bool isLand(LatLng p) const;
    int countryCount() const { return countries_; }
    int pointCount() const { return points_; }

    // Paints land, borders and coastlines for the camera into `p`, whose
    // transform maps view pixels to the device. The sea is the caller's.
    void paint(QPainter& p, const MapCamera& cam) const;

    static QColor seaColour() { return QColor(0xa9, 0xd3, 0xe6); }

private:
    static constexpr int kGrid = 32;  // cells per side of the world square
    // Levels of detail: arcs simplified to 0.4 px at zoom 4, 5, 6 and 7, each
    // drawn up to the next zoom; from zoom 8 on the data as it is.
    static constexpr int kLevels = 5;
    struct Piece {
        QPolygonF uv;  // one ring cut to its cell
        QRectF box;
        int country;
    };
    struct Cell {
        std::vector<Piece> pieces;
    };
    struct Line {
        QPolygonF uv;
        QRectF box;
        bool border;  // between two countries (else a coastline)
    };
    struct Level {
        std::vector<Cell> cells = std::vector<Cell>(kGrid * kGrid);
        std::vector<Line> lines;
    };
    struct Ring {
        QPolygonF uv;
        QRectF box;
    };
    static int levelFor(double zoom);
    Level levels_[kLevels];
    std::vector<Ring> rings_;      // whole outer rings at full detail, for isLand
    std::vector<QColor> colours_;  // per country, from the terrain palette
    int countries_ = 0;
    int points_ = 0;
};

}  // namespace plat
