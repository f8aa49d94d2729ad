/*
 * Fetches one user's record and reports the outcome as a TwitterEvent. loadUserInfo builds the
 * address, appends the signed query if a signer is set, and sends the request under scope_, which
 * the destructor closes. A good answer goes through parseUsers, which gathers the user elements of
 * the XML tree. The signer is a plain pointer that is not owned, so it must stay alive while it is
 * set here.
 */
#include "TwitterClient.h"

#include "OAuth.h"
#include "device/web_client.h"
#include "loading.h"

#include <QRegularExpression>

namespace oauth {

namespace {

const plat::XmlElement* child(const plat::XmlElement& e, const char* name) {
    // Looks at direct children only; the pointer is valid as long as the parsed tree.
    for (const auto& c : e.children)
        if (c.name == QLatin1String(name)) return &c;
    return nullptr;
}

QString textOf(const plat::XmlElement& e, const char* name) {
    const plat::XmlElement* c = child(e, name);
    return c ? c->text.trimmed() : QString();
}

void collect(const plat::XmlElement& e, std::vector<TwitterUser>& out) {
    if (e.name == QLatin1String("user")) {
        out.push_back({textOf(e, "id"), textOf(e, "screen_name"), textOf(e, "name"), textOf(e, "profile_image_url")});
        return;  // a user's own children (its status) hold no further users
    }
    for (const auto& c : e.children) collect(c, out);
}

}  // namespace

TwitterClient::TwitterClient(plat::WebClient& web, const plat::Scope& scope, const QString& serviceBase)
    : web_(web), scope_(scope.child()), rest_(serviceBase + QStringLiteral("/1")) {}

TwitterClient::~TwitterClient() { scope_.close(); }

void TwitterClient::setAuthorizer(OAuth* signer) {
    signer_ = signer;
    if (signer_ && (!username || username->isEmpty())) username = signer_->username();
}

std::vector<TwitterUser> TwitterClient::parseUsers(const QByteArray& xml) {
    std::vector<TwitterUser> out;
    // Text that is not XML gives an empty list, so loadUserInfo then reports COMPLETE with no
    // records.
    if (auto doc = plat::parseXml(xml)) collect(*doc, out);
    return out;
}

void TwitterClient::loadUserInfo(const QString& id) {
    // The id comes from the store: encoded, it can only name a resource.
    const QString url = rest_ + QStringLiteral("/users/show/") + percentEncode(id) + QStringLiteral(".xml");
    QString address = url;
    // The signature covers the address without its query, so url stays unchanged and the query
    // goes onto the copy.
    if (signer_) address += u'?' + signer_->getSignedRequest(QStringLiteral("GET"), url);
    web_.send(plat::WebRequest::get(QUrl(address)), scope_, [this](const plat::WebResponse& r) {
        if (!r.ok()) {
            static const QRegularExpression query(QStringLiteral("\\?\\S*"));
            dispatch(TwitterEvent(TwitterEvent::FAILED, {}, QString(r.error).replace(query, QString())));
            return;
        }
        dispatch(TwitterEvent(TwitterEvent::COMPLETE, parseUsers(r.body)));
    });
}

}  // namespace oauth
