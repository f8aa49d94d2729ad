/*
 * Signs a user in through a web dialog and keeps that session for the next start. login() loads
 * the dialog with a fresh random state, onAddress() watches the view's addresses for the redirect,
 * and a token found there goes to readProfile(), whose answer fills session_ and both stores.
 * init() takes the shorter path: stored id, stored token, then the same readProfile(). A sign-in
 * that runs to an end does so through finishLogin(), which resets the per-sign-in fields before it
 * calls back.
 */
#include "FacebookClient.h"

#include "device/encrypted_store.h"
#include "device/local_store.h"
#include "device/web_client.h"
#include "device/web_view.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace fb {

// The braces ask for nested fields, so the reply holds work entries with employer.name and
// position.name, the paths the card looks up.
const QString FacebookClient::kProfileFields =
    QStringLiteral("id,first_name,last_name,email,website,status,work{employer{name},position{name}}");
// Both stores use this name. Changing it or a key below orphans saved sessions: init() would find
// no uid and report "not signed in".
const QString FacebookClient::kStore = QStringLiteral("mirello-facebook");
const QString FacebookClient::kUidKey = QStringLiteral("uid");
const QString FacebookClient::kTokenKey = QStringLiteral("accessToken");

namespace {

// Four 32-bit words from the system generator make 16 bytes, so the state is 32 hex digits.
QString randomState() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// The parameters of a redirect: the token comes in the fragment, an error
// in the query; both are read, the fragment's first.
QUrlQuery redirectParams(const QUrl& address) {
    // A query item is added only when the fragment lacks its key: with state=Q in the query and
    // state=F in the fragment, the result holds just F, while an error found only in the query is
    // kept.
    QUrlQuery out(address.fragment(QUrl::FullyEncoded));
    const QUrlQuery q(address.query(QUrl::FullyEncoded));
    for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded))
        if (!out.hasQueryItem(k)) out.addQueryItem(k, v);
    return out;
}

}  // namespace

FacebookClient::FacebookClient(plat::Scheduler& scheduler, const plat::Scope& scope, plat::WebClient& web,
                               plat::LocalStore& plain, plat::EncryptedStore& keyring, plat::Trace& trace,
                               FacebookConfig config)
    : sched_(scheduler), scope_(scope.child()), web_(web), plain_(plain), keyring_(keyring), trace_(trace),
      config_(std::move(config)) {
    if (!config_.redirectUrl.isEmpty()) {
        redirect_ = QUrl(config_.redirectUrl);
    } else {
        const QUrl dialog(config_.dialogUrl);
        // Scheme, host and port of the dialog survive here, so a dialog on port 8443 gets a
        // redirect on port 8443 as well.
        redirect_ = dialog.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        redirect_.setPath(QStringLiteral("/connect/login_success.html"));
    }
}

FacebookClient::~FacebookClient() {
    // The scopes close before the view, because the listeners registered under them capture this.
    // A sign-in still open gets no answer.
    loginScope_.close();
    scope_.close();
    if (view_) view_->close();
}

void FacebookClient::init(const QString& appId, SessionCallback done) {
    appId_ = appId;
    const std::optional<QString> uid = plain_.value(kStore, kUidKey);
    if (!uid || uid->isEmpty()) {
        // Posted rather than called, so the caller never gets its answer from inside init().
        sched_.post(scope_, [done] { done(std::nullopt, QStringLiteral("not signed in")); });
        return;
    }
    keyring_.read(kStore, kTokenKey, scope_, [this, done, uid = *uid](const std::optional<QString>& token, const QString&) {
        if (!token || token->isEmpty()) {
            done(std::nullopt, QStringLiteral("not signed in"));
            return;
        }
        readProfile(*token, [this, done, uid](const std::optional<FacebookSession>& s, const QString& fail) {
            // Id and token come from separate stores and may not belong together: a stored id 100
            // with a token whose profile says 200 is refused. Neither store is cleared on failure,
            // so after a time-out the next init() can try the same pair again.
            if (!s || s->uid != uid) {
                session_.reset();
                done(std::nullopt, s ? QStringLiteral("stored session of another user") : fail);
                return;
            }
            session_ = s;
            trace_.write(QStringLiteral("facebook: session of ") + s->uid);
            done(session_, {});
        });
    });
}

// Only builds the address and sends nothing. Both values are percent-encoded, so an id such as a/b
// stays one path segment, a%2Fb.
QString FacebookClient::getImageUrl(const QString& uid, const QString& size) const {
    return config_.graphUrl + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(uid)) + QStringLiteral("/picture?type=") +
           QString::fromLatin1(QUrl::toPercentEncoding(size));
}

void FacebookClient::login(SessionCallback done, std::shared_ptr<plat::WebView> view, const QStringList& permissions) {
    // A sign-in still open ends unanswered by this one.
    loginScope_.close();
    // The caller may pass the view of the previous sign-in again, and that one must stay open for
    // the new dialog.
    if (view_ && view_ != view) view_->close();
    loginScope_ = scope_.child();
    loginDone_ = std::move(done);
    view_ = std::move(view);
    tokenTaken_ = false;
    state_ = randomState();
    if (!view_) {
        // Even without a view the answer comes later and through finishLogin(), so loginDone_ is
        // cleared as in any other ending.
        sched_.post(loginScope_, [this] { finishLogin(std::nullopt, QStringLiteral("no web view")); });
        return;
    }
    view_->listenFor<plat::WebAddressChange>(QString::fromLatin1(plat::WebAddressChange::ADDRESS_CHANGE), loginScope_,
                                             [this](const plat::WebAddressChange& e) { onAddress(e.address()); });
    // A dialog page that does not load, or the person closing the view,
    // ends the sign-in without a session: the app offers it again.
    view_->listenFor<plat::WebLoadFailure>(QString::fromLatin1(plat::WebView::LOAD_FAILURE), loginScope_,
                                           [this](const plat::WebLoadFailure& e) {
                                               // The redirect page need not exist: its address carries the answer.
                                               if (tokenTaken_ || isRedirectAddress(e.address())) return;
                                               trace_.write(QStringLiteral("facebook: sign-in page not loaded"));
                                               finishLogin(std::nullopt, QStringLiteral("sign-in page not loaded"));
                                           });
    view_->listen(QString::fromLatin1(plat::WebView::CLOSE_REQUEST), loginScope_, [this](const plat::Event&) {
        if (tokenTaken_) return;
        trace_.write(QStringLiteral("facebook: sign-in cancelled"));
        finishLogin(std::nullopt, QStringLiteral("cancelled"));
    });
    QUrl dialog(config_.dialogUrl);
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), appId_);
    q.addQueryItem(QStringLiteral("redirect_uri"), redirect_.toString(QUrl::FullyEncoded));
    q.addQueryItem(QStringLiteral("scope"), permissions.join(u','));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
    q.addQueryItem(QStringLiteral("display"), QStringLiteral("touch"));
    q.addQueryItem(QStringLiteral("state"), state_);
    // Keep the reserved characters of the values encoded.
    QString query;
    for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) {
        if (!query.isEmpty()) query += u'&';
        // The query is joined by hand with toPercentEncoding(), which also escapes characters such
        // as the colon, slash and comma: the permissions a,b are sent as a%2Cb.
        query += k + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
    }
    dialog.setQuery(query, QUrl::StrictMode);
    view_->load(dialog);
}

bool FacebookClient::isRedirectAddress(const QUrl& address) const {
    // A port left out counts as the scheme's default, so an https address without a port matches a
    // redirect that spells out 443.
    const int defaultPort = redirect_.scheme() == QLatin1String("https") ? 443 : 80;
    return address.scheme() == redirect_.scheme() && address.host().compare(redirect_.host(), Qt::CaseInsensitive) == 0 &&
           address.port(defaultPort) == redirect_.port(defaultPort) && address.path() == redirect_.path();
}

// The empty check matters once finishLogin() has cleared state_: an address without a state
// parameter would otherwise compare equal to it.
bool FacebookClient::isOurRedirect(const QUrl& address) const {
    return isRedirectAddress(address) && !state_.isEmpty() &&
           redirectParams(address).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state_;
}

void FacebookClient::onAddress(const QUrl& address) {
    // After the token is taken, further address changes must not start a second profile read;
    // without loginDone_ no sign-in is waiting.
    if (tokenTaken_ || !loginDone_) return;
    if (!isRedirectAddress(address)) return;  // still on the dialog's pages
    if (!isOurRedirect(address)) {
        // The end of a sign-in that is not this one (or was forged): no
        // token is taken from it, and this one has failed.
        trace_.write(QStringLiteral("facebook: sign-in refused (the answer did not match the request)"));
        // An answer that carries no state at all also ends here, even if it names an error, since
        // the state is checked before anything else is read.
        finishLogin(std::nullopt, QStringLiteral("state mismatch"));
        return;
    }
    const QUrlQuery params = redirectParams(address);
    const QString token = params.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    if (token.isEmpty()) {
        trace_.write(QStringLiteral("facebook: sign-in ended without a session"));
        finishLogin(std::nullopt, params.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
        return;
    }
    // Set before the view closes, so that a close request or load failure reported from now on is
    // ignored while the profile is being read.
    tokenTaken_ = true;
    // Sign-in pages are done with: the card must not stay under the view.
    if (view_) view_->close();
    readProfile(token, [this, token](const std::optional<FacebookSession>& s, const QString& fail) {
        if (!s) {
            finishLogin(std::nullopt, fail);
            return;
        }
        // The session is set and saved only now because the uid comes from the profile. It
        // precedes finishLogin(), so getSession() already works inside the callback.
        session_ = s;
        keyring_.write(kStore, kTokenKey, token, scope_);
        plain_.setValue(kStore, kUidKey, s->uid);
        plain_.flush(kStore);
        trace_.write(QStringLiteral("facebook: signed in as ") + s->uid);
        finishLogin(session_, {});
    });
}

void FacebookClient::finishLogin(const std::optional<FacebookSession>& s, const QString& fail) {
    if (view_) view_->close();
    view_.reset();
    // The callback is moved out and run last because it may call login() again at once; clearing
    // the fields after it would wipe the new sign-in. A second call finds no callback and answers
    // nobody.
    SessionCallback done = std::move(loginDone_);
    loginDone_ = nullptr;
    state_.clear();
    loginScope_.close();
    if (done) done(s, fail);
}

void FacebookClient::readProfile(const QString& token,
                                 std::function<void(const std::optional<FacebookSession>&, const QString&)> done) {
    QUrl url(config_.graphUrl + QStringLiteral("/me"));
    url.setQuery(QStringLiteral("fields=") + QString::fromLatin1(QUrl::toPercentEncoding(kProfileFields)));
    plat::WebRequest req = plat::WebRequest::get(url);
    req.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    req.maxResponseBytes = 256 * 1024;
    // One answer: the response or the time-out, whichever comes first.
    auto answered = std::make_shared<bool>(false);
    // Shared because the response handler is created before the timer exists; the id is filled in
    // below and read when the response arrives.
    auto timer = std::make_shared<plat::TaskId>(0);
    const plat::WebRequestId id = web_.send(req, scope_, [this, done, answered, timer](const plat::WebResponse& r) {
        if (*answered) return;
        *answered = true;
        sched_.cancel(*timer);
        if (!r.ok()) {
            done(std::nullopt, QStringLiteral("profile not read: HTTP %1").arg(r.status));
            return;
        }
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
        const QJsonObject user = doc.object();
        const QString uid = user.value(QStringLiteral("id")).toString();
        // An id must be a non-empty string: a numeric id gives an empty uid through toString() and
        // is refused, like a reply that is not a JSON object.
        if (err.error != QJsonParseError::NoError || !doc.isObject() || uid.isEmpty()) {
            done(std::nullopt, QStringLiteral("profile not understood"));
            return;
        }
        done(FacebookSession{uid, user}, {});
    });
    *timer = sched_.after(config_.timeout, scope_, [this, id, done, answered] {
        // Runs after config_.timeout, 20000 ms by default. Marking the read as answered first
        // makes a late response return without calling done.
        if (*answered) return;
        *answered = true;
        web_.cancel(id);
        done(std::nullopt, QStringLiteral("profile not read: time-out"));
    });
}

}  // namespace fb
