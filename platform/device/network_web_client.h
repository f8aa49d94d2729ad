// Web requests on Qt's network access manager.
#pragma once

#include "web_client.h"

#include <QNetworkAccessManager>
#include <QObject>

#include <unordered_map>

class QNetworkReply;

namespace plat {

class NetworkWebClient : public QObject, public WebClient {
public:
    explicit NetworkWebClient(Scheduler& scheduler);
    ~NetworkWebClient() override;

    WebRequestId send(const WebRequest& request, const Scope& scope, Done done) override;
    void cancel(WebRequestId id) override;

    // Requests that have finished, were dropped or had their address refused do not count.
    int activeCount() const { return int(active_.size()); }

private:
    // One running request. Whoever removes the entry, finish or drop, must also release the reply
    // with deleteLater.
    struct Active {
        QNetworkReply* reply;
        Scope scope;
        Done done;
        qint64 cap;
        QByteArray body;
    };
    void readSome(WebRequestId id);
    void finish(WebRequestId id);
    void report(const Scope& scope, Done done, WebResponse r);
    void drop(std::unordered_map<WebRequestId, Active>::iterator it);

    // Held by reference, so the scheduler must outlive this client.
    Scheduler& sched_;
    QNetworkAccessManager nam_;
    std::unordered_map<WebRequestId, Active> active_;
    // A refused address uses up an id as well.
    WebRequestId next_ = 1;
};

}  // namespace plat
