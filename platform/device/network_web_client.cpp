/*
 * Runs web requests and hands each result to the scheduler under the caller's scope. A request
 * lives in active_ from send until finish or drop takes it out, and the reply's signals find it by
 * id, so a late signal for a removed id does nothing. Bodies are gathered piece by piece to hold
 * them to a size limit.
 */
#include "network_web_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace plat {

NetworkWebClient::NetworkWebClient(Scheduler& scheduler) : sched_(scheduler) {}

// Requests still running are aborted and their done is not called.
NetworkWebClient::~NetworkWebClient() {
    while (!active_.empty()) drop(active_.begin());
}

WebRequestId NetworkWebClient::send(const WebRequest& request, const Scope& scope, Done done) {
    const WebRequestId id = next_++;
    // file:, data: and the like would let an address from outside read local
    // files; only the web is reachable.
    if (!isWebAddress(request.url)) {
        report(scope, std::move(done), {0, {}, QStringLiteral("not a web address: %1").arg(request.url.toString())});
        return id;
    }
    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    QNetworkReply* reply = request.method == WebRequest::Method::Post ? nam_.post(req, request.body) : nam_.get(req);
    // A negative limit becomes 0, which lets only an empty body through.
    active_.emplace(id, Active{reply, scope, std::move(done), std::max<qint64>(0, request.maxResponseBytes), {}});
    QObject::connect(reply, &QIODevice::readyRead, this, [this, id] { readSome(id); });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    return id;
}

void NetworkWebClient::cancel(WebRequestId id) {
    auto it = active_.find(id);
    if (it != active_.end()) drop(it);
}

void NetworkWebClient::drop(std::unordered_map<WebRequestId, Active>::iterator it) {
    QNetworkReply* reply = it->second.reply;
    active_.erase(it);
    // Aborting emits finished at once; the entry is gone by then, so it is ignored.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void NetworkWebClient::readSome(WebRequestId id) {
    auto it = active_.find(id);
    if (it == active_.end()) return;
    Active& a = it->second;
    // A left screen does not need the rest of its download.
    if (!a.scope.isOpen()) {
        drop(it);
        return;
    }
    a.body += a.reply->readAll();
    // With a cap of 1000, pieces of 600 and 400 bytes pass, but 600 and 500 end the request. The
    // status is still reported, without the body.
    if (a.body.size() > a.cap) {
        const int status = a.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Scope and callback are taken out first, because drop erases the entry that a refers to.
        Scope scope = a.scope;
        Done done = std::move(a.done);
        drop(it);
        report(scope, std::move(done), {status, {}, QStringLiteral("response too large")});
    }
}

void NetworkWebClient::finish(WebRequestId id) {
    // Collects bytes not yet read. This can also drop the request, for a closed scope or too large
    // a body, so the entry is looked up afresh.
    readSome(id);
    auto it = active_.find(id);
    if (it == active_.end()) return;
    Active a = std::move(it->second);
    active_.erase(it);
    a.reply->deleteLater();
    WebResponse r;
    r.status = a.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = std::move(a.body);
    // An HTTP failure such as 404 sets the error too, next to its status and body. Without an HTTP
    // answer the status is 0.
    if (a.reply->error() != QNetworkReply::NoError) r.error = a.reply->errorString();
    report(a.scope, std::move(a.done), std::move(r));
}

void NetworkWebClient::report(const Scope& scope, Done done, WebResponse r) {
    if (!done) return;
    sched_.post(scope, [done = std::move(done), r = std::move(r)] { done(r); });
    sched_.wake();
}

}  // namespace plat
