// A one-shot picture loader shared by the peer map and profile card apps:
// built with a callback, it loads one picture from a web address or a path
// in the app's asset tree and hands the callback a new container holding it.
// A failed load ends silently: no callback, no report.
//
// Make it as a shared object: a load in progress keeps itself and its
// loader alive until it ends, so a caller may drop its reference right
// after loadContent.
#pragma once

#include "display.h"
#include "events.h"

#include <QString>

#include <functional>
#include <memory>

namespace plat {
class Host;
class PictureLoaded;
class PictureLoadError;
}  // namespace plat

class ContentLoader : public std::enable_shared_from_this<ContentLoader> {
public:
    using CallBack = std::function<void(const plat::ContainerPtr&)>;

    ContentLoader(plat::Host& host, CallBack callBack);

    // `url`: an http or https address, or a path relative to the asset tree.
    void loadContent(const QString& url);

private:
    void contentLoaded(const plat::PictureLoaded& e);
    void onIOError(const plat::PictureLoadError& e);
    void onSecurityError(const plat::PictureLoadError& e);
    void removeListeners();

    plat::Host& host_;
    // The load in progress: it reports its outcome as notices on here.
    std::shared_ptr<plat::EventSource> loader;
    CallBack callBack;
    plat::Scope scope_;
    std::vector<plat::ListenerId> listeners_;
};
