// Pictures from web addresses that a test hands over (or fails) by hand.
#pragma once

#include "core.h"
#include "device/web_client.h"
#include "device/web_pictures.h"

#include <QStringList>

#include <vector>

namespace testing {

// Queues each fetch until the test settles it with a picture or an error, then posts the callback
// to the scheduler under the caller's scope. An address that is not a web address skips the queue
// and has its failure posted at once. Fetches wait in the order they were made, and repeated
// fetches of one address stay separate entries, settled one at a time.
class FakeWebPictures : public plat::WebPictures {
public:
    explicit FakeWebPictures(plat::Scheduler& s) : sched_(s) {}

    plat::PictureRequestId fetch(const QUrl& address, const plat::Scope& scope, Done done) override {
        const plat::PictureRequestId id = next_++;
        if (!plat::WebClient::isWebAddress(address)) {
            sched_.post(scope, [done] { done({}, QStringLiteral("no such picture")); });
            return id;
        }
        pending_.push_back({id, address.toString(), scope, std::move(done)});
        return id;
    }
    void cancel(plat::PictureRequestId id) override {
        // Reaches only fetches that still wait: once finish() has posted a callback, cancelling
        // that id changes nothing here.
        std::erase_if(pending_, [&](const Pending& p) { return p.id == id; });
    }

    QStringList pending() const {
        QStringList out;
        for (const auto& p : pending_) out << p.address;
        return out;
    }
    // The oldest pending fetch of that address.
    bool deliver(const QString& address, const QImage& image) { return finish(address, image, {}); }
    bool fail(const QString& address, const QString& why = QStringLiteral("not found")) {
        return finish(address, {}, why);
    }
    // Each delivery takes the front entry out, so three waiting fetches give 3 and an empty queue.
    int deliverAll(const QImage& image) {
        int n = 0;
        while (!pending_.empty() && deliver(pending_.front().address, image)) ++n;
        return n;
    }

private:
    struct Pending {
        plat::PictureRequestId id;
        QString address;
        plat::Scope scope;
        Done done;
    };
    bool finish(const QString& address, const QImage& image, const QString& why) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->address != address) continue;
            // Moved out before the erase, which destroys the element and invalidates `it`.
            Pending p = std::move(*it);
            pending_.erase(it);
            sched_.post(p.scope, [done = p.done, image, why] { done(image, why); });
            return true;
        }
        return false;
    }

    plat::Scheduler& sched_;
    plat::PictureRequestId next_ = 1;
    std::vector<Pending> pending_;
};

}  // namespace testing
