// Pictures from web addresses, fetched through a WebClient and decoded on a
// small pool of threads of their own.
#pragma once

#include "web_client.h"
#include "web_pictures.h"

#include <QObject>
#include <QThreadPool>

#include <unordered_map>

namespace plat {

class NetworkWebPictures : public QObject, public WebPictures {
public:
    NetworkWebPictures(Scheduler& scheduler, WebClient& web, PictureLimits limits = {});
    ~NetworkWebPictures() override;

    PictureRequestId fetch(const QUrl& address, const Scope& scope, Done done) override;
    void cancel(PictureRequestId id) override;

private:
    struct Fetch {
        Scope scope;
        Done done;
        WebRequestId web = 0;  // 0 once the bytes are in and decoding
    };
    void decoded(PictureRequestId id, const QImage& image, const QString& why);

    Scheduler& sched_;
    WebClient& web_;
    PictureLimits limits_;
    std::unordered_map<PictureRequestId, Fetch> fetches_;
    PictureRequestId next_ = 1;
    QThreadPool pool_;  // last: it waits for running decodes before the rest goes
};

}  // namespace plat
