// The encrypted local store on the system's keyring (the Secret Service on
// Linux, through qtkeychain). Entries live under the service
// "<app>/<store name>" with the key as the account, so each app sees its
// own. The keyring's plain-file fallback stays off: a secret that cannot be
// kept encrypted is not kept.
#pragma once

#include "device/encrypted_store.h"

#include <memory>

namespace plat {

class KeychainStore final : public EncryptedStore {
public:
    // Results reach the app through `scheduler`, under the caller's scope.
    KeychainStore(Scheduler& scheduler, QString appName);
    // A job still running when the store goes reports nothing.
    ~KeychainStore() override { *scheduler_ = nullptr; }

    void read(const QString& store, const QString& key, const Scope& scope, ReadDone done) override;
    void write(const QString& store, const QString& key, const QString& value, const Scope& scope,
               WriteDone done = {}) override;
    void remove(const QString& store, const QString& key, const Scope& scope, WriteDone done = {}) override;

private:
    QString service(const QString& store) const { return app_ + QLatin1Char('/') + store; }
    std::shared_ptr<Scheduler*> scheduler_;
    QString app_;
};

}  // namespace plat
