// The app's lifecycle played by the test: it activates, deactivates and
// presses the back key; the fake records keep-awake and the exit.
#pragma once

#include "device/lifecycle.h"

#include <optional>

namespace testing {

class FakeLifecycle : public plat::Lifecycle {
public:
    void setKeepAwake(bool on) override { awake_ = on; }
    bool keepAwake() const override { return awake_; }
    void exit(int code = 0) override {
        if (!exitCode) exitCode = code;
    }

    void activate() { dispatch(plat::Event(QString::fromLatin1(ACTIVATE))); }
    void deactivate() { dispatch(plat::Event(QString::fromLatin1(DEACTIVATE))); }
    void pressBack() { dispatch(plat::Event(QString::fromLatin1(BACK_KEY))); }

    std::optional<int> exitCode;  // set by the first exit

private:
    bool awake_ = false;
};

}  // namespace testing
