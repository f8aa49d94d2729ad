// The in-app web view on Qt WebEngine: a child widget of the window that
// shows the stage, over a rectangle of the stage, so it never becomes a
// window of its own that takes the focus away.
//
// Chromium starts with the first view, not with the app: a run that never
// signs in pays nothing for it. For that to work the application must set
// Qt::AA_ShareOpenGLContexts before it is created (prepareWebEngine()).
#pragma once

#include "device/web_view.h"

#include <QPointer>

#include <functional>

class QWidget;
class QWebEngineView;

namespace plat {

class Stage;

// Call first thing in main(), before the application object exists.
void prepareWebEngine();

class WebEngineViews final : public WebViews {
public:
    // Views go into `parent` (the widget that shows the stage), placed by
    // the stage's view transform; notices reach the app through `scheduler`.
    WebEngineViews(Scheduler& scheduler, Stage& stage, QWidget* parent);
    std::shared_ptr<WebView> open(const QRectF& viewport) override;

private:
    Scheduler& scheduler_;
    Stage& stage_;
    QPointer<QWidget> parent_;
};

}  // namespace plat
