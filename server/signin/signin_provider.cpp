/*
 * Acts as the provider in a three-step OAuth 1.0 sign-in for a few built-in users. A signed
 * request creates a request token, the browser form marks it with a user and a verifier, and a
 * second signed request trades it for an access token that can then fetch user details. verify
 * checks the signature for all three signed calls and differs only in how the caller looks up the
 * token's secret. Request tokens and seen nonces live in memory, while access tokens are not
 * stored, as their secrets can be recomputed. handle routes the requests, and install connects it
 * to an HTTP server.
 */
#include "signin_provider.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace websvc {

namespace {

// OAuth signatures need exactly this encoding: all but letters, digits and "-._~" becomes
// uppercase %XX, so a space is "%20" and not "+".
QString enc(const QString& s) { return QString::fromLatin1(s.toUtf8().toPercentEncoding()); }

// Plus signs are replaced before decoding, so an encoded plus survives: "a+b%2Bc" becomes "a b+c".
QString dec(QString s) {
    s.replace(u'+', u' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toUtf8()));
}

// Returns a list rather than a map, because a signature covers repeated names as well. Each piece
// is split at its first "=" and decoded after that, so "a=b=c" gives the name "a" and the value
// "b=c"; a piece without "=" gets an empty value.
QList<std::pair<QString, QString>> formPairs(const QString& text) {
    QList<std::pair<QString, QString>> out;
    if (text.isEmpty()) return out;
    for (const QString& piece : text.split(u'&')) {
        const int eq = piece.indexOf(u'=');
        if (eq < 0) out.append({dec(piece), QString()});
        else out.append({dec(piece.left(eq)), dec(piece.mid(eq + 1))});
    }
    return out;
}

QByteArray html(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

SignInAnswer ok(const QByteArray& body, const QByteArray& type = "text/plain; charset=utf-8") {
    return {200, type, body, {}};
}

// Constant-time comparison, so a signature cannot be guessed byte by byte.
bool sameText(const QByteArray& a, const QByteArray& b) {
    // Returning early on the length reveals nothing useful: the expected text is a Base64 SHA-1,
    // which has 28 characters every time.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are collected with OR and the loop runs to the end, so its length does not
    // depend on where the first mismatch lies.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

SignInProvider::SignInProvider(Config config, std::function<qint64()> clockSeconds)
    : config_(std::move(config)), clock_(std::move(clockSeconds)) {
    // A caller can supply its own clock, in seconds since the epoch; an empty function means
    // system time.
    if (!clock_) clock_ = [] { return QDateTime::currentSecsSinceEpoch(); };
    const QString pics = config_.baseUrl + QStringLiteral("/signin/avatar/");
    // The order matters: the first user is the default choice on the sign-in page, and the
    // position picks the avatar's colours. An id must not contain "-", because userDetails takes
    // the part of an access token before the first "-" as the user id.
    users_ = {
        {"1001", "ploy_travels", "Ploy Srisuk", pics + "1001.png"},
        {"1002", "tom_on_a_bike", "Tom Baker", pics + "1002.png"},
        {"1003", "mariko_maps", "Mariko Sato", pics + "1003.png"},
    };
}

// The bound of 62 leaves out the array's terminating null. Letters and digits need no escaping, so
// the tokens can go into a form body or an address as they are.
QString SignInProvider::fresh(int n) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < n; ++i) s.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(62)]));
    return s;
}

// Derives the secret from the token instead of storing it: an HMAC-SHA256 keyed with the consumer
// secret, cut to the first 40 of its 64 hex digits. The same token gives the same secret each
// time, and changing the consumer secret invalidates all access tokens handed out before.
QString SignInProvider::accessSecret(const QString& token) const {
    const QByteArray mac = QMessageAuthenticationCode::hash("access:" + token.toUtf8(), config_.consumerSecret.toUtf8(),
                                                            QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(40));
}

SignInAnswer SignInProvider::refuse(int status, const QString& why) {
    // Callers that failed in verify pass lastRefusal_ itself as the reason; assigning a QString to
    // itself leaves it unchanged.
    lastRefusal_ = why;
    return {status, "text/plain; charset=utf-8", why.toUtf8(), {}};
}

// Checks a signed request, reading the OAuth parameters from the query alone. tokenSecret maps the
// token to its secret: no value means the token is unknown, while an empty string is valid and
// means that no token is involved. On failure the reason is in lastRefusal_ and ok is false, so
// callers must test ok before they use params.
SignInProvider::Checked SignInProvider::verify(
    const QString& method, const QString& path, const QString& query,
    const std::function<std::optional<QString>(const QString& token)>& tokenSecret) {
    Checked c;
    QList<std::pair<QString, QString>> encoded;
    QString signature;
    int signatures = 0;
    for (const auto& [name, value] : formPairs(query)) {
        if (name == QLatin1String("oauth_signature")) {
            signature = value;
            ++signatures;
            continue;
        }
        // Lookups see the first value of a repeated name, but the signature is computed over all
        // pairs, so each one goes into encoded. oauth_signature itself was skipped above, as it
        // cannot sign itself.
        if (!c.params.contains(name)) c.params.insert(name, value);
        encoded.append({enc(name), enc(value)});
    }
    auto fail = [&](const QString& why) {
        lastRefusal_ = why;
        c.ok = false;
        return c;
    };
    if (signatures != 1) return fail(QStringLiteral("one oauth_signature needed"));
    if (c.params.value(QStringLiteral("oauth_signature_method")) != QLatin1String("HMAC-SHA1"))
        return fail(QStringLiteral("signature method must be HMAC-SHA1"));
    if (c.params.contains(QStringLiteral("oauth_version")) && c.params.value(QStringLiteral("oauth_version")) != "1.0")
        return fail(QStringLiteral("oauth_version must be 1.0"));
    if (c.params.value(QStringLiteral("oauth_consumer_key")) != config_.consumerKey)
        return fail(QStringLiteral("unknown consumer key"));
    bool numeric = false;
    const qint64 ts = c.params.value(QStringLiteral("oauth_timestamp")).toLongLong(&numeric);
    // The limit counts in both directions and is inclusive: with a skew of 300 and a clock at
    // 1000, timestamps from 700 to 1300 pass. A missing timestamp is an empty string and fails as
    // not numeric.
    if (!numeric || std::llabs(ts - clock_()) > config_.maxClockSkewSeconds)
        return fail(QStringLiteral("stale or missing timestamp"));
    const QString nonce = c.params.value(QStringLiteral("oauth_nonce"));
    if (nonce.isEmpty()) return fail(QStringLiteral("missing nonce"));
    // Built from the parsed number, so "0700" and "700" yield the same key. The same nonce with
    // another timestamp counts as new.
    const QString nonceKey = QString::number(ts) + u':' + nonce;
    if (seenNonces_.contains(nonceKey)) return fail(QStringLiteral("repeated nonce"));

    const std::optional<QString> secret = tokenSecret(c.params.value(QStringLiteral("oauth_token")));
    if (!secret) return fail(QStringLiteral("unknown token"));

    // Sorted after encoding, by name and then by value, as OAuth requires; the client must arrive
    // at the same order or the signatures differ.
    std::sort(encoded.begin(), encoded.end());
    QStringList pairs;
    for (const auto& [n, v] : encoded) pairs.append(n + u'=' + v);
    // The joined pairs are encoded a second time: a=1 and b=2 become "a%3D1%26b%3D2", and a space
    // in a value, already "%20", becomes "%2520". The address is built from baseUrl, so baseUrl
    // must match what clients sign.
    const QString base =
        method.toUpper() + u'&' + enc(config_.baseUrl + path) + u'&' + enc(pairs.join(u'&'));
    // The "&" stays even when there is no token secret, as in the request token step.
    const QString key = enc(config_.consumerSecret) + u'&' + enc(*secret);
    const QByteArray expected =
        QMessageAuthenticationCode::hash(base.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1).toBase64();
    // formPairs has decoded the signature, so a "+" in the Base64 text must have arrived as "%2B";
    // a bare one would have become a space.
    if (!sameText(expected, signature.toLatin1())) return fail(QStringLiteral("bad signature"));

    // Remembered only once the request is genuine, so nobody can burn nonces.
    seenNonces_.insert(nonceKey);
    if (seenNonces_.size() > 100000) seenNonces_.clear();  // all older than the skew by then, in practice
    c.ok = true;
    return c;
}

SignInAnswer SignInProvider::handle(const QString& method, const QString& path, const QString& query,
                                    const QByteArray& body) {
    lastRefusal_.clear();
    // Limits the work before any parsing or hashing is done.
    if (query.size() > 8192 || body.size() > 8192) return refuse(400, QStringLiteral("request too large"));
    if (path == QLatin1String("/oauth/request_token")) return requestToken(method, query);
    if (path == QLatin1String("/oauth/authorize")) {
        if (method == QLatin1String("POST")) return decide(body);
        return authorizePage(query);
    }
    if (path == QLatin1String("/oauth/access_token")) return accessToken(method, query);
    if (path.startsWith(QLatin1String("/1/users/show/"))) return userDetails(method, path, query);
    if (path.startsWith(QLatin1String("/signin/avatar/"))) return avatar(path);
    return refuse(404, QStringLiteral("no such resource"));
}

SignInAnswer SignInProvider::requestToken(const QString& method, const QString& query) {
    const Checked c = verify(method, QStringLiteral("/oauth/request_token"), query,
                             [](const QString& token) -> std::optional<QString> {
                                 // An empty string, not nullopt, lets verify go on and sign with
                                 // the consumer secret alone.
                                 if (!token.isEmpty()) return std::nullopt;  // no token in this step
                                 return QString();
                             });
    if (!c.ok) return refuse(401, lastRefusal_);
    const QString callback = c.params.value(QStringLiteral("oauth_callback"));
    const QUrl cb(callback);
    // The callback is checked here, since decide later redirects the browser to it without another
    // test.
    if (callback != QLatin1String("oob") && (!cb.isValid() || (cb.scheme() != "http" && cb.scheme() != "https")))
        return refuse(401, QStringLiteral("oauth_callback must be a web address or oob"));
    const QString token = fresh(32), secret = fresh(40);
    // Drops all pending sign-ins at once, so a user in the middle of one has to start again.
    if (requestTokens_.size() > 10000) requestTokens_.clear();  // abandoned sign-ins
    requestTokens_.insert(token, {secret, callback, {}, {}});
    return ok(QStringLiteral("oauth_token=%1&oauth_token_secret=%2&oauth_callback_confirmed=true")
                  .arg(token, secret)
                  .toUtf8());
}

SignInAnswer SignInProvider::authorizePage(const QString& query) {
    const QString token = QUrlQuery(query).queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    // Looking up the token does not use it up, so the page can be reloaded.
    if (!requestTokens_.contains(token)) return refuse(400, QStringLiteral("unknown request token"));
    QString options;
    for (const SignInUser& u : users_)
        options += QStringLiteral("<label><input type=\"radio\" name=\"user\" value=\"%1\"%2> %3 <span>@%4</span></label>")
                       .arg(html(u.id), u.id == users_.first().id ? QStringLiteral(" checked") : QString(),
                            html(u.name), html(u.screenName));
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in</title><style>"
        "body{font-family:sans-serif;background:#eaf6ff;color:#2d3142;display:flex;justify-content:center;padding-top:40px}"
        "form{background:#fff;border-radius:18px;padding:28px 36px;box-shadow:0 4px 16px #0002;max-width:420px}"
        "h1{font-size:22px;margin-top:0}label{display:block;margin:10px 0;font-size:18px}label span{color:#5b7083}"
        "button{font-size:18px;border:0;border-radius:12px;padding:10px 22px;margin:14px 8px 0 0;cursor:pointer}"
        "#allow{background:#1d9bf0;color:#fff}#deny{background:#dde3ea;color:#2d3142}"
        "</style></head><body><form method=\"post\" action=\"/oauth/authorize\">"
        "<h1>Let the peer map app use your account?</h1>"
        "<p>This is the local sign-in for trying the app. Pick who you are:</p>%1"
        "<input type=\"hidden\" name=\"oauth_token\" value=\"%2\">"
        "<button id=\"allow\" name=\"choice\" value=\"allow\">Allow</button>"
        "<button id=\"deny\" name=\"choice\" value=\"deny\">Deny</button>"
        "</form></body></html>").arg(options, html(token));
    return ok(page.toUtf8(), "text/html; charset=utf-8");
}

SignInAnswer SignInProvider::decide(const QByteArray& form) {
    QHash<QString, QString> f;
    for (const auto& [n, v] : formPairs(QString::fromUtf8(form))) f.insert(n, v);
    const QString token = f.value(QStringLiteral("oauth_token"));
    auto it = requestTokens_.find(token);
    if (it == requestTokens_.end()) return refuse(400, QStringLiteral("unknown request token"));
    const bool allow = f.value(QStringLiteral("choice")) == QLatin1String("allow");
    QUrl target(it->callback == QLatin1String("oob") ? config_.baseUrl + QStringLiteral("/oauth/pin") : it->callback);
    // Starts from the callback's own query, so its parameters are kept: "?x=1" becomes
    // "?x=1&oauth_token=...".
    QUrlQuery q(target);
    if (allow) {
        // A form without a user field means the first user; a field with an unknown id is refused
        // below, before the token is changed.
        const QString user = f.value(QStringLiteral("user"), users_.first().id);
        const bool known = std::any_of(users_.begin(), users_.end(), [&](const SignInUser& u) { return u.id == user; });
        if (!known) return refuse(400, QStringLiteral("unknown user"));
        it->userId = user;
        // A non-empty verifier is the mark that the user has agreed, and accessToken relies on it.
        // It travels through the browser to the client, which has to send it back.
        it->verifier = fresh(24);
        q.addQueryItem(QStringLiteral("oauth_token"), enc(token));
        q.addQueryItem(QStringLiteral("oauth_verifier"), enc(it->verifier));
    } else {
        q.addQueryItem(QStringLiteral("denied"), enc(token));
        // A denied token is gone for good. The target was built earlier, so the entry is no longer
        // needed.
        requestTokens_.erase(it);
    }
    target.setQuery(q);
    return {302, "text/plain; charset=utf-8", {}, target.toEncoded()};
}

SignInAnswer SignInProvider::accessToken(const QString& method, const QString& query) {
    const Checked c = verify(method, QStringLiteral("/oauth/access_token"), query,
                             [this](const QString& token) -> std::optional<QString> {
                                 auto it = requestTokens_.constFind(token);
                                 if (it == requestTokens_.cend()) return std::nullopt;
                                 return it->secret;
                             });
    if (!c.ok) return refuse(401, lastRefusal_);
    const QString token = c.params.value(QStringLiteral("oauth_token"));
    // This cannot be the end iterator, as verify has just found the same token in the map.
    auto it = requestTokens_.find(token);
    // The test for an empty verifier is essential: before the user agrees, the stored one is empty
    // and would equal a missing parameter. A wrong verifier leaves the request token in place.
    if (it->verifier.isEmpty() || c.params.value(QStringLiteral("oauth_verifier")) != it->verifier)
        return refuse(401, QStringLiteral("wrong or missing verifier"));
    // Copied before the erase, which invalidates the iterator.
    const QString userId = it->userId;
    requestTokens_.erase(it);  // a request token is good for one access token
    // The user id goes in front so that userDetails can find it again without a table, as in
    // "1001-" and 32 random characters.
    const QString access = userId + u'-' + fresh(32), secret = accessSecret(access);
    QString screen;
    for (const SignInUser& u : users_)
        if (u.id == userId) screen = u.screenName;
    return ok(QStringLiteral("oauth_token=%1&oauth_token_secret=%2&user_id=%3&screen_name=%4")
                  .arg(enc(access), enc(secret), enc(userId), enc(screen))
                  .toUtf8());
}

SignInAnswer SignInProvider::userDetails(const QString& method, const QString& path, const QString& query) {
    // Signed with an access token; the request may also carry the callback
    // and the last verifier, which a signer is free to send.
    const Checked c = verify(method, path, query, [this](const QString& token) -> std::optional<QString> {
        // Access tokens outlive the server: the secret follows from the
        // token under the consumer secret, so a stored sign-in still works
        // after a restart.
        const QString userId = token.section(u'-', 0, 0);
        const bool known = std::any_of(users_.begin(), users_.end(), [&](const SignInUser& u) { return u.id == userId; });
        // 33 is the "-" plus the 32 characters from fresh, so a token for "1001" has 37. A token
        // that merely has this shape gets a secret as well, but the caller cannot sign with it
        // without knowing the consumer secret.
        if (!known || token.size() != userId.size() + 33) return std::nullopt;
        return accessSecret(token);
    });
    if (!c.ok) return refuse(401, lastRefusal_);
    QString id = path.mid(QStringLiteral("/1/users/show/").size());
    if (!id.endsWith(QLatin1String(".xml"))) return refuse(404, QStringLiteral("no such resource"));
    id.chop(4);
    // Decoded only now, because the signature covers the path in its encoded form. "1002.xml" has
    // already lost its suffix and yields "1002".
    id = dec(id);
    for (const SignInUser& u : users_) {
        if (u.id != id) continue;
        const QString xml = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<user><id>%1</id><name>%2</name><screen_name>%3</screen_name>"
            "<profile_image_url>%4</profile_image_url></user>\n").arg(html(u.id), html(u.name), html(u.screenName),
                                                                     html(u.imageUrl));
        return ok(xml.toUtf8(), "application/xml; charset=utf-8");
    }
    return refuse(404, QStringLiteral("no such user"));
}

// Needs no signature, so a browser can load the picture directly from the address in the user
// details.
SignInAnswer SignInProvider::avatar(const QString& path) {
    QString id = path.mid(QStringLiteral("/signin/avatar/").size());
    if (!id.endsWith(QLatin1String(".png"))) return refuse(404, QStringLiteral("no such picture"));
    id.chop(4);
    int index = -1;
    for (int i = 0; i < users_.size(); ++i)
        if (users_[i].id == id) index = i;
    if (index < 0) return refuse(404, QStringLiteral("no such picture"));
    // A round, smiling face in the user's own colour.
    static const QColor kSkins[] = {QColor(0xf4, 0xc2, 0x9b), QColor(0xd9, 0xa0, 0x6b), QColor(0xf7, 0xd7, 0xb5)};
    static const QColor kBacks[] = {QColor(0xff, 0x8a, 0x80), QColor(0x7c, 0xc6, 0x74), QColor(0x81, 0xb5, 0xf5)};
    QImage img(96, 96, QImage::Format_RGB32);
    img.fill(kBacks[index % 3]);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBacks[index % 3].darker(125));
    // The shoulders reach from 62 to 118, and the image's edge at 96 cuts them off.
    p.drawEllipse(QRectF(14, 62, 68, 56));
    p.setBrush(kSkins[index % 3]);
    p.drawEllipse(QRectF(24, 16, 48, 52));
    p.setBrush(QColor(0x33, 0x2a, 0x4a));
    p.drawEllipse(QRectF(37, 36, 6, 7));
    p.drawEllipse(QRectF(53, 36, 6, 7));
    QPen smile(QColor(0x33, 0x2a, 0x4a), 3, Qt::SolidLine, Qt::RoundCap);
    p.setPen(smile);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. Starting at
    // 200 and spanning 140 degrees, the arc ends at 340 and passes the bottom at 270, which makes
    // the smile.
    p.drawArc(QRectF(38, 40, 20, 16), 200 * 16, 140 * 16);
    // Painting must be finished before the image is saved.
    p.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return ok(png, "image/png");
}

void SignInProvider::install(QHttpServer& server) {
    // Every route keeps a copy of this lambda with the captured this, so the provider must outlive
    // the routes. A method other than POST counts as GET, in the signature too.
    auto answer = [this](const QHttpServerRequest& req, const QString& path) {
        const QString method = req.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST") : QStringLiteral("GET");
        // The query is passed still encoded, because verify has to split it before decoding;
        // otherwise a "%26" inside a value would look like a separator.
        const SignInAnswer a = handle(method, path, req.url().query(QUrl::FullyEncoded), req.body());
        // The path and the reason only: queries carry signatures and tokens.
        if (!lastRefusal_.isEmpty())
            std::fprintf(stderr, "signin: %s %s refused: %s\n", qPrintable(method), qPrintable(path), qPrintable(lastRefusal_));
        QHttpServerResponse r(a.contentType, a.body, static_cast<QHttpServerResponse::StatusCode>(a.status));
        if (!a.location.isEmpty()) r.setHeader("Location", a.location);
        return r;
    };
    server.route("/oauth/request_token", [answer](const QHttpServerRequest& req) { return answer(req, "/oauth/request_token"); });
    server.route("/oauth/authorize", [answer](const QHttpServerRequest& req) { return answer(req, "/oauth/authorize"); });
    server.route("/oauth/access_token", [answer](const QHttpServerRequest& req) { return answer(req, "/oauth/access_token"); });
    server.route("/signin/avatar/<arg>", [answer](const QString& file, const QHttpServerRequest& req) {
        return answer(req, QStringLiteral("/signin/avatar/") + file);
    });
    server.route("/1/users/show/<arg>", [answer](const QString& file, const QHttpServerRequest& req) {
        // Encoded again before handle sees it, since userDetails verifies the signature over the
        // encoded path and decodes the id afterwards.
        return answer(req, QStringLiteral("/1/users/show/") + QString::fromUtf8(QUrl::toPercentEncoding(file)));
    });
}

}  // namespace websvc
