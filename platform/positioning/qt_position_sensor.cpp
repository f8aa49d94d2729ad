/*
 * Passes position fixes from one Qt source to any number of watches. A valid fix arrives by
 * signal, is copied into a plain position and is posted to the scope of each watch, where the
 * listener is called. Adding or removing a watch also decides whether the source runs, so it is
 * stopped while nobody listens. Without a source the same calls work but deliver nothing.
 */
#include "qt_position_sensor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGeoPositionInfoSource>

#include <cmath>

namespace plat {

QtPositionSensor::QtPositionSensor(Scheduler& scheduler, const QStringList& plugins, const QVariantMap& parameters)
    : sched_(scheduler), context_(std::make_unique<QObject>()) {
    const QStringList installed = QGeoPositionInfoSource::availableSources();
    // geoclue hands positions only to a client that names its desktop id.
    QVariantMap params = parameters;
    // A desktop id given by the caller wins over the application name.
    if (!params.contains(QStringLiteral("desktopId"))) {
        const QString app = QCoreApplication::applicationName();
        params.insert(QStringLiteral("desktopId"), app.isEmpty() ? QStringLiteral("touchapps") : app);
    }
    for (const QString& name : plugins) {
        if (!installed.contains(name)) continue;
        source_.reset(QGeoPositionInfoSource::createSource(name, params, nullptr));
        // An installed plugin may still fail to make a source; the next name is then tried.
        if (source_) break;
    }
    attach();
}

QtPositionSensor::QtPositionSensor(Scheduler& scheduler, std::unique_ptr<QGeoPositionInfoSource> source)
    : sched_(scheduler), context_(std::make_unique<QObject>()), source_(std::move(source)) {
    attach();
}

QtPositionSensor::~QtPositionSensor() {
    *alive_ = false;
    if (source_ && running_) source_->stopUpdates();
    // The connection ends with its context object, so this goes before the source. Left to member
    // order, the source would be destroyed first, with the connection still in place.
    context_.reset();  // no more signals
    source_.reset();
}

QStringList QtPositionSensor::usablePlugins() {
    // geoclue is started by the system bus on demand: its service file and a
    // running system bus are what make it usable.
    const bool geoclue = QFileInfo::exists(QStringLiteral("/usr/share/dbus-1/system-services/org.freedesktop.GeoClue2.service")) &&
                         QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket"));
    return geoclue ? QStringList{QStringLiteral("geoclue2")} : QStringList{};
}

QString QtPositionSensor::sourceName() const { return source_ ? source_->sourceName() : QString(); }

void QtPositionSensor::attach() {
    if (!source_) return;
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, context_.get(),
                     [this, alive = std::weak_ptr<bool>(alive_)](const QGeoPositionInfo& info) {
                         if (alive.expired() || !info.isValid()) return;
                         const QGeoCoordinate c = info.coordinate();
                         if (!c.isValid()) return;
                         Position p;
                         p.latitude = c.latitude();
                         p.longitude = c.longitude();
                         // Without this attribute the accuracy keeps the default of a new
                         // position.
                         if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
                             p.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
                         deliver(p);
                     });
    // A refused or failing source just sends nothing; the request's time-out
    // takes it from there.
}

void QtPositionSensor::deliver(const Position& p) {
    for (const auto& [id, w] : watches_) {
        // The task carries the id, not the watch, and looks it up when it runs: a watch removed in
        // between hears nothing. The weak pointer does the same for the sensor itself.
        sched_.post(w.scope, [this, alive = std::weak_ptr<bool>(alive_), id = id, p] {
            if (alive.expired()) return;
            auto it = watches_.find(id);
            if (it != watches_.end()) it->second.listener(p);
        });
    }
    sched_.wake();
}

PositionWatchId QtPositionSensor::watch(const Scope& scope, Listener listener, Ms interval) {
    const PositionWatchId id = next_++;
    // The caller still gets a fresh id, and unwatching it later is harmless as no entry has it.
    if (!source_) return id;
    watches_[id] = {scope, std::move(listener)};
    // The source has a single interval, so the latest positive one applies to all watches. The cap
    // of one day, 86,400,000 ms, keeps the value within an int.
    if (interval > 0) source_->setUpdateInterval(int(std::min<Ms>(interval, 24 * 3600 * 1000)));
    updateRunning();
    return id;
}

void QtPositionSensor::unwatch(PositionWatchId id) {
    watches_.erase(id);
    updateRunning();
}

void QtPositionSensor::updateRunning() {
    if (!source_) return;
    // Watches whose scope has closed are dropped here, on the next watch or unwatch, so that they
    // don't keep the source running.
    std::erase_if(watches_, [](const auto& kv) { return !kv.second.scope.isOpen(); });
    const bool want = !watches_.empty();
    // Only a change starts or stops the source: a second watch finds it running and leaves it
    // alone.
    if (want && !running_) source_->startUpdates();
    if (!want && running_) source_->stopUpdates();
    running_ = want;
}

}  // namespace plat
