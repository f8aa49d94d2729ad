// The app's life on the device: being brought to the front (ACTIVATE) and
// sent to the back (DEACTIVATE), the device's back key (BACK_KEY), keeping
// the screen awake, and leaving. The notices are plain events on the
// lifecycle's own event source, sent on the app's thread.
#pragma once

#include "events.h"

namespace plat {

class Lifecycle : public EventSource {
public:
    static constexpr const char ACTIVATE[] = "activate";
    static constexpr const char DEACTIVATE[] = "deactivate";
    static constexpr const char BACK_KEY[] = "backKey";

    // On: no dimming or locking of the screen while the app runs. Where the
    // system offers no way to ask for that, nothing happens.
    virtual void setKeepAwake(bool on) = 0;
    virtual bool keepAwake() const = 0;

    // Ends the app (the event loop returns `code`).
    virtual void exit(int code = 0) = 0;
};

}  // namespace plat
