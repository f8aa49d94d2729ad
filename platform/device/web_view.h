// The in-app web view: a browser over a rectangle of the stage, for sign-in
// pages. It reports each change of its address as an ADDRESS_CHANGE event
// on its own event source, a page that could not be loaded as LOAD_FAILURE,
// and the person asking to leave the page (the close button on the view's
// frame) as CLOSE_REQUEST. The view stays open after both: whoever opened
// it ends what it was for and closes it.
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

// The page at `address` could not be loaded (no network, the server down or
// refusing): the view shows the engine's error page in its place.
class WebLoadFailure : public Event {
public:
    static constexpr const char LOAD_FAILURE[] = "loadFailure";

    WebLoadFailure(QUrl address, QString message)
        : Event(QString::fromLatin1(LOAD_FAILURE)), address_(std::move(address)), message_(std::move(message)) {}
    const QUrl& address() const { return address_; }
    const QString& message() const { return message_; }

private:
    QUrl address_;
    QString message_;
};

class WebView : public EventSource {
public:
    static constexpr const char* ADDRESS_CHANGE = WebAddressChange::ADDRESS_CHANGE;
    static constexpr const char* LOAD_FAILURE = WebLoadFailure::LOAD_FAILURE;
    static constexpr const char CLOSE_REQUEST[] = "closeRequest";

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
