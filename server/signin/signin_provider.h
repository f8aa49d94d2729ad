// A local stand-in for the Twitter sign-in, for trying the peer map app on
// one machine without an account: the OAuth 1.0a request-token, authorise
// and access-token steps, and the user-details resource, with a few made-up
// users.
//
// It checks every request as the real service does (RFC 5849): the consumer
// key, the HMAC-SHA1 signature over the exact base string, a timestamp
// within a few minutes of its clock, and a nonce it has not seen with that
// timestamp. So the app's signer is tested against something that refuses
// what a real service refuses.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QHttpServer;

namespace websvc {

struct SignInAnswer {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QByteArray location;  // a redirect's target, when status is 302
};

struct SignInUser {
    QString id, screenName, name, imageUrl;
};

class SignInProvider {
public:
    struct Config {
        QString consumerKey;
        QString consumerSecret;
        // The address the clients sign against: scheme, host and port, no
        // trailing "/". The paths below are appended to it.
        QString baseUrl;
        qint64 maxClockSkewSeconds = 300;
    };

    explicit SignInProvider(Config config, std::function<qint64()> clockSeconds = {});

    // The made-up users (the first is chosen on the authorise page unless
    // another is picked).
    const QList<SignInUser>& users() const { return users_; }

    // One request: the method, the path, the raw (still encoded) query text
    // and, for a form post, its body.
    SignInAnswer handle(const QString& method, const QString& path, const QString& query,
                        const QByteArray& body = {});

    // Routes the paths on a server: /oauth/request_token, /oauth/authorize,
    // /oauth/access_token and /1/users/show/<id>.xml.
    void install(QHttpServer& server);

    // Why the last request was refused (for the server's log; never a secret).
    const QString& lastRefusal() const { return lastRefusal_; }

private:
    struct Checked {
        bool ok = false;
        QHash<QString, QString> params;  // decoded; the first of repeated names
    };
    Checked verify(const QString& method, const QString& path, const QString& query,
                   const std::function<std::optional<QString>(const QString& token)>& tokenSecret);
    SignInAnswer refuse(int status, const QString& why);
    SignInAnswer requestToken(const QString& method, const QString& query);
    SignInAnswer authorizePage(const QString& query);
    SignInAnswer decide(const QByteArray& form);
    SignInAnswer accessToken(const QString& method, const QString& query);
    SignInAnswer avatar(const QString& path);
    SignInAnswer userDetails(const QString& method, const QString& path, const QString& query);
    QString fresh(int n);
    QString accessSecret(const QString& token) const;

    struct RequestToken {
        QString secret, callback, verifier, userId;
    };

    Config config_;
    std::function<qint64()> clock_;
    QList<SignInUser> users_;
    QHash<QString, RequestToken> requestTokens_;
    QSet<QString> seenNonces_;  // timestamp + nonce
    QString lastRefusal_;
};

}  // namespace websvc
