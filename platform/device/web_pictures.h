// Pictures from web addresses: fetched, decoded off the app's thread under
// the picture caps (picture_decoding.h) and handed over on the app's thread.
//
// Only http and https addresses load; any other address (a file, data or
// unknown scheme, a relative path) fails like a missing file, so a peer's
// record cannot point the app at a local file.
#pragma once

#include "core.h"
#include "picture_decoding.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace plat {

using PictureRequestId = std::uint64_t;

class WebPictures {
public:
    // A null image with a reason on failure.
    using Done = std::function<void(const QImage& image, const QString& error)>;

    virtual ~WebPictures() = default;

    virtual PictureRequestId fetch(const QUrl& address, const Scope& scope, Done done) = 0;
    virtual void cancel(PictureRequestId id) = 0;
};

}  // namespace plat
