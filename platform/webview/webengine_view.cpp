#include "webengine_view.h"

#include "stage.h"

#include <QCoreApplication>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

namespace plat {

void prepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox cannot work for root; it stays on for everyone else.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

namespace {

class EngineView final : public WebView {
public:
    EngineView(Scheduler& scheduler, Stage& stage, QWidget* parent, const QRectF& viewport)
        : scheduler_(scheduler), stage_(stage), viewport_(viewport) {
        view_ = new QWebEngineView(parent);
        // A native child stays above the stage's own native window.
        view_->setAttribute(Qt::WA_NativeWindow);
        place();
        QObject::connect(view_, &QWebEngineView::urlChanged, view_, [this, alive = alive_](const QUrl& url) {
            scheduler_.post(scope_, [this, alive, url] {
                if (!*alive || !view_) return;
                dispatch(WebAddressChange(url));
            });
            scheduler_.wake();
        });
        resizeWatch_ = stage_.onResize(scope_, [this] { place(); });
        view_->show();
        view_->raise();
    }
    ~EngineView() override { close(); }

    void setViewport(const QRectF& rect) override {
        if (!view_) return;
        viewport_ = rect;
        place();
    }
    QRectF viewport() const override { return viewport_; }
    void load(const QUrl& address) override {
        if (view_) view_->load(address);
    }
    QUrl address() const override { return view_ ? view_->url() : QUrl(); }
    void focus() override {
        if (!view_) return;
        view_->activateWindow();
        view_->setFocus(Qt::OtherFocusReason);
    }
    void close() override {
        if (!view_) return;
        *alive_ = false;
        scope_.close();
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
    bool isOpen() const override { return view_ != nullptr; }

private:
    void place() {
        if (view_) view_->setGeometry(stage_.viewTransform().mapRect(viewport_).toAlignedRect());
    }

    Scheduler& scheduler_;
    Stage& stage_;
    QRectF viewport_;
    QPointer<QWebEngineView> view_;
    Scope scope_ = Scope::open();
    TaskId resizeWatch_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

WebEngineViews::WebEngineViews(Scheduler& scheduler, Stage& stage, QWidget* parent)
    : scheduler_(scheduler), stage_(stage), parent_(parent) {}

std::shared_ptr<WebView> WebEngineViews::open(const QRectF& viewport) {
    return std::make_shared<EngineView>(scheduler_, stage_, parent_.data(), viewport);
}

}  // namespace plat
