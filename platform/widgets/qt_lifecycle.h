// The app's lifecycle on a Qt desktop or device.
//
// Going to the background is the application being hidden or suspended, as
// a phone's system does it. On a desktop, the focus moving to another window
// (Qt's "inactive") is not that: the app keeps running. The device's back
// key is Qt::Key_Back; Escape is not a back key.
#pragma once

#include "device/lifecycle.h"

#include <QObject>

namespace plat {

class QtLifecycle final : public QObject, public Lifecycle {
public:
    explicit QtLifecycle(Scheduler& scheduler);
    ~QtLifecycle() override;

    void setKeepAwake(bool on) override;
    bool keepAwake() const override { return awake_; }
    void exit(int code = 0) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(const char* type);
    Scheduler& scheduler_;
    bool awake_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace plat
