#include "network_web_pictures.h"


namespace plat {

NetworkWebPictures::NetworkWebPictures(Scheduler& scheduler, WebClient& web, PictureLimits limits)
    : sched_(scheduler), web_(web), limits_(limits) {
    pool_.setMaxThreadCount(2);
}

NetworkWebPictures::~NetworkWebPictures() {
    for (auto& [id, f] : fetches_)
        if (f.web) web_.cancel(f.web);
    pool_.clear();
    pool_.waitForDone();
}

PictureRequestId NetworkWebPictures::fetch(const QUrl& address, const Scope& scope, Done done) {
    const PictureRequestId id = next_++;
    if (!WebClient::isWebAddress(address)) {
        // Refused like a missing file: a peer's record must not name a local file.
        sched_.post(scope, [done] { done({}, QStringLiteral("no such picture")); });
        sched_.wake();
        return id;
    }
    // Fetches of left screens never report; forget them.
    std::erase_if(fetches_, [this](auto& kv) {
        if (kv.second.scope.isOpen()) return false;
        if (kv.second.web) web_.cancel(kv.second.web);
        return true;
    });
    WebRequest req = WebRequest::get(address);
    req.maxResponseBytes = limits_.maxBytes;
    fetches_[id] = {scope, std::move(done), 0};
    fetches_[id].web = web_.send(req, scope, [this, id](const WebResponse& r) {
        auto it = fetches_.find(id);
        if (it == fetches_.end()) return;
        it->second.web = 0;
        if (!r.ok()) {
            decoded(id, {}, r.error);
            return;
        }
        // The destructor waits for running decodes, so `this` outlives them;
        // a queued call to it after it has gone is dropped by Qt.
        const PictureLimits limits = limits_;
        pool_.start([this, id, body = r.body, limits] {
            QString why;
            const QImage img = decodePicture(body, limits, &why);
            QMetaObject::invokeMethod(
                this, [this, id, img, why] { decoded(id, img, why); }, Qt::QueuedConnection);
        });
    });
    return id;
}

void NetworkWebPictures::cancel(PictureRequestId id) {
    auto it = fetches_.find(id);
    if (it == fetches_.end()) return;
    if (it->second.web) web_.cancel(it->second.web);
    fetches_.erase(it);
}

void NetworkWebPictures::decoded(PictureRequestId id, const QImage& image, const QString& why) {
    auto it = fetches_.find(id);
    if (it == fetches_.end()) return;
    Fetch f = std::move(it->second);
    fetches_.erase(it);
    sched_.post(f.scope, [done = std::move(f.done), image, why] { done(image, why); });
    sched_.wake();
}

}  // namespace plat
