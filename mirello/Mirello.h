// The profile card app's root object: a one-frame timeline with the
// background on it. Signed in, it shows the user's card once the picture
// has arrived; otherwise a create-card button that opens the Facebook
// sign-in in the in-app web view.
#pragma once

#include "FacebookClient.h"
#include "MirelloArt.h"
#include "timeline.h"

#include <QString>

#include <memory>
#include <optional>

class ContentLoader;

namespace plat {
class Host;
class WebView;
class WebViews;
}  // namespace plat

namespace mirello {

struct MirelloContext {
    plat::Host* host = nullptr;
    plat::WebViews* webViews = nullptr;
    fb::FacebookClient* facebook = nullptr;
    QString appId;  // the Facebook application id
};

class Mirello : public plat::Timeline {
public:
    static const QStringList kPermissions;

    explicit Mirello(MirelloContext ctx);
    ~Mirello() override;

    // The runtime placed the root object on the stage.
    void addedToStage();

    std::shared_ptr<CreateMirelloButton> createCardButton;
    std::shared_ptr<MirelloBackground> background_mc;
    std::shared_ptr<ProfileContainer> profileContainer;
    std::shared_ptr<plat::WebView> webView;
    std::shared_ptr<ContentLoader> contentLoader;

private:
    void onInit();
    void handleFaceBookSession(const std::optional<fb::FacebookSession>& session, const QString& fail);
    void handleMirelloCreate();
    std::shared_ptr<plat::WebView> getWebView();
    void handleImageLoaded(const plat::ContainerPtr& image);
    void doLayout();

    MirelloContext ctx_;
    plat::Scope scope_;
    bool started_ = false;
};

// What the runtime does at start: makes the root, places it on the stage
// and enters its first frame.
std::shared_ptr<Mirello> startMirelloApp(MirelloContext ctx);

}  // namespace mirello
