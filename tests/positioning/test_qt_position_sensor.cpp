// The Qt Positioning sensor: fixes from a real Qt source (an NMEA log played
// in simulation mode, about one fix a second) reach watchers through the
// scheduler; unwatched or closed watchers hear nothing. Bounded real waits.
#include "qt_position_sensor.h"

#include <QBuffer>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTest>

namespace {
const QByteArray kLog = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                        "$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*60\r\n"
                        "$GPRMC,123521,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*61\r\n";

std::unique_ptr<QGeoPositionInfoSource> nmeaSource(QBuffer& log) {
    auto src = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    log.setData(kLog);
    log.open(QIODevice::ReadOnly);
    src->setDevice(&log);
    return src;
}
}  // namespace

class TestQtPositionSensor : public QObject {
    Q_OBJECT

private slots:
    void noUsableSourceIsNoSensor() {
        plat::Scheduler sched;
        plat::QtPositionSensor none(sched, QStringList{"no-such-plugin"});
        QVERIFY(!none.available());
        bool heard = false;
        none.watch(plat::Scope::open(), [&](const plat::Position&) { heard = true; });
        sched.deliverPosted();
        QVERIFY(!heard);
        // Qt's default-source fallback is never taken: an empty list is no sensor.
        plat::QtPositionSensor empty(sched, QStringList{});
        QVERIFY(!empty.available());
        if (!QFile::exists("/usr/share/dbus-1/system-services/org.freedesktop.GeoClue2.service"))
            QCOMPARE(plat::QtPositionSensor::usablePlugins(), QStringList{});
    }

    void fixesReachWatchersThroughTheScheduler() {
        plat::Scheduler sched;
        QBuffer log;
        plat::QtPositionSensor sensor(sched, nmeaSource(log));
        QVERIFY(sensor.available());
        std::vector<plat::Position> got;
        int closedHeard = 0, unwatchedHeard = 0;
        plat::Scope closed = plat::Scope::open();
        sensor.watch(plat::Scope::open(), [&](const plat::Position& p) { got.push_back(p); });
        sensor.watch(closed, [&](const plat::Position&) { ++closedHeard; });
        auto gone = sensor.watch(plat::Scope::open(), [&](const plat::Position&) { ++unwatchedHeard; });
        closed.close();
        sensor.unwatch(gone);
        // Nothing is delivered outside the scheduler.
        QTest::qWait(50);
        QVERIFY(got.empty());
        for (int i = 0; i < 100 && got.empty(); ++i) {
            QTest::qWait(50);
            sched.deliverPosted();
        }
        QVERIFY(!got.empty());
        QVERIFY(std::abs(got[0].latitude - 48.1173) < 1e-4);
        QVERIFY(std::abs(got[0].longitude - 11.516667) < 1e-4);
        QCOMPARE(closedHeard, 0);
        QCOMPARE(unwatchedHeard, 0);
    }
};

QTEST_GUILESS_MAIN(TestQtPositionSensor)
#include "test_qt_position_sensor.moc"
