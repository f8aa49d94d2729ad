// The stored Twitter sign-in of the peer map app: the access token and its
// secret in the encrypted store, the user id and screen name in the plain
// store, both under the store name "-orvix7-app-".
//
// Keyring jobs answer later, so the stored sign-in is read before the app's
// root object starts. A token and secret that an older version left in the
// plain store are moved to the encrypted store, and taken out of the plain
// one once the move has worked.
#pragma once

#include "core.h"

#include <QString>

#include <functional>

namespace plat {
class EncryptedStore;
class LocalStore;
}

namespace peermap {

inline constexpr char kStoreName[] = "-orvix7-app-";

struct StoredSignIn {
    QString token, secret, userId, username;
    // Without a token and its secret there is nothing to sign in with.
    bool present() const { return !token.isEmpty() && !secret.isEmpty(); }
};

struct SignInStores {
    plat::EncryptedStore* encrypted = nullptr;
    plat::LocalStore* plain = nullptr;
    // Keyring trouble goes here, once (stderr by default). Never a secret.
    std::function<void(const QString&)> report;
};

// Reads the stored sign-in; `done` runs under `scope` once the keyring has
// answered. A locked or absent keyring is reported and read as no token.
void readStoredSignIn(const SignInStores& stores, const plat::Scope& scope, std::function<void(StoredSignIn)> done);

// Keeps a new sign-in: token and secret encrypted, id and name plain (the
// plain store is written to disk at once). Failures are reported, never
// retried: the sign-in goes on for this run.
void writeStoredSignIn(const SignInStores& stores, const plat::Scope& scope, const StoredSignIn& s);

}  // namespace peermap
