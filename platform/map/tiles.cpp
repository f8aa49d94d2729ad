/*
 * Serves map tiles from memory, then disk, then the web. A missing tile yields null while its
 * request runs, and the arrival callback tells the owner to ask again. lru_ holds the images, most
 * recent first, and index_ points into it, so the two must change together.
 */
#include "tiles.h"

#include "device/web_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace plat {

TileFetch tileFetchThrough(WebClient& web, const Scope& scope) {
    // The client is held by reference and must outlive the returned function.
    return [&web, scope](const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
        WebRequest r = WebRequest::get(url);
        r.maxResponseBytes = 4 * 1024 * 1024;  // a tile, not a download
        web.send(r, scope, [done](const WebResponse& a) { done(a.ok() ? std::optional<QByteArray>(a.body) : std::nullopt); });
    };
}

TileCache::TileCache(TileSource source, TileFetch fetch, QString diskDir, int memoryTiles)
    : source_(std::move(source)), fetch_(std::move(fetch)), disk_(std::move(diskDir)), capacity_(std::max(memoryTiles, 16)) {}

QUrl TileCache::urlFor(TileKey k) const {
    QString s = source_.urlTemplate;
    s.replace(QLatin1String("{z}"), QString::number(k.z));
    s.replace(QLatin1String("{x}"), QString::number(k.x));
    s.replace(QLatin1String("{y}"), QString::number(k.y));
    // Encoded so that reserved characters in the key do not alter the address.
    s.replace(QLatin1String("{key}"), QString::fromLatin1(QUrl::toPercentEncoding(source_.apiKey)));
    return QUrl(s);
}

QString TileCache::diskPath(TileKey k) const {
    return QStringLiteral("%1/%2/%3/%4.tile").arg(disk_).arg(k.z).arg(k.x).arg(k.y);
}

// The pointer belongs to the cache; use it before asking for more tiles, since storing others can
// evict it.
const QImage* TileCache::tile(TileKey k) {
    if (auto it = index_.find(k); it != index_.end()) {
        // Splicing moves the node without copying, so the iterator kept in index_ stays valid.
        lru_.splice(lru_.begin(), lru_, *it);  // most recently used first
        return &lru_.front().second;
    }
    // Painting asks again at each repaint, so running and failed keys must not start new requests.
    if (loading_.contains(k) || failed_.contains(k) || !source_.configured() || k.z > source_.maxZoom) return nullptr;
    if (!disk_.isEmpty()) {
        QFile f(diskPath(k));
        if (f.open(QIODevice::ReadOnly)) {
            QImage img;
            // A file that does not decode falls through to a request, whose result replaces it.
            if (img.loadFromData(f.readAll())) {
                store(k, std::move(img));
                return &lru_.front().second;
            }
        }
    }
    if (!fetch_) return nullptr;
    // Marked before the call, so an answer that comes at once finds the mark to remove.
    loading_.insert(k, true);
    std::weak_ptr<int> alive = generation_;
    const int gen = *generation_;
    fetch_(urlFor(k), [this, alive, gen, k](std::optional<QByteArray> body) {
        auto g = alive.lock();
        // Must come before any use of the cache, which may no longer exist.
        if (!g || *g != gen) return;  // cleared or gone meanwhile
        loading_.remove(k);
        QImage img;
        if (!body || !img.loadFromData(*body) || img.isNull()) {
            failed_.insert(k, true);
            return;
        }
        if (!disk_.isEmpty()) {
            QDir().mkpath(QFileInfo(diskPath(k)).path());
            // QSaveFile puts the file in place at commit, so a broken write leaves no partial
            // tile.
            QSaveFile out(diskPath(k));
            if (out.open(QIODevice::WriteOnly)) {
                out.write(*body);
                out.commit();
            }
        }
        store(k, std::move(img));
        if (arrived_) arrived_();
    });
    return nullptr;
}

void TileCache::store(TileKey k, QImage img) {
    // Converted once here, to formats QPainter draws quickly, rather than at each paint.
    if (img.format() != QImage::Format_ARGB32_Premultiplied && img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    lru_.emplace_front(k, std::move(img));
    index_.insert(k, lru_.begin());
    while (int(lru_.size()) > capacity_) {
        // The index entry goes first, as its key is read from the node about to be dropped.
        index_.remove(lru_.back().first);
        lru_.pop_back();
    }
}

void TileCache::clear() {
    // Answers to requests still running carry the old number and are dropped.
    ++*generation_;
    lru_.clear();
    index_.clear();
    loading_.clear();
}

}  // namespace plat
