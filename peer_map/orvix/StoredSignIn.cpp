/*
 * Loads and saves a sign-in split over two stores: token and secret in the encrypted one, user id
 * and username in the plain one. A read asks the encrypted store twice, gathers both answers in
 * one shared record and calls `done` when the second is in. If the pair is not complete there,
 * both parts come from the plain store instead, and a pair found that way is moved over, provided
 * the keyring answered without an error. Either store pointer may be null.
 */
#include "StoredSignIn.h"

#include "device/encrypted_store.h"
#include "device/local_store.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace peermap {

namespace {

const QString kStore = QString::fromLatin1(kStoreName);
const QString kToken = QStringLiteral("token");
const QString kSecret = QStringLiteral("secret");
const QString kUserId = QStringLiteral("userId");
const QString kUsername = QStringLiteral("username");

void report(const SignInStores& s, const QString& line) {
    if (s.report) s.report(line);
    else std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// A missing store and a missing key both give an empty string, which StoredSignIn::present()
// counts as absent.
QString plainValue(const plat::LocalStore* store, const QString& key) {
    if (!store) return {};
    return store->value(kStore, key).value_or(QString());
}

}  // namespace

void readStoredSignIn(const SignInStores& stores, const plat::Scope& scope, std::function<void(StoredSignIn)> done) {
    struct Reading {
        std::optional<QString> token, secret;
        QString error;
        int answers = 0;
    };
    // The read callbacks may fill this record after the function has returned, so they share its
    // ownership; that also keeps the `into` pointers below valid.
    auto r = std::make_shared<Reading>();
    auto finish = [stores, scope, r, done] {
        StoredSignIn s;
        s.userId = plainValue(stores.plain, kUserId);
        s.username = plainValue(stores.plain, kUsername);
        const bool keyringWorks = r->error.isEmpty();
        if (!keyringWorks)
            report(stores, QStringLiteral("keyring: the stored sign-in could not be read (%1); going on without it")
                               .arg(r->error));
        // A token without its secret is of no use: unless the keyring gave both, both are taken
        // from the plain store, so one pair never mixes the two sources.
        if (r->token && r->secret && !r->token->isEmpty() && !r->secret->isEmpty()) {
            s.token = *r->token;
            s.secret = *r->secret;
        } else {
            s.token = plainValue(stores.plain, kToken);
            s.secret = plainValue(stores.plain, kSecret);
            if (s.present() && keyringWorks && stores.encrypted) {
                // Move the old plain-text token into the keyring; the plain
                // copy goes only once both parts are safely there.
                auto written = std::make_shared<int>(0);
                // The count reaches 2 only if both writes succeed. A failure sets it to -100, so a
                // success after it gives -99 and the plain copy stays for the next read to fall
                // back on.
                auto onWritten = [stores, written](bool ok, const QString& error) {
                    if (!ok) {
                        *written = -100;
                        report(stores, QStringLiteral("keyring: the sign-in could not be moved there (%1)").arg(error));
                        return;
                    }
                    if (++*written == 2 && stores.plain) {
                        stores.plain->remove(kStore, kToken);
                        stores.plain->remove(kStore, kSecret);
                    }
                };
                stores.encrypted->write(kStore, kToken, s.token, scope, onWritten);
                stores.encrypted->write(kStore, kSecret, s.secret, scope, onWritten);
            }
        }
        // Does not wait for the move started above, whose outcome changes nothing in `s`.
        done(s);
    };
    if (!stores.encrypted) {
        r->error = QStringLiteral("no keyring");
        // On this path `done` runs before readStoredSignIn returns.
        finish();
        return;
    }
    auto answer = [r, finish](std::optional<QString>* into) {
        return [r, finish, into](const std::optional<QString>& value, const QString& error) {
            *into = value;
            // The first error is kept; an error from either read is enough to hold back the move.
            if (!error.isEmpty() && r->error.isEmpty()) r->error = error;
            if (++r->answers == 2) finish();
        };
    };
    stores.encrypted->read(kStore, kToken, scope, answer(&r->token));
    stores.encrypted->read(kStore, kSecret, scope, answer(&r->secret));
}

void writeStoredSignIn(const SignInStores& stores, const plat::Scope& scope, const StoredSignIn& s) {
    if (stores.encrypted) {
        auto reported = std::make_shared<bool>(false);
        // Both writes share one flag, so when both fail only the first failure is reported.
        auto onWritten = [stores, reported](bool ok, const QString& error) {
            if (ok || *reported) return;
            *reported = true;
            report(stores, QStringLiteral("keyring: the sign-in could not be kept (%1); it lasts for this run").arg(error));
        };
        stores.encrypted->write(kStore, kToken, s.token, scope, onWritten);
        stores.encrypted->write(kStore, kSecret, s.secret, scope, onWritten);
    }
    if (stores.plain) {
        stores.plain->setValue(kStore, kUserId, s.userId);
        stores.plain->setValue(kStore, kUsername, s.username);
        // Never in the clear: an old plain copy of a token goes too.
        stores.plain->remove(kStore, kToken);
        stores.plain->remove(kStore, kSecret);
        stores.plain->flush(kStore);
    }
}

}  // namespace peermap
