// The in-app web view: a browser over a rectangle of the stage, for sign-in
// pages. It reports each change of its address as an ADDRESS_CHANGE event
// on its own event source.
#pragma once

#include "events.h"

#include <QRectF>
#include <QUrl>

#include <memory>

namespace plat {

class WebAddressChange : public Event {
public:
    static constexpr const char ADDRESS_CHANGE[] = "addressChange";

    explicit WebAddressChange(QUrl address) : Event(QString::fromLatin1(ADDRESS_CHANGE)), address_(std::move(address)) {}
    const QUrl& address() const { return address_; }

private:
    QUrl address_;
};

class WebView : public EventSource {
public:
    static constexpr const char* ADDRESS_CHANGE = WebAddressChange::ADDRESS_CHANGE;

    // In stage coordinates.
    virtual void setViewport(const QRectF& rect) = 0;
    virtual QRectF viewport() const = 0;

    virtual void load(const QUrl& address) = 0;
    virtual QUrl address() const = 0;

    // Gives the view the keyboard focus.
    virtual void focus() = 0;
    // Takes the view off the stage and frees it; it reports nothing more and
    // ignores further calls.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

class WebViews {
public:
    virtual ~WebViews() = default;
    // A new view on the stage, over `viewport`, showing nothing yet.
    virtual std::shared_ptr<WebView> open(const QRectF& viewport) = 0;
};

}  // namespace plat
