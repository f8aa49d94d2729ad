// The client for the Twitter service's version-1 REST interface, as far as
// the app uses it: the details of one user. Every request is signed by the
// app's sign-in object, which the client holds as its signer.
#pragma once

#include "events.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace plat {
class WebClient;
}

namespace oauth {

class OAuth;

struct TwitterUser {
    QString id;
    QString screen_name;
    QString name;
    QString profile_image_url;
};

// The outcome of a request: completion with the records the answer held
// (none when it held none), or failure with a text that carries no address.
class TwitterEvent : public plat::Event {
public:
    static constexpr const char COMPLETE[] = "twitterComplete";
    static constexpr const char FAILED[] = "twitterFailed";

    TwitterEvent(const char* type, std::vector<TwitterUser> users, QString error = {})
        : plat::Event(QString::fromLatin1(type)), users(std::move(users)), error(std::move(error)) {}
    std::vector<TwitterUser> users;
    QString error;
};

class TwitterClient : public plat::EventSource {
public:
    // `serviceBase` is the service's base address (a setting); the REST
    // resources lie under serviceBase + "/1".
    TwitterClient(plat::WebClient& web, const plat::Scope& scope, const QString& serviceBase);
    ~TwitterClient() override;

    // The signer of every request. When the client has no user name of its
    // own it takes the signer's.
    void setAuthorizer(OAuth* signer);
    OAuth* authorizer() const { return signer_; }
    std::optional<QString> username;

    // GET /users/show/<id>.xml: the answer's user records.
    void loadUserInfo(const QString& id);

    QString restBase() const { return rest_; }

    // The user records of a users/show or users/lookup answer, in order.
    static std::vector<TwitterUser> parseUsers(const QByteArray& xml);

private:
    plat::WebClient& web_;
    plat::Scope scope_;
    QString rest_;
    OAuth* signer_ = nullptr;
};

}  // namespace oauth
