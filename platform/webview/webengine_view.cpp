#include "webengine_view.h"

#include "stage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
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

// The frame around the page: a bar with the page's host and a close button
// above it. A sign-in page that never loads, or that the person wants to
// leave, can always be left this way.
QWidget* makeFrame(QWidget* parent, QWebEngineView** view, QLabel** host, QPushButton** close) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("webViewFrame"));
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QColor(0x33, 0x33, 0x38));
    pal.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    frame->setPalette(pal);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 4, 4, 4);
    *host = new QLabel(frame);
    (*host)->setTextFormat(Qt::PlainText);
    *close = new QPushButton(QStringLiteral("Close"), frame);
    (*close)->setObjectName(QStringLiteral("webViewClose"));
    // Big enough for a finger.
    (*close)->setMinimumSize(96, 40);
    (*close)->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(*host, 1);
    bar->addWidget(*close);
    column->addLayout(bar);
    *view = new QWebEngineView(frame);
    column->addWidget(*view, 1);
    return frame;
}

class EngineView final : public WebView {
public:
    EngineView(Scheduler& scheduler, Stage& stage, QWidget* parent, const QRectF& viewport)
        : scheduler_(scheduler), stage_(stage), viewport_(viewport) {
        QLabel* host = nullptr;
        QPushButton* closeButton = nullptr;
        QWebEngineView* view = nullptr;
        frame_ = makeFrame(parent, &view, &host, &closeButton);
        view_ = view;
        // A native child stays above the stage's own native window.
        view_->setAttribute(Qt::WA_NativeWindow);
        place();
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
        frame_->show();
        frame_->raise();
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
        if (frame_) {
            frame_->hide();
            frame_->deleteLater();
        }
        view_ = nullptr;
        frame_ = nullptr;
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

    void place() {
        if (frame_) frame_->setGeometry(stage_.viewTransform().mapRect(viewport_).toAlignedRect());
    }

    Scheduler& scheduler_;
    Stage& stage_;
    QRectF viewport_;
    QPointer<QWidget> frame_;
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
