/*
 * Keeps string values by store name and key in memory and mirrors each store to its own JSON file.
 * Reads and writes go through loaded(), which fills the cache from disk on a store's first use. A
 * change is made in the cached object first, then flush() writes that whole object out.
 */
#include "file_local_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace plat {

namespace {
constexpr qint64 kMaxStoreBytes = 1024 * 1024;  // a store is a few keys; more is not ours
}

QString FileLocalStore::defaultFolder(const QString& appName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') + appName +
           QStringLiteral("/stores");
}

FileLocalStore::FileLocalStore(QString folder) : folder_(std::move(folder)) {}

QString FileLocalStore::path(const QString& store) const { return folder_ + QLatin1Char('/') + store + QStringLiteral(".json"); }

// A missing, oversized or unparsable file gives an empty object, which is cached as well, so the
// disk is not read again. The reference points into stores_ and must not be kept across the
// loading of another store.
const QJsonObject& FileLocalStore::loaded(const QString& store) const {
    auto it = stores_.find(store);
    if (it != stores_.end()) return *it;
    QJsonObject obj;
    QFile f(path(store));
    if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxStoreBytes) {
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
        if (doc.isObject()) obj = doc.object();
    }
    return *stores_.insert(store, obj);
}

std::optional<QString> FileLocalStore::value(const QString& store, const QString& key) const {
    if (!isStoreName(store)) return std::nullopt;
    const QJsonObject& obj = loaded(store);
    const auto it = obj.constFind(key);
    // A value that is not a JSON string counts as absent here, though keys() still lists its key.
    if (it == obj.constEnd() || !it->isString()) return std::nullopt;
    return it->toString();
}

QStringList FileLocalStore::keys(const QString& store) const {
    if (!isStoreName(store)) return {};
    return loaded(store).keys();
}

bool FileLocalStore::setValue(const QString& store, const QString& key, const QString& value) {
    if (!isStoreName(store)) return false;
    // Brings the file's existing keys into the cache first; otherwise stores_[store] would start
    // an empty object and flush() would write it over them.
    loaded(store);
    stores_[store].insert(key, value);
    return flush(store);
}

bool FileLocalStore::remove(const QString& store, const QString& key) {
    if (!isStoreName(store)) return false;
    loaded(store);
    stores_[store].remove(key);
    return flush(store);
}

bool FileLocalStore::flush(const QString& store) {
    if (!isStoreName(store)) return false;
    const QJsonObject& obj = loaded(store);
    if (!QDir().mkpath(folder_)) return false;
    QSaveFile f(path(store));
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Only the user reads it: it holds who is signed in.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    // QSaveFile remembers a failed write, so commit() reports that too and then leaves the old
    // file in place.
    return f.commit();
}

}  // namespace plat
