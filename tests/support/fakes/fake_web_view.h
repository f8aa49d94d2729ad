// Web views without a browser: the test moves a view to a new address, as a
// page or a redirect would, and reads what the app asked of it.
#pragma once

#include "core.h"
#include "device/web_view.h"

#include <vector>

namespace testing {

class FakeWebView : public plat::WebView {
public:
    explicit FakeWebView(plat::Scheduler& s, const QRectF& viewport) : sched_(s), viewport_(viewport) {}

    void setViewport(const QRectF& rect) override {
        if (open_) viewport_ = rect;
    }
    QRectF viewport() const override { return viewport_; }
    void load(const QUrl& address) override {
        if (!open_) return;
        loads.push_back(address);
        navigate(address);
    }
    QUrl address() const override { return address_; }
    void focus() override {
        if (open_) focused = true;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

    // The page moved to `address`: the view's address changes and the
    // notice comes through the scheduler.
    void navigate(const QUrl& address) {
        if (!open_) return;
        sched_.post(plat::Scope(), [this, alive = alive_, address] {
            if (!*alive || !open_) return;
            address_ = address;
            dispatch(plat::WebAddressChange(address));
        });
    }

    // The page at `address` did not load: the view is there (its address
    // too, as the engine shows its error page there) and says so.
    void failLoad(const QUrl& address, const QString& message = QStringLiteral("connection refused")) {
        if (!open_) return;
        sched_.post(plat::Scope(), [this, alive = alive_, address, message] {
            if (!*alive || !open_) return;
            address_ = address;
            dispatch(plat::WebAddressChange(address));
            dispatch(plat::WebLoadFailure(address, message));
        });
    }
    // The person pressed the close button on the view's frame.
    void pressClose() {
        if (!open_) return;
        sched_.post(plat::Scope(), [this, alive = alive_] {
            if (!*alive || !open_) return;
            dispatch(plat::Event(QString::fromLatin1(plat::WebView::CLOSE_REQUEST)));
        });
    }

    ~FakeWebView() override { *alive_ = false; }

    std::vector<QUrl> loads;  // what the app loaded, in order
    bool focused = false;

private:
    plat::Scheduler& sched_;
    QRectF viewport_;
    QUrl address_;
    bool open_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FakeWebViews : public plat::WebViews {
public:
    explicit FakeWebViews(plat::Scheduler& s) : sched_(s) {}
    std::shared_ptr<plat::WebView> open(const QRectF& viewport) override {
        auto v = std::make_shared<FakeWebView>(sched_, viewport);
        views.push_back(v);
        return v;
    }
    std::shared_ptr<FakeWebView> last() const { return views.empty() ? nullptr : views.back(); }
    int openCount() const {
        int n = 0;
        for (const auto& v : views) n += v->isOpen() ? 1 : 0;
        return n;
    }

    std::vector<std::shared_ptr<FakeWebView>> views;  // every view opened

private:
    plat::Scheduler& sched_;
};

}  // namespace testing
