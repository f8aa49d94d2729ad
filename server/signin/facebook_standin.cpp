/*
 * Plays the provider's side of a browser log-in from memory. Showing the dialog stores a pending
 * request under a random id, and posting its form removes that entry and redirects with an error
 * or a new token. The token maps to one of the profiles built in the constructor, which "/me"
 * returns as JSON; pictures are drawn on request and need no token. handle routes each request,
 * install connects it to an HTTP server, and lastRefusal_ carries the reason for a refusal to the
 * log.
 */
#include "facebook_standin.h"

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

namespace websvc {

namespace {

// Draws from the system's random generator, since the results serve as request ids and access
// tokens that must be hard to guess. Each byte becomes two hex digits, so 12 bytes give 24
// characters.
QString randomHex(int bytes) {
    QByteArray b(bytes, '\0');
    for (char& c : b) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(b.toHex());
}

QString html(const QString& s) { return s.toHtmlEscaped(); }

// Plus signs turn into spaces before percent-decoding, so that an encoded plus survives: "a+b%2Bc"
// becomes "a b+c". When a name occurs twice, the first value is kept.
QHash<QString, QString> params(const QString& text) {
    QHash<QString, QString> out;
    QString t = text;
    t.replace(u'+', u' ');
    for (const auto& [k, v] : QUrlQuery(t).queryItems(QUrl::FullyDecoded))
        if (!out.contains(k)) out.insert(k, v);
    return out;
}

SignInAnswer answer(int status, const QByteArray& type, const QByteArray& body) {
    SignInAnswer a;
    a.status = status;
    a.contentType = type;
    a.body = body;
    return a;
}

SignInAnswer json(int status, const QJsonObject& o) {
    return answer(status, "application/json; charset=utf-8", QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The id is "9" and the first three letters of the name, such as "9Blu" for the first employer
// below.
QJsonObject employer(const QString& name) { return {{"employer", QJsonObject{{"id", "9" + name.left(3)}, {"name", name}}}}; }

}  // namespace

FacebookStandIn::FacebookStandIn(Config config) : config_(std::move(config)) {
    // The profiles differ in which fields they have, so a client meets absent ones too. As the
    // first in the list, this one is preselected in the dialog. Ids must be whole numbers, because
    // picture derives the colour from them.
    QJsonObject full{{"id", "1001"},
                     {"first_name", "Ploy"},
                     {"last_name", "Srisuk"},
                     {"email", "ploy.srisuk@example.org"},
                     {"website", "https://ploy.example.org"},
                     {"status", "Sketching by the river today"}};
    QJsonObject job = employer("Blue Kite Studio");
    job.insert("position", QJsonObject{{"id", "801"}, {"name", "Product Designer"}});
    full.insert("work", QJsonArray{job, employer("Paper Lantern Co.")});
    QJsonObject noPosition{{"id", "1002"},
                           {"first_name", "Jonas"},
                           {"last_name", "Berg"},
                           {"email", "jonas.berg@example.org"},
                           {"work", QJsonArray{employer("Fjord Labs")}}};
    QJsonObject noWork{{"id", "1003"}, {"first_name", "Amara"}, {"last_name", "Okafor"}, {"website", "https://amara.example.net"},
                       {"status", "New city, new adventures"}};
    profiles_ = {full, noPosition, noWork};
}

const QJsonObject* FacebookStandIn::profile(const QString& id) const {
    for (const QJsonObject& p : profiles_)
        if (p.value("id").toString() == id) return &p;
    return nullptr;
}

SignInAnswer FacebookStandIn::refuse(int status, const QString& why) {
    lastRefusal_ = why;
    return json(status, {{"error", QJsonObject{{"message", why}, {"type", "OAuthException"}}}});
}

SignInAnswer FacebookStandIn::handle(const QString& method, const QString& path, const QString& query, const QByteArray& body,
                                     const QByteArray& authorization) {
    // Cleared first, because install takes a non-empty reason to mean that this request was
    // refused.
    lastRefusal_.clear();
    if (path == QLatin1String("/dialog/oauth")) return method == QLatin1String("POST") ? decide(body) : dialog(query);
    if (path == QLatin1String(kRedirectPath))
        return answer(200, "text/html; charset=utf-8",
                      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Success</title></head>"
                      "<body style=\"font-family:sans-serif\">Signed in.</body></html>");
    if (path == QLatin1String("/me")) return me(query, authorization);
    // Cuts off the leading slash and the eight characters of "/picture": "/1001/picture" has 13
    // characters, so mid(1, 4) gives "1001".
    if (path.endsWith(QLatin1String("/picture"))) return picture(path.mid(1, path.size() - 9), query);
    return refuse(404, QStringLiteral("no such resource"));
}

SignInAnswer FacebookStandIn::dialog(const QString& query) {
    const auto p = params(query);
    if (p.value("client_id") != config_.appId) return refuse(400, QStringLiteral("unknown application id"));
    const QString redirect = p.value("redirect_uri");
    if (redirect != config_.baseUrl + QLatin1String(kRedirectPath)) return refuse(400, QStringLiteral("redirect not allowed"));
    if (p.value("response_type") != QLatin1String("token")) return refuse(400, QStringLiteral("unsupported response type"));
    const QString id = randomHex(12);
    // Redirect and state stay on the server; the form carries just the random id, so decide need
    // not take the target from the browser.
    pending_.insert(id, {redirect, p.value("state")});
    QString options;
    for (const QJsonObject& u : profiles_)
        options += QStringLiteral("<label><input type=\"radio\" name=\"user\" value=\"%1\"%2> %3 %4</label>")
                       .arg(html(u.value("id").toString()), &u == &profiles_.first() ? QStringLiteral(" checked") : QString(),
                            html(u.value("first_name").toString()), html(u.value("last_name").toString()));
    // A single arg call fills all three placeholders in one pass, so a "%3" inside the scope text
    // is left alone. The scope comes from the query and has to be escaped; the id is plain hex.
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Log in</title><style>"
        "body{font-family:sans-serif;background:#eef1f8;color:#242a3a;display:flex;justify-content:center;padding-top:40px}"
        "form{background:#fff;border-radius:18px;padding:28px 36px;box-shadow:0 4px 16px #0002;max-width:440px}"
        "h1{font-size:22px;margin-top:0}label{display:block;margin:10px 0;font-size:18px}"
        "p.scope{color:#5d667a;font-size:14px}"
        "button{font-size:18px;border:0;border-radius:12px;padding:10px 22px;margin:14px 8px 0 0;cursor:pointer}"
        "#allow{background:#3b6cf0;color:#fff}#cancel{background:#dde3ea;color:#242a3a}"
        "</style></head><body><form method=\"post\" action=\"/dialog/oauth\">"
        "<h1>Let the profile card app see your profile?</h1>"
        "<p>This is the local log-in for trying the app. Pick who you are:</p>%1"
        "<p class=\"scope\">It asks for: %2</p>"
        "<input type=\"hidden\" name=\"request\" value=\"%3\">"
        "<button id=\"allow\" name=\"choice\" value=\"allow\">Allow</button>"
        "<button id=\"cancel\" name=\"choice\" value=\"cancel\">Cancel</button>"
        "</form></body></html>")
                             .arg(options, html(p.value("scope")), id);
    return answer(200, "text/html; charset=utf-8", page.toUtf8());
}

SignInAnswer FacebookStandIn::decide(const QByteArray& form) {
    const auto f = params(QString::fromUtf8(form));
    const auto it = pending_.find(f.value("request"));
    if (it == pending_.end()) return refuse(400, QStringLiteral("unknown log-in request"));
    const Pending req = *it;
    // Removed before the choice is examined, so a dialog can be answered once, even if the user
    // then turns out to be unknown. req is a copy because the erase destroys the entry.
    pending_.erase(it);
    // params has decoded the state, so it must be encoded again, or a "&" in it would start a new
    // parameter: "a&b" goes out as "a%26b".
    const QString state = QString::fromLatin1(QUrl::toPercentEncoding(req.state));
    SignInAnswer a = answer(302, "text/plain; charset=utf-8", {});
    if (f.value("choice") != QLatin1String("allow")) {
        a.location = (req.redirect + QStringLiteral("?error=access_denied&error_reason=user_denied&state=") + state).toUtf8();
        return a;
    }
    const QString user = f.value("user");
    if (!profile(user)) return refuse(400, QStringLiteral("unknown user"));
    const QString token = QStringLiteral("EAA") + randomHex(24);
    tokens_.insert(token, user);
    // What follows "#" is the fragment, which a browser does not send to the server, so the client
    // has to read the token from the address itself.
    a.location = (req.redirect + QStringLiteral("#access_token=") + token + QStringLiteral("&expires_in=5183999&state=") + state)
                     .toUtf8();
    return a;
}

SignInAnswer FacebookStandIn::me(const QString& query, const QByteArray& authorization) {
    QString token;
    // A Bearer header takes precedence; access_token in the query counts only without one.
    if (authorization.startsWith("Bearer ")) token = QString::fromLatin1(authorization.mid(7)).trimmed();
    else token = params(query).value("access_token");
    const auto it = tokens_.constFind(token);
    if (token.isEmpty() || it == tokens_.cend()) return refuse(400, QStringLiteral("invalid access token"));
    // The pointer cannot be null: decide stores a token only after finding its user, and profiles_
    // does not change after construction.
    return json(200, *profile(*it));
}

SignInAnswer FacebookStandIn::picture(const QString& id, const QString& query) {
    const QJsonObject* p = profile(id);
    if (!p) return refuse(404, QStringLiteral("no such user"));
    const QString type = params(query).value("type", "normal");
    // A missing type counts as normal, while an empty or unknown one gives the smallest size.
    const int size = type == QLatin1String("large") ? 200 : type == QLatin1String("normal") ? 100 : 50;
    // A made-up face in a soft colour of the user's own. No text: the server
    // has no font database.
    const QColor colors[] = {QColor(0xf2, 0x8c, 0x6b), QColor(0x5a, 0xb4, 0x9c), QColor(0x7a, 0x8c, 0xf0)};
    // 1002 gives index 0, 1003 gives 1 and 1001 gives 2. The lookup above has already limited id
    // to the known ones, so the index is not negative.
    const QColor c = colors[id.toInt() % 3];
    QImage img(size, size, QImage::Format_RGB32);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, size, size);
    bg.setColorAt(0, c.lighter(135));
    bg.setColorAt(1, c);
    g.fillRect(img.rect(), bg);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 200));
    g.drawEllipse(QRectF(size * 0.3, size * 0.16, size * 0.4, size * 0.4));
    // The shoulders: at size 100 this ellipse runs from 62 to 132, and the image edge cuts off the
    // lower part.
    g.drawEllipse(QRectF(size * 0.12, size * 0.62, size * 0.76, size * 0.7));
    g.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return answer(200, "image/png", png);
}

void FacebookStandIn::install(QHttpServer& server) {
    // Each route holds a copy of this lambda with the captured this, so the object must outlive
    // the routes. Any method other than POST is passed on as GET.
    auto answerOf = [this](const QHttpServerRequest& req, const QString& path) {
        const QString method = req.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST") : QStringLiteral("GET");
        // The query stays encoded so that params splits it at the real separators and decodes it
        // once.
        const SignInAnswer a = handle(method, path, req.url().query(QUrl::FullyEncoded), req.body(), req.value("Authorization"));
        // The path and the reason only: queries and headers carry tokens.
        if (!lastRefusal_.isEmpty())
            std::fprintf(stderr, "facebook: %s %s refused: %s\n", qPrintable(method), qPrintable(path), qPrintable(lastRefusal_));
        QHttpServerResponse r(a.contentType, a.body, static_cast<QHttpServerResponse::StatusCode>(a.status));
        if (!a.location.isEmpty()) r.setHeader("Location", a.location);
        return r;
    };
    server.route("/dialog/oauth", [answerOf](const QHttpServerRequest& req) { return answerOf(req, "/dialog/oauth"); });
    server.route(kRedirectPath, [answerOf](const QHttpServerRequest& req) { return answerOf(req, kRedirectPath); });
    server.route("/me", [answerOf](const QHttpServerRequest& req) { return answerOf(req, "/me"); });
    server.route("/<arg>/picture", [answerOf](const QString& id, const QHttpServerRequest& req) {
        return answerOf(req, u'/' + id + QStringLiteral("/picture"));
    });
}

}  // namespace websvc
