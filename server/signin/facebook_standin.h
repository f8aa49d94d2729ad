// A local stand-in for the Facebook login dialog and the few Graph
// resources the profile card app reads, with a few made-up profiles, for
// trying the app on one machine without an account.
//
// The dialog takes only the configured application id and a redirect to
// this server's own success page; "Allow" sends the browser there with a
// fresh access token and the request's `state` in the fragment, "Cancel"
// with an error. "/me" answers only a token it gave out.
#pragma once

#include "signin_provider.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

class QHttpServer;

namespace websvc {

class FacebookStandIn {
public:
    struct Config {
        QString appId;    // the one application id the dialog takes
        QString baseUrl;  // scheme, host and port of this server
    };
    static constexpr char kRedirectPath[] = "/connect/login_success.html";

    explicit FacebookStandIn(Config config);

    const QList<QJsonObject>& profiles() const { return profiles_; }

    // One request: method, path, raw query, form body and the Authorization
    // header's value.
    SignInAnswer handle(const QString& method, const QString& path, const QString& query, const QByteArray& body = {},
                        const QByteArray& authorization = {});

    // Routes /dialog/oauth, /connect/login_success.html, /me and
    // /<id>/picture on a server.
    void install(QHttpServer& server);

    const QString& lastRefusal() const { return lastRefusal_; }

private:
    struct Pending {
        QString redirect, state;
    };
    SignInAnswer refuse(int status, const QString& why);
    SignInAnswer dialog(const QString& query);
    SignInAnswer decide(const QByteArray& form);
    SignInAnswer me(const QString& query, const QByteArray& authorization);
    SignInAnswer picture(const QString& id, const QString& query);
    const QJsonObject* profile(const QString& id) const;

    Config config_;
    QList<QJsonObject> profiles_;
    QHash<QString, Pending> pending_;  // by request id
    QHash<QString, QString> tokens_;   // access token -> user id
    QString lastRefusal_;
};

}  // namespace websvc
