// Twitter sign-in by OAuth 1.0a, and the signer of every request the Twitter
// client sends.
//
// The flow: a request token, the authorise page in the in-app web view, the
// verifier read from the callback page's address, the access token. The
// object reports its outcome as OAuthEvent notices. A sign-in restored from
// the store is written straight into oauthToken and oauthTokenSecret.
//
// Secrets (the consumer secret, token secrets, the verifier) never leave this
// object except inside signatures: nothing here writes them to the trace, and
// failure texts carry no request address.
#pragma once

#include "events.h"
#include "signing.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace plat {
class WebClient;
class WebView;
}

namespace oauth {

// Completion: an address only when the app has to show the authorise page
// itself. Error: a failure text (also when a sign-in page did not load, and
// "User Cancelled" when the person closed the web view), or the web view's
// address and "User Denied".
class OAuthEvent : public plat::Event {
public:
    static constexpr const char COMPLETE[] = "oauthComplete";
    static constexpr const char ERROR[] = "oauthError";

    OAuthEvent(const char* type, QString url, QString message)
        : plat::Event(QString::fromLatin1(type)), url(std::move(url)), message(std::move(message)) {}
    QString url;      // empty: none
    QString message;  // empty: none
};

class OAuth : public plat::EventSource {
public:
    static constexpr const char REQUEST_TOKEN[] = "/oauth/request_token";
    static constexpr const char AUTHORIZE[] = "/oauth/authorize";
    static constexpr const char ACCESS[] = "/oauth/access_token";

    // `oauthDomain` is the service's base address (a setting); the token
    // requests are signed against it and the authorise page opens on it.
    // Requests go out through `web`, under `scope`.
    OAuth(plat::WebClient& web, const plat::Scope& scope, const QString& oauthDomain);
    ~OAuth() override;

    const QString OAUTH_DOMAIN;

    QString consumerKey;
    QString consumerSecret;
    QString oauthToken;
    QString oauthTokenSecret;
    bool pinlessAuth = false;
    std::shared_ptr<plat::WebView> webView;

    std::optional<QString> userId() const;
    std::optional<QString> username() const;
    void setUsername(const QString& name) { _username = name; }
    QString callbackURL() const;
    void setCallbackURL(const QString& url);
    QString serviceHost() const { return _serviceHost; }
    void setServiceHost(const QString& host);

    void getAuthorizationRequest();
    void requestAccessToken(const QString& verifier);
    // Signs one request and returns its query text (names and values
    // percent-encoded, the signature last).
    QString getSignedRequest(const QString& method, const QString& url, const Params& urlVars = {});

    // Tests replace the wall clock (ms since 1970) and the nonce source.
    void setWallClock(std::function<qint64()> fn) { clock_ = std::move(fn); }
    void setNonceSource(std::function<QString()> fn) { nonce_ = std::move(fn); }

    // The timestamp of a wall-clock reading: whole seconds, a half second up.
    static QString timestampOf(qint64 msSinceEpoch);

private:
    enum class Step { None, RequestToken, Access };

    QString sign(const QString& method, const QString& url, const Params& urlVars, const QString& tokenSecret);
    void load(const QString& path, const QString& query);
    void onAnswer(const QByteArray& body);
    void onAddressChange(const QUrl& address);
    bool isCallbackPage(const QUrl& address) const;
    void stopWatching();
    void watchView();
    void endInView(const QString& message);
    void notify(const char* type, const QString& url, const QString& message);

    plat::WebClient& web_;
    plat::Scope scope_;
    Step request = Step::None;
    QString verifier;
    QString requestTokenSecret_;  // signs the access step only
    std::optional<QString> _userId;
    QString _callbackURL = QStringLiteral("oob");
    std::optional<QString> _username;
    QString _serviceHost;
    plat::Scope watch_;      // the web view's address, from the authorise page to the verifier
    plat::Scope viewWatch_;  // its close button and load failures, for the whole attempt
    plat::Scope load_;
    std::function<qint64()> clock_;
    std::function<QString()> nonce_;
};

}  // namespace oauth
