// The plain local store on disk: one small JSON file per store name in a
// folder of the app's own under the user's XDG data folder, each write
// replacing the whole file atomically (a crash leaves the old or the new
// file, never half of one).
#pragma once

#include "device/local_store.h"

#include <QHash>
#include <QJsonObject>

namespace plat {

class FileLocalStore final : public LocalStore {
public:
    // $XDG_DATA_HOME/<appName>/stores (or ~/.local/share/...).
    static QString defaultFolder(const QString& appName);

    explicit FileLocalStore(QString folder);

    std::optional<QString> value(const QString& store, const QString& key) const override;
    bool setValue(const QString& store, const QString& key, const QString& value) override;
    bool remove(const QString& store, const QString& key) override;
    QStringList keys(const QString& store) const override;
    bool flush(const QString& store) override;

private:
    QString path(const QString& store) const;
    const QJsonObject& loaded(const QString& store) const;
    QString folder_;
    mutable QHash<QString, QJsonObject> stores_;
};

}  // namespace plat
