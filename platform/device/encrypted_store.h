// The encrypted local store: secrets (access tokens) by store name and key,
// held by the system's keyring. Keyrings answer slowly and may ask the user,
// so every operation reports later, on the app's thread, under its scope.
#pragma once

#include "core.h"

#include <QString>

#include <functional>
#include <optional>

namespace plat {

class EncryptedStore {
public:
    // nullopt: nothing stored under that key, or the keyring failed (then
    // `error` tells why).
    using ReadDone = std::function<void(const std::optional<QString>& value, const QString& error)>;
    using WriteDone = std::function<void(bool ok, const QString& error)>;

    virtual ~EncryptedStore() = default;

    virtual void read(const QString& store, const QString& key, const Scope& scope, ReadDone done) = 0;
    virtual void write(const QString& store, const QString& key, const QString& value, const Scope& scope,
                       WriteDone done = {}) = 0;
    virtual void remove(const QString& store, const QString& key, const Scope& scope, WriteDone done = {}) = 0;
};

}  // namespace plat
