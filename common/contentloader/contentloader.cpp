/*
 * Fetches one picture and turns the outcome into a notice on a private event source, which the
 * object itself listens to. loadContent picks the route by the address: the web service, the asset
 * tree, or a posted failure. Each route ends in the same finish closure, which dispatches a loaded
 * or an error notice. The handler that gets it unhooks the listeners, and on success the callback
 * is given a container holding the picture.
 */
#include "contentloader.h"

#include "device/picture_load_notices.h"
#include "device/web_pictures.h"
#include "host.h"

#include <QUrl>

ContentLoader::ContentLoader(plat::Host& host, CallBack cb)
    : host_(host), callBack(std::move(cb)), scope_(host.scope().child()) {}

// The object must already be owned by a shared_ptr, because shared_from_this below throws
// otherwise.
void ContentLoader::loadContent(const QString& url) {
    loader = std::make_shared<plat::EventSource>();
    const plat::Scope s = scope_;
    listeners_ = {
        loader->listenFor<plat::PictureLoadError>(QString::fromLatin1(plat::PictureLoadError::IO_ERROR), s,
                                                  [this](const plat::PictureLoadError& e) { onIOError(e); }),
        loader->listenFor<plat::PictureLoadError>(QString::fromLatin1(plat::PictureLoadError::SECURITY_ERROR), s,
                                                  [this](const plat::PictureLoadError& e) { onSecurityError(e); }),
        loader->listenFor<plat::PictureLoaded>(QString::fromLatin1(plat::PictureLoaded::COMPLETE), s,
                                               [this](const plat::PictureLoaded& e) { contentLoaded(e); }),
    };
    // The completion holds the loader (and so this object) until the load ends.
    auto finish = [self = shared_from_this(), source = loader, url](const QImage& image, const QString& why) {
        if (image.isNull())
            source->dispatch(plat::PictureLoadError(QString::fromLatin1(plat::PictureLoadError::IO_ERROR), url, why));
        else
            source->dispatch(plat::PictureLoaded(image, url));
    };
    const QUrl address(url);
    const QString scheme = address.scheme();
    if (url.isEmpty()) {
        // The failure is posted rather than dispatched on the spot, so loadContent returns before
        // the handlers run.
        host_.scheduler().post(s, [finish] { finish({}, QStringLiteral("no address")); });
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        auto pictures = host_.services().webPictures;
        if (!pictures) host_.scheduler().post(s, [finish] { finish({}, QStringLiteral("no web pictures")); });
        else pictures->fetch(address, s, [finish](const QImage& img, const QString& why) { finish(img, why); });
    } else {
        // Anything else is a path in the asset tree, which refuses what
        // leaves it (absolute paths, other schemes, "..").
        host_.assets().requestImage(url, s, [finish](const QImage& img) { finish(img, QStringLiteral("cannot load")); });
    }
}

void ContentLoader::contentLoaded(const plat::PictureLoaded& e) {
    // The listeners go first, so a callback that starts another load on this object does not have
    // its new listeners removed afterwards.
    removeListeners();
    auto holder = std::make_shared<plat::Container>();
    holder->addChild(std::make_shared<plat::Picture>(e.picture()));
    callBack(holder);
}

void ContentLoader::onIOError(const plat::PictureLoadError&) { removeListeners(); }
void ContentLoader::onSecurityError(const plat::PictureLoadError&) { removeListeners(); }

void ContentLoader::removeListeners() {
    if (loader)
        for (plat::ListenerId id : listeners_) loader->unlisten(id);
    listeners_.clear();
}
