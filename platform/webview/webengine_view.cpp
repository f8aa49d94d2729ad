#include "webengine_view.h"

#include "stage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include <algorithm>

namespace plat {

void prepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox cannot work for root; it stays on for everyone else.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

namespace {

// The bar over the page's top: the page's host and a close button. A
// sign-in page that never loads, or that the person wants to leave, can
// always be left this way.
//
// It is a child of the page's own native view. As a widget of the stage's
// window it would not show: once a page is in that window, Qt composes the
// window's other widgets for the page's GPU content, which the stage's
// raster window cannot do, and they no longer reach the screen (composing
// the whole window that way instead would cost every paint of the stage a
// texture upload: a core's worth of CPU while drawing, on a software
// renderer).
constexpr int kBarHeight = 48;

QWidget* makeBar(QWidget* view, QLabel** host, QPushButton** close) {
    auto* bar = new QWidget(view);
    bar->setObjectName(QStringLiteral("webViewBar"));
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0x33, 0x33, 0x38));
    pal.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    bar->setPalette(pal);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 4, 4);
    *host = new QLabel(bar);
    (*host)->setTextFormat(Qt::PlainText);
    *close = new QPushButton(QStringLiteral("Close"), bar);
    (*close)->setObjectName(QStringLiteral("webViewClose"));
    // Big enough for a finger.
    (*close)->setMinimumSize(96, 40);
    (*close)->setFocusPolicy(Qt::NoFocus);
    row->addWidget(*host, 1);
    row->addWidget(*close);
    return bar;
}

// The page's own widgets come when it first loads, over the bar: it goes
// back on top each time a child comes.
class KeepOnTop final : public QObject {
public:
    KeepOnTop(QWidget* over, QWidget* bar) : QObject(bar), bar_(bar) { over->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished) bar_->raise();
        return false;
    }

private:
    QWidget* bar_;
};

class EngineView final : public WebView {
public:
    EngineView(Scheduler& scheduler, Stage& stage, QWidget* parent, const QRectF& viewport)
        : scheduler_(scheduler), stage_(stage), viewport_(viewport) {
        QLabel* host = nullptr;
        QPushButton* closeButton = nullptr;
        view_ = new QWebEngineView(parent);
        bar_ = makeBar(view_, &host, &closeButton);
        new KeepOnTop(view_, bar_);
        // A native child stays above the stage's own native window.
        view_->setAttribute(Qt::WA_NativeWindow);
        QObject::connect(view_, &QWebEngineView::urlChanged, view_, [this, host = QPointer<QLabel>(host)](const QUrl& url) {
            if (host) host->setText(url.host());
            report([url](EngineView& v) { v.dispatch(WebAddressChange(url)); });
        });
        QObject::connect(view_->page(), &QWebEnginePage::loadingChanged, view_, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
            const QUrl url = info.url();
            const QString message = info.errorString().isEmpty() ? QStringLiteral("the page could not be loaded")
                                                                 : info.errorString();
            report([url, message](EngineView& v) { v.dispatch(WebLoadFailure(url, message)); });
        });
        QObject::connect(closeButton, &QPushButton::clicked, view_, [this] {
            report([](EngineView& v) { v.dispatch(Event(QString::fromLatin1(CLOSE_REQUEST))); });
        });
        resizeWatch_ = stage_.onResize(scope_, [this] { place(); });
        place();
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
        // The bar goes with the view, its parent.
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
        bar_ = nullptr;
    }
    bool isOpen() const override { return view_ != nullptr; }

private:
    // Notices reach the app through the scheduler, as everything else does.
    void report(std::function<void(EngineView&)> fn) {
        scheduler_.post(scope_, [this, alive = alive_, fn = std::move(fn)] {
            if (!*alive || !view_) return;
            fn(*this);
        });
        scheduler_.wake();
    }

    // The page fills the viewport; the bar lies over its top.
    void place() {
        const QRect r = stage_.viewTransform().mapRect(viewport_).toAlignedRect();
        if (view_) view_->setGeometry(r);
        if (bar_) {
            bar_->setGeometry(0, 0, r.width(), std::min(kBarHeight, r.height() / 2));
            bar_->raise();
        }
    }

    Scheduler& scheduler_;
    Stage& stage_;
    QRectF viewport_;
    QPointer<QWidget> bar_;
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
