// The plain local store as one small JSON file per store name, in a folder
// of the app's data (QStandardPaths' AppDataLocation unless given). Files
// are replaced whole, so a crash mid-write leaves the old contents.
#pragma once

#include "local_store.h"

#include <QHash>
#include <QMap>

namespace plat {

class FileLocalStore : public LocalStore {
public:
    explicit FileLocalStore(QString folder = defaultFolder());
    static QString defaultFolder();

    std::optional<QString> value(const QString& store, const QString& key) const override;
    bool setValue(const QString& store, const QString& key, const QString& value) override;
    bool remove(const QString& store, const QString& key) override;
    QStringList keys(const QString& store) const override;
    bool flush(const QString& store) override;

    QString fileOf(const QString& store) const;  // empty for a refused name

private:
    using Data = QMap<QString, QString>;
    const Data* load(const QString& store) const;

    QString folder_;
    mutable QHash<QString, Data> cache_;
};

}  // namespace plat
