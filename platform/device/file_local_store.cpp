/*
 * Keeps each store as a flat JSON object of texts in its own file, with a copy in memory. The
 * first use of a store reads its file into cache_, and later reads are answered from there. A
 * change goes into the cached copy first, then flush writes that whole store out again.
 */
#include "file_local_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace plat {

namespace {
// Stores hold a few sign-in texts; a file past this is not one of ours.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
}

FileLocalStore::FileLocalStore(QString folder) : folder_(std::move(folder)) {}

QString FileLocalStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/stores");
}

QString FileLocalStore::fileOf(const QString& store) const {
    if (!isStoreName(store)) return {};
    return folder_ + QLatin1Char('/') + store + QStringLiteral(".json");
}

// Null means a refused name; a store without a file gives an empty map. The pointer leads into
// cache_, and loading another store can move the entries, so use it before that.
const FileLocalStore::Data* FileLocalStore::load(const QString& store) const {
    if (!isStoreName(store)) return nullptr;
    auto it = cache_.find(store);
    if (it != cache_.end()) return &*it;
    Data data;
    QFile f(fileOf(store));
    // A missing, oversized or unreadable file is an empty store.
    if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxFileBytes) {
        const QJsonObject o = QJsonDocument::fromJson(f.read(kMaxFileBytes)).object();
        for (auto v = o.begin(); v != o.end(); ++v)
            if (v->isString()) data.insert(v.key(), v->toString());
    }
    return &*cache_.insert(store, data);
}

std::optional<QString> FileLocalStore::value(const QString& store, const QString& key) const {
    const Data* d = load(store);
    if (!d || !d->contains(key)) return std::nullopt;
    return d->value(key);
}

QStringList FileLocalStore::keys(const QString& store) const {
    const Data* d = load(store);
    return d ? d->keys() : QStringList();
}

bool FileLocalStore::setValue(const QString& store, const QString& key, const QString& value) {
    if (!load(store)) return false;
    // The load above has put the file's contents into cache_. Without it, operator[] would start
    // an empty map and flush would replace the file with this one key.
    cache_[store].insert(key, value);
    return flush(store);
}

bool FileLocalStore::remove(const QString& store, const QString& key) {
    if (!load(store)) return false;
    cache_[store].remove(key);
    return flush(store);
}

bool FileLocalStore::flush(const QString& store) {
    const Data* d = load(store);
    if (!d) return false;
    if (!QDir().mkpath(folder_)) return false;
    QJsonObject o;
    for (auto it = d->begin(); it != d->end(); ++it) o.insert(it.key(), it.value());
    QSaveFile f(fileOf(store));
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Set before the text is written, so the new contents are readable by the owner alone from the
    // start.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    // A failed write above also makes commit return false, and the old file then stays.
    return f.commit();
}

}  // namespace plat
