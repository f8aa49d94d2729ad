/*
 * Makes map views from a configuration. It fills in a default base file and attribution, routes
 * tile requests through the host's web service, picks a cache folder for the tile source and hands
 * the settings to a new view.
 */
#include "terrain_views.h"

#include "host.h"
#include "terrain_view.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QUrl>
#include <QFile>
#include <QStandardPaths>

namespace plat {

QString TerrainMapViews::defaultBaseFile() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/mapdata/countries-50m.json");
    if (QFile::exists(beside)) return beside;
    // A path fixed at build time, returned without a check; a missing file shows up when the view
    // loads its base.
    return QStringLiteral(MAP_BUILD_DATA_DIR "/countries-50m.json");
}

MapViewPtr TerrainMapViews::create(const MapViewConfig& config) {
    TerrainViewSettings s;
    s.baseFile = config.baseFile.isEmpty() ? defaultBaseFile() : config.baseFile;
    s.tiles.urlTemplate = config.tileUrl;
    s.tiles.apiKey = config.apiKey;
    s.tiles.attribution = config.attribution.isEmpty() && !config.tileUrl.isEmpty()
                              ? QStringLiteral("Map tiles: %1").arg(QUrl(config.tileUrl).host())
                              : config.attribution;
    // Without a web service fetch stays empty, and the tile cache then requests nothing.
    if (s.tiles.configured() && host_.services().web) {
        s.fetch = tileFetchThrough(*host_.services().web, host_.scope());
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // One folder per source, so that two sources never mix their tiles.
        const QByteArray id = QCryptographicHash::hash(config.tileUrl.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
        // The hash is taken before the key is filled in, so a new key keeps the folder.
        if (!cache.isEmpty()) s.tileDiskCache = cache + QStringLiteral("/map-tiles/") + QString::fromLatin1(id);
    }
    return std::make_shared<TerrainMapView>(host_, std::move(s));
}

}  // namespace plat
