// The Facebook client the profile card app signs in with: the login dialog
// in the in-app web view (the token comes back in the redirect address),
// the Graph service for the profile, and the session kept across runs (the
// access token in the encrypted store, the user id in the plain store).
//
// The access token is a secret: it never goes into a trace, an address or
// the plain store; requests carry it in their Authorization header.
#pragma once

#include "core.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace plat {
class EncryptedStore;
class LocalStore;
class Trace;
class WebClient;
class WebView;
struct WebResponse;
}  // namespace plat

namespace fb {

// A signed-in user: the id and the profile as the Graph service gave it.
struct FacebookSession {
    QString uid;
    QJsonObject user;
};

// Called with a session, or with none and a short reason.
using SessionCallback = std::function<void(const std::optional<FacebookSession>& session, const QString& fail)>;

struct FacebookConfig {
    QString graphUrl;   // scheme, host and port of the Graph service
    QString dialogUrl;  // the login dialog page
    // Where the dialog sends the browser when the sign-in ends; empty: the
    // dialog's own site, "/connect/login_success.html".
    QString redirectUrl;
    plat::Ms timeout = 20000;  // per web request
};

class FacebookClient {
public:
    // The profile fields the card shows.
    static const QString kProfileFields;
    // Store names (plain store and keyring) and keys.
    static const QString kStore;
    static const QString kUidKey;
    static const QString kTokenKey;

    FacebookClient(plat::Scheduler& scheduler, const plat::Scope& scope, plat::WebClient& web, plat::LocalStore& plain,
                   plat::EncryptedStore& keyring, plat::Trace& trace, FacebookConfig config);
    ~FacebookClient();

    // Checks a stored session against the Graph service; `done` is called
    // exactly once, later.
    void init(const QString& appId, SessionCallback done);
    // Where the user's picture is: size "large", "normal", "small" or "square".
    QString getImageUrl(const QString& uid, const QString& size) const;
    // Opens the login dialog in `view`; `done` is called once when the
    // sign-in ends, after the view was closed.
    void login(SessionCallback done, std::shared_ptr<plat::WebView> view, const QStringList& permissions);
    // The signed-in user, or null.
    const FacebookSession* getSession() const { return session_ ? &*session_ : nullptr; }

    QUrl redirectUrl() const { return redirect_; }
    // Whether `address` is the end of this sign-in: the redirect's scheme,
    // host, port and path, and our `state`. For tests of the refusal.
    bool isOurRedirect(const QUrl& address) const;

private:
    bool isRedirectAddress(const QUrl& address) const;
    void onAddress(const QUrl& address);
    void finishLogin(const std::optional<FacebookSession>& s, const QString& fail);
    // Reads "/me" with the token; `done` gets the profile or none.
    void readProfile(const QString& token, std::function<void(const std::optional<FacebookSession>&, const QString&)> done);

    plat::Scheduler& sched_;
    plat::Scope scope_;
    plat::WebClient& web_;
    plat::LocalStore& plain_;
    plat::EncryptedStore& keyring_;
    plat::Trace& trace_;
    FacebookConfig config_;
    QUrl redirect_;
    QString appId_;
    std::optional<FacebookSession> session_;

    // The sign-in in progress.
    std::shared_ptr<plat::WebView> view_;
    plat::Scope loginScope_;
    SessionCallback loginDone_;
    QString state_;
    bool tokenTaken_ = false;
};

}  // namespace fb
