// Raster tiles from a configured XYZ source, over the offline base: a bounded
// memory cache of decoded tiles, an on-disk cache of the bytes as they came,
// and requests through an injected fetch (the host's web requests).
#pragma once

#include "core.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <list>
#include <optional>

namespace plat {

struct TileSource {
    // "https://host/{z}/{x}/{y}.png?key={key}": {z}, {x}, {y} and {key} are
    // filled in. Empty: no tiles, the base alone.
    QString urlTemplate;
    QString apiKey;
    QString attribution;  // shown in the view's corner while tiles draw
    int maxZoom = 19;
    bool configured() const { return !urlTemplate.isEmpty(); }
};

// One GET; `done` gets the body, or nothing on any failure. It must run on
// the main thread.
using TileFetch = std::function<void(const QUrl&, std::function<void(std::optional<QByteArray>)> done)>;

class WebClient;
// Tiles through the host's web requests; requests stop with `scope`.
TileFetch tileFetchThrough(WebClient& web, const Scope& scope);

struct TileKey {
    int z = 0, x = 0, y = 0;
    bool operator==(const TileKey& o) const { return z == o.z && x == o.x && y == o.y; }
};
inline size_t qHash(const TileKey& k, size_t seed = 0) { return ::qHash((quint64(k.z) << 48) ^ (quint64(k.x) << 24) ^ quint64(k.y), seed); }

class TileCache {
public:
    // `diskDir` empty: no disk cache. `memoryTiles`: decoded tiles kept.
    TileCache(TileSource source, TileFetch fetch, QString diskDir, int memoryTiles = 192);

    const TileSource& source() const { return source_; }
    QUrl urlFor(TileKey k) const;

    // The decoded tile when it is in memory; otherwise starts getting it
    // (disk, then the source) and returns nullptr. A tile that failed is
    // not asked for again.
    const QImage* tile(TileKey k);
    bool failed(TileKey k) const { return failed_.contains(k); }
    // Called when a tile arrives (to paint again).
    void onArrived(std::function<void()> fn) { arrived_ = std::move(fn); }

    int inMemory() const { return int(lru_.size()); }
    int inFlight() const { return int(loading_.size()); }
    void clear();  // forgets memory and pending requests (the disk stays)

private:
    void store(TileKey k, QImage img);
    QString diskPath(TileKey k) const;
    TileSource source_;
    TileFetch fetch_;
    QString disk_;
    int capacity_;
    std::list<std::pair<TileKey, QImage>> lru_;  // most recent first
    QHash<TileKey, std::list<std::pair<TileKey, QImage>>::iterator> index_;
    QHash<TileKey, bool> loading_;
    QHash<TileKey, bool> failed_;
    std::function<void()> arrived_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace plat
