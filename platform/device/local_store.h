// The plain local store: small texts by store name and key, kept on disk
// across runs. Not for secrets (see encrypted_store.h).
//
// Store names are file names of their own: letters, digits, "-", "_" and
// "." (not first), at most 64 characters. Any other name is refused, so a
// name cannot lead out of the store folder. Keys are free texts.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plat {

class LocalStore {
public:
    virtual ~LocalStore() = default;

    virtual std::optional<QString> value(const QString& store, const QString& key) const = 0;
    // The store keeps the value at once; false when it could not be written
    // to disk (or the name is refused). A later write or flush tries again.
    virtual bool setValue(const QString& store, const QString& key, const QString& value) = 0;
    virtual bool remove(const QString& store, const QString& key) = 0;
    virtual QStringList keys(const QString& store) const = 0;
    // Writes the store now; false when that fails.
    virtual bool flush(const QString& store) = 0;

    static bool isStoreName(const QString& name) {
        if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.'))) return false;
        for (QChar c : name) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                            c == QLatin1Char('.');
            if (!ok) return false;
        }
        return true;
    }
};

}  // namespace plat
