// Decoded pictures kept for the next load of the same file, within a byte
// budget: the least recently used go first when a new one would pass it.
// Only pictures are kept, never failures: a file that could not be read or
// decoded is tried afresh next time (it may have been mended, and a kept
// failure would also hold a name for nothing).
//
// Entries are keyed by the file and what fstat said of it when it was read
// (device, inode, size, change time), so a file replaced in the tree is
// decoded again instead of served from memory. Safe from any thread: the
// decoding threads look up and insert, the main thread reads library art.
#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

struct stat;

namespace plat {

// What a picture file was when it was read, as a cache key.
QString pictureKey(const QString& file, const struct stat& st);

class PictureCache {
public:
    explicit PictureCache(qint64 budgetBytes) : budget_(budgetBytes) {}

    // A hit counts as a use: it becomes the most recently used.
    std::optional<QImage> find(const QString& key);
    // Keeps `img` unless it is null or larger than the whole budget, then
    // drops the least recently used until the rest fit.
    void insert(const QString& key, const QImage& img);
    void clear();

    qint64 budget() const { return budget_; }
    qint64 bytes() const;
    int count() const;

private:
    using Entry = std::pair<QString, QImage>;
    void trimTo(qint64 budget);  // locked by the caller

    mutable QMutex lock_;
    qint64 budget_;
    qint64 bytes_ = 0;
    std::list<Entry> lru_;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
};

}  // namespace plat
