// The position sensor on Qt Positioning.
//
// The source is chosen by plugin name: Qt's default source may be one that
// never reports (costing the 5 s time-out at every start), so only plugins
// known to give fixes on this machine are tried: geoclue2, where the machine
// runs geoclue. No usable source means no sensor (available() is false), and
// the app locates itself by its network address instead.
#pragma once

#include "core.h"
#include "device/position_sensor.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <map>
#include <memory>

class QGeoPositionInfoSource;

namespace plat {

class QtPositionSensor final : public PositionSensor {
public:
    // Tries `plugins` in order and keeps the first that makes a source.
    explicit QtPositionSensor(Scheduler& scheduler, const QStringList& plugins = usablePlugins(),
                              const QVariantMap& parameters = {});
    // Around a source made elsewhere (an NMEA log, in tests).
    QtPositionSensor(Scheduler& scheduler, std::unique_ptr<QGeoPositionInfoSource> source);
    ~QtPositionSensor() override;

    // The plugins worth trying here: "geoclue2" when geoclue's service is on
    // the system bus, otherwise none.
    static QStringList usablePlugins();
    QString sourceName() const;

    bool available() const override { return source_ != nullptr; }
    PositionWatchId watch(const Scope& scope, Listener listener, Ms interval = kDefaultInterval) override;
    void unwatch(PositionWatchId id) override;

private:
    void attach();
    void deliver(const Position& p);
    void updateRunning();

    Scheduler& sched_;
    std::unique_ptr<QObject> context_;  // receives the source's signals
    std::unique_ptr<QGeoPositionInfoSource> source_;
    struct Watch {
        Scope scope;
        Listener listener;
    };
    std::map<PositionWatchId, Watch> watches_;
    PositionWatchId next_ = 1;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace plat
