#include "OAuth.h"

#include "device/web_client.h"
#include "device/web_view.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>

namespace oauth {

namespace {

// An answer piece's value is the text between its first and second "=".
QList<std::pair<QString, QString>> answerPieces(const QString& text) {
    QList<std::pair<QString, QString>> out;
    for (const QString& piece : text.split(u'&')) {
        const QStringList parts = piece.split(u'=');
        out.append({parts.value(0), percentDecode(parts.value(1))});
    }
    return out;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

// Failure texts of the network layer quote the request's address, and ours
// carry the signature and tokens in the query: drop every query part.
QString withoutQueries(QString text) {
    static const QRegularExpression query(QStringLiteral("\\?\\S*"));
    return text.replace(query, QString());
}

}  // namespace

OAuth::OAuth(plat::WebClient& web, const plat::Scope& scope, const QString& oauthDomain)
    : OAUTH_DOMAIN(oauthDomain),
      web_(web),
      scope_(scope.child()),
      watch_(scope_.child()),
      viewWatch_(scope_.child()),
      load_(scope_.child()) {
    _serviceHost = OAUTH_DOMAIN;
    clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    nonce_ = randomNonce;
    watch_.close();
    viewWatch_.close();
}

OAuth::~OAuth() { scope_.close(); }

std::optional<QString> OAuth::userId() const {
    if (!_userId || _userId->isEmpty()) return std::nullopt;
    return _userId;
}

std::optional<QString> OAuth::username() const {
    if (!_username || _username->isEmpty()) return std::nullopt;
    return _username;
}

QString OAuth::callbackURL() const { return percentDecode(_callbackURL); }

void OAuth::setCallbackURL(const QString& url) { _callbackURL = percentEncode(url); }

void OAuth::setServiceHost(const QString& host) {
    if (host.contains(QLatin1String("http://")) || host.contains(QLatin1String("https://"))) {
        _serviceHost = host;
        return;
    }
    // A bare host name: plain http only for this machine, where no one else
    // can read the tokens on the way.
    const QString name = QUrl(QStringLiteral("//") + host).host();
    _serviceHost = (isLoopbackHost(name) ? QStringLiteral("http://") : QStringLiteral("https://")) + host;
}

QString OAuth::timestampOf(qint64 ms) {
    return QString::number(static_cast<qint64>(std::floor(static_cast<double>(ms) / 1000.0 + 0.5)));
}

QString OAuth::getSignedRequest(const QString& method, const QString& url, const Params& urlVars) {
    return sign(method, url, urlVars, oauthTokenSecret);
}

QString OAuth::sign(const QString& method, const QString& url, const Params& urlVars, const QString& tokenSecret) {
    Params p;
    if (request != Step::None) p.append({QStringLiteral("oauth_callback"), _callbackURL});  // held encoded
    p.append({QStringLiteral("oauth_consumer_key"), percentEncode(consumerKey)});
    p.append({QStringLiteral("oauth_nonce"), percentEncode(nonce_())});
    p.append({QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")});
    p.append({QStringLiteral("oauth_timestamp"), timestampOf(clock_())});
    p.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    if (request == Step::None || request == Step::Access) {
        p.append({QStringLiteral("oauth_token"), percentEncode(oauthToken)});
        if (request == Step::Access) p.append({QStringLiteral("oauth_verifier"), percentEncode(verifier)});
    }
    for (const auto& [name, value] : urlVars) p.append({percentEncode(name), percentEncode(value)});
    return signEncoded(method, url, std::move(p), consumerSecret, tokenSecret).query();
}

void OAuth::load(const QString& path, const QString& query) {
    // One loader for both steps: a new step drops the answer of an old one.
    load_.close();
    load_ = scope_.child();
    const QUrl url(_serviceHost + path + u'?' + query);
    web_.send(plat::WebRequest::get(url), load_, [this](const plat::WebResponse& r) {
        if (!r.ok()) {
            notify(OAuthEvent::ERROR, QString(), withoutQueries(r.error));
            return;
        }
        onAnswer(r.body);
    });
}

void OAuth::getAuthorizationRequest() {
    request = Step::RequestToken;
    watchView();
    const QString q = sign(QStringLiteral("GET"), OAUTH_DOMAIN + QLatin1String(REQUEST_TOKEN), {}, QString());
    load(QLatin1String(REQUEST_TOKEN), q);
}

void OAuth::requestAccessToken(const QString& v) {
    request = Step::Access;
    verifier = v;
    // The access step is signed with the request token's secret.
    const QString q = sign(QStringLiteral("GET"), OAUTH_DOMAIN + QLatin1String(ACCESS), {}, requestTokenSecret_);
    load(QLatin1String(ACCESS), q);
}

void OAuth::onAnswer(const QByteArray& body) {
    const auto pieces = answerPieces(QString::fromUtf8(body).trimmed());
    if (request == Step::RequestToken) {
        requestTokenSecret_.clear();
        bool tokenFound = false;
        for (const auto& [name, value] : pieces) {
            if (!tokenFound && name == QLatin1String("oauth_token")) {
                oauthToken = value;
                tokenFound = true;
            } else if (name == QLatin1String("oauth_token_secret") && requestTokenSecret_.isEmpty()) {
                requestTokenSecret_ = value;
            }
        }
        const QString authorize =
            OAUTH_DOMAIN + QLatin1String(AUTHORIZE) + QStringLiteral("?oauth_token=") + percentEncode(oauthToken);
        if (!pinlessAuth) {
            notify(OAuthEvent::COMPLETE, authorize, QString());
        } else if (webView) {
            stopWatching();
            watch_ = scope_.child();
            webView->listenFor<plat::WebAddressChange>(QString::fromLatin1(plat::WebView::ADDRESS_CHANGE), watch_,
                                                       [this](const plat::WebAddressChange&) {
                                                           if (webView) onAddressChange(webView->address());
                                                       });
            webView->load(QUrl(authorize));
        }
    } else if (request == Step::Access) {
        for (const auto& [name, value] : pieces) {
            if (name == QLatin1String("oauth_token")) oauthToken = value;
            else if (name == QLatin1String("oauth_token_secret")) oauthTokenSecret = value;
            else if (name == QLatin1String("user_id")) _userId = value;
            else if (name == QLatin1String("screen_name")) _username = value;
        }
        requestTokenSecret_.clear();
        notify(OAuthEvent::COMPLETE, QString(), QString());
    }
}

bool OAuth::isCallbackPage(const QUrl& address) const {
    const QUrl cb(callbackURL());
    return cb.isValid() && address.scheme() == cb.scheme() && address.host().compare(cb.host(), Qt::CaseInsensitive) == 0 &&
           address.port(-1) == cb.port(-1) && address.path() == cb.path();
}

void OAuth::onAddressChange(const QUrl& address) {
    // Only the callback page itself, answering for our request token, can
    // approve; any other page that merely mentions a verifier changes nothing.
    if (!isCallbackPage(address)) return;
    const QUrlQuery q(address);
    if (q.hasQueryItem(QStringLiteral("oauth_verifier"))) {
        if (q.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded) != oauthToken) return;
        const QString v = q.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
        stopWatching();
        requestAccessToken(v);
        return;
    }
    if (q.hasQueryItem(QStringLiteral("denied"))) {
        const QString denied = q.queryItemValue(QStringLiteral("denied"), QUrl::FullyDecoded);
        if (!denied.isEmpty() && denied != oauthToken) return;
        QUrl shown = address;
        notify(OAuthEvent::ERROR, shown.toString(), QStringLiteral("User Denied"));
    }
}

void OAuth::stopWatching() { watch_.close(); }

// From the first step on, the person can leave the web view (its close
// button), and a sign-in page that does not load ends the attempt: either
// way the app gets an error notice, closes the view and offers the sign-in
// again, instead of leaving the person in front of a page that leads nowhere.
void OAuth::watchView() {
    viewWatch_.close();
    if (!pinlessAuth || !webView) return;
    viewWatch_ = scope_.child();
    webView->listen(QString::fromLatin1(plat::WebView::CLOSE_REQUEST), viewWatch_, [this](const plat::Event&) {
        // A token request still under way must not carry the sign-in on.
        load_.close();
        endInView(QStringLiteral("User Cancelled"));
    });
    webView->listenFor<plat::WebLoadFailure>(QString::fromLatin1(plat::WebView::LOAD_FAILURE), viewWatch_,
                                             [this](const plat::WebLoadFailure& e) {
                                                 // The callback page need not exist: what counts there is its
                                                 // address, which comes as an address change all the same.
                                                 if (isCallbackPage(e.address())) return;
                                                 endInView(withoutQueries(e.message()));
                                             });
}

void OAuth::endInView(const QString& message) {
    stopWatching();
    viewWatch_.close();
    notify(OAuthEvent::ERROR, QString(), message);
}

void OAuth::notify(const char* type, const QString& url, const QString& message) {
    dispatch(OAuthEvent(type, url, message));
}

}  // namespace oauth
