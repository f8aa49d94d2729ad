/*
 * A list holds the pictures in order of use, a hash of list iterators finds them by key, and a
 * byte total tells when to drop some. The three must change together, so one mutex guards them.
 */
#include "picture_cache.h"

#include <sys/stat.h>

namespace plat {

QString pictureKey(const QString& file, const struct stat& st) {
    return QStringLiteral("%1|%2|%3|%4|%5.%6")
        .arg(file)
        .arg(qulonglong(st.st_dev))
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_size))
        .arg(qlonglong(st.st_ctim.tv_sec))
        .arg(qlonglong(st.st_ctim.tv_nsec));
}

std::optional<QImage> PictureCache::find(const QString& key) {
    QMutexLocker l(&lock_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // Splicing relinks the node without copying it, so the iterator kept in the index stays valid.
    lru_.splice(lru_.begin(), lru_, *it);
    return (*it)->second;
}

void PictureCache::insert(const QString& key, const QImage& img) {
    const qint64 size = img.sizeInBytes();
    if (img.isNull() || size > budget_) return;
    QMutexLocker l(&lock_);
    if (auto it = index_.find(key); it != index_.end()) {
        bytes_ -= (*it)->second.sizeInBytes();
        lru_.erase(*it);
        index_.erase(it);
    }
    // Room is made before adding: with a budget of 100, 80 held and 30 coming, the old pictures
    // are cut to 70 or less.
    trimTo(budget_ - size);
    lru_.emplace_front(key, img);
    index_.insert(key, lru_.begin());
    bytes_ += size;
}

void PictureCache::trimTo(qint64 budget) {
    while (bytes_ > budget && !lru_.empty()) {
        bytes_ -= lru_.back().second.sizeInBytes();
        // The key is read from the entry itself, so this comes before the pop.
        index_.remove(lru_.back().first);
        lru_.pop_back();
    }
}

void PictureCache::clear() {
    QMutexLocker l(&lock_);
    lru_.clear();
    index_.clear();
    bytes_ = 0;
}

qint64 PictureCache::bytes() const {
    QMutexLocker l(&lock_);
    return bytes_;
}

int PictureCache::count() const {
    QMutexLocker l(&lock_);
    return int(lru_.size());
}

}  // namespace plat
