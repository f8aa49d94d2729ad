// Web requests that a test answers by hand. Answers go through the
// scheduler, as the real ones do: deliver posted work to see them.
#pragma once

#include "core.h"
#include "device/web_client.h"

#include <QUrl>

#include <optional>
#include <vector>

namespace testing {

class FakeWebClient : public plat::WebClient {
public:
    struct Sent {
        plat::WebRequestId id;
        plat::WebRequest request;
        plat::Scope scope;
        Done done;
    };

    explicit FakeWebClient(plat::Scheduler& s) : sched_(s) {}

    plat::WebRequestId send(const plat::WebRequest& request, const plat::Scope& scope, Done done) override {
        const plat::WebRequestId id = next_++;
        history_.push_back(request);
        if (!isWebAddress(request.url)) {
            sched_.post(scope, [done] { done({0, {}, QStringLiteral("not a web address")}); });
            return id;
        }
        pending_.push_back({id, request, scope, std::move(done)});
        return id;
    }
    void cancel(plat::WebRequestId id) override {
        std::erase_if(pending_, [&](const Sent& s) {
            if (s.id != id) return false;
            ++cancelled_;
            return true;
        });
    }

    // Requests that wait for an answer, oldest first.
    const std::vector<Sent>& pending() const { return pending_; }
    QStringList pendingUrls() const {
        QStringList out;
        for (const auto& s : pending_) out << s.request.url.toString();
        return out;
    }
    // Every request ever sent, cancelled ones included.
    const std::vector<plat::WebRequest>& history() const { return history_; }
    int cancelledCount() const { return cancelled_; }

    // Answers the oldest pending request whose address starts with `prefix`.
    // A status of 400 or more is an error, as it is for the real client, and
    // a body past the request's cap fails it.
    bool respond(const QString& prefix, int status, const QByteArray& body) {
        auto s = take(prefix);
        if (!s) return false;
        plat::WebResponse r{status, body, {}};
        if (body.size() > s->request.maxResponseBytes) r = {status, {}, QStringLiteral("response too large")};
        else if (status >= 400) r.error = QStringLiteral("HTTP status %1").arg(status);
        sched_.post(s->scope, [done = s->done, r] { done(r); });
        return true;
    }
    bool fail(const QString& prefix, const QString& error = QStringLiteral("connection refused")) {
        auto s = take(prefix);
        if (!s) return false;
        sched_.post(s->scope, [done = s->done, error] { done({0, {}, error}); });
        return true;
    }

private:
    std::optional<Sent> take(const QString& prefix) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (!it->request.url.toString().startsWith(prefix)) continue;
            Sent s = std::move(*it);
            pending_.erase(it);
            return s;
        }
        return std::nullopt;
    }

    plat::Scheduler& sched_;
    plat::WebRequestId next_ = 1;
    std::vector<Sent> pending_;
    std::vector<plat::WebRequest> history_;
    int cancelled_ = 0;
};

}  // namespace testing
