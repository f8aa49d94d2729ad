/*
 * Runs the profile card app: it checks for a stored session at start and then shows either the
 * card or a button that starts a sign-in. Both the start check and login() answer to
 * handleFaceBookSession(), so a failed sign-in leads back to a new button. With a session the
 * picture is loaded first, and the card is built only when it arrives. Each step that adds
 * something calls doLayout(), which places whatever exists by then.
 */
#include "Mirello.h"

#include "contentloader.h"
#include "device/web_view.h"
#include "host.h"
#include "stage.h"

#include <QJsonArray>

namespace mirello {

namespace {
const QString kScene = QStringLiteral("Mirello");

// A text of the profile, when it has one.
std::optional<QString> textOf(const QJsonObject& o, const QString& name) {
    // A missing, null or numeric value gives nothing, and the caller then leaves its field
    // untouched; an empty string still counts as a text.
    const QJsonValue v = o.value(name);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}
}  // namespace

const QStringList Mirello::kPermissions = {QStringLiteral("publish_stream"), QStringLiteral("user_website"),
                                           QStringLiteral("user_status"), QStringLiteral("user_about_me")};

Mirello::Mirello(MirelloContext ctx) : ctx_(std::move(ctx)), scope_(ctx_.host->scope().child()) {
    setName(QStringLiteral("Mirello"));
    addScene(kScene, 1);
    setScript(1, [this] { stop(); });
    // background_mc is filled by the setter when the scene places the object, so doLayout() tests
    // it before use.
    place(kScene, 1,
          {QStringLiteral("background_mc"), [] { return std::make_shared<MirelloBackground>(); },
           [this](const plat::ObjectPtr& o) { background_mc = std::dynamic_pointer_cast<MirelloBackground>(o); }});
}

Mirello::~Mirello() { scope_.close(); }

void Mirello::addedToStage() {
    // A repeated call does nothing, so the resize handler and the session check are set up once.
    if (started_) return;
    started_ = true;
    onInit();
}

void Mirello::onInit() {
    plat::Stage& stage = ctx_.host->stage();
    stage.setScaleMode(plat::ScaleMode::NoScale);
    stage.setAlign(plat::StageAlign::TopLeft);
    stage.setQuality(plat::Quality::Low);
    if (stage.inDesktopWindow()) stage.onResize(scope_, [this] { doLayout(); });
    doLayout();
    ctx_.facebook->init(ctx_.appId, [this](const std::optional<fb::FacebookSession>& s, const QString& fail) {
        handleFaceBookSession(s, fail);
    });
}

void Mirello::handleFaceBookSession(const std::optional<fb::FacebookSession>& session, const QString&) {
    if (session) {
        // Kept in a member so the loader outlives this call while the picture is on its way.
        contentLoader = std::make_shared<ContentLoader>(*ctx_.host, [this](const plat::ContainerPtr& c) { handleImageLoaded(c); });
        contentLoader->loadContent(ctx_.facebook->getImageUrl(session->uid, QStringLiteral("large")));
        return;
    }
    createCardButton = std::make_shared<CreateMirelloButton>();
    createCardButton->setName(QStringLiteral("createCardButton"));
    addChild(createCardButton);
    createCardButton->onTap([this](const plat::PointerEvent&) { handleMirelloCreate(); });
    doLayout();
}

void Mirello::handleMirelloCreate() {
    // Taps are taken off before the sign-in starts, so a second tap cannot open another one. The
    // next failure makes a fresh button.
    createCardButton->offAll(plat::PointerKind::Tap);
    createCardButton->removeFromParent();
    ctx_.facebook->login([this](const std::optional<fb::FacebookSession>& s, const QString& fail) { handleFaceBookSession(s, fail); },
                         getWebView(), kPermissions);
}

std::shared_ptr<plat::WebView> Mirello::getWebView() {
    if (webView) webView->close();
    webView.reset();
    // A null view is a valid result: login() then reports "no web view" and the button returns.
    if (!ctx_.webViews) return nullptr;
    const QSize s = ctx_.host->stage().outputSize();
    // Leaves a margin of 8 on each side: an output of 480 by 800 gives a view of 464 by 784.
    const QRectF rect(8, 8, s.width() - 16, s.height() - 16);
    webView = ctx_.webViews->open(rect);
    webView->focus();
    webView->setViewport(rect);
    return webView;
}

void Mirello::handleImageLoaded(const plat::ContainerPtr& image) {
    profileContainer = std::make_shared<ProfileContainer>();
    profileContainer->setName(QStringLiteral("profileContainer"));
    addChild(profileContainer);
    const fb::FacebookSession* session = ctx_.facebook->getSession();
    // Without a session the user is empty and the name becomes a single space.
    const QJsonObject user = session ? session->user : QJsonObject();
    profileContainer->userNameTxt->setText(user.value(QStringLiteral("first_name")).toString() + u' ' +
                                           user.value(QStringLiteral("last_name")).toString());
    if (auto v = textOf(user, QStringLiteral("email"))) profileContainer->emailTxt->setText(*v);
    if (auto v = textOf(user, QStringLiteral("website"))) profileContainer->urlTxt->setText(*v);
    if (auto v = textOf(user, QStringLiteral("status"))) profileContainer->statusInput->setText(*v);
    const QJsonValue work = user.value(QStringLiteral("work"));
    // Only the first work entry is shown; employer and position are checked separately, since
    // either may be absent.
    if (work.isArray() && !work.toArray().isEmpty()) {
        const QJsonObject first = work.toArray().first().toObject();
        if (first.value(QStringLiteral("employer")).isObject())
            profileContainer->companyTxt->setText(first.value(QStringLiteral("employer")).toObject().value(QStringLiteral("name")).toString());
        if (first.value(QStringLiteral("position")).isObject())
            profileContainer->jobTxt->setText(first.value(QStringLiteral("position")).toObject().value(QStringLiteral("name")).toString());
    }
    profileContainer->profileImage->addChild(image);
    doLayout();
}

void Mirello::doLayout() {
    plat::Stage& stage = ctx_.host->stage();
    // Done before the size is read, so that the layout uses the size reported after the switch.
    if (stage.cpuArchitecture() == QLatin1String("ARM")) stage.setDisplayState(plat::DisplayState::FullScreen);
    const QSize s = stage.outputSize();
    const double W = s.width(), H = s.height();
    if (background_mc) {
        background_mc->setWidth(W);
        background_mc->setHeight(H);
    }
    if (createCardButton) {
        // Centred: a width of 480 and a button of 200 give x = 140.
        createCardButton->setX((W - createCardButton->width()) / 2);
        createCardButton->setY((H - createCardButton->height()) / 2);
    }
    if (profileContainer) {
        // Not centred: two thirds of the free width lie to the left and two fifths of the free
        // height above. Free space of 180 by 250 gives x = 120, y = 100.
        profileContainer->setX((W - profileContainer->width()) / 1.5);
        profileContainer->setY((H - profileContainer->height()) / 2.5);
    }
}

std::shared_ptr<Mirello> startMirelloApp(MirelloContext ctx) {
    // The context is copied here, not moved, because its host is still needed on the next line.
    auto app = std::make_shared<Mirello>(ctx);
    ctx.host->stage().top()->addChild(app);
    app->begin();
    app->addedToStage();
    return app;
}

}  // namespace mirello
