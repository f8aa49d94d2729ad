// A seeded monkey: random presses, moves, releases, taps, drags and key
// releases at design coordinates, with the manual clock moved on by random
// steps, checking the app's invariants after every step.
#pragma once

#include "harness.h"

#include <random>

namespace testing {

struct MonkeyReport {
    bool ok = true;
    quint64 seed = 0;
    int events = 0;     // events run
    int failedAt = -1;  // the event after which a check failed
    QString failure;
    QMap<QString, int> scenesSeen;
};

class Monkey {
public:
    Monkey(Harness& h, plat::Timeline& root, quint64 seed);
    // Runs up to `events` events; stops at the first failed check.
    MonkeyReport run(int events);
    // Trace lines that mark a fault (checked after every step).
    void setFaultMarkers(QStringList m) { markers_ = std::move(m); }

    static int eventsFromEnv(int fallback);
    static quint64 seedFromEnv(quint64 fallback);

private:
    QString check(const std::vector<plat::ObjectPtr>& before, const QString& sceneBefore);
    QPointF randomPoint();
    QPointF pointOnSomethingTappable();
    QPointF pointOnAnExit();
    void step(int i);

    Harness& h_;
    plat::Timeline& root_;
    std::mt19937_64 rng_;
    QStringList markers_{QStringLiteral("Error")};
    int traceSeen_ = 0;
    bool down_ = false;
};

}  // namespace testing
