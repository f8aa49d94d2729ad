// A child let loose on the whole app: random taps, drags, holds and keys with
// time passing at random, across every screen.
//
// MONKEY_EVENTS sets the number of events (20 000 by default), MONKEY_SEED the
// seed; a failure prints both, with the event number, for a replay:
//   QTEST_FUNCTION_TIMEOUT=20000000 MONKEY_SEED=42 MONKEY_EVENTS=1000000 build/tests/learning_test_monkey
#include "app.h"
#include "monkey.h"

class MonkeyTest : public QObject {
    Q_OBJECT
private slots:
    void noSequenceOfEventsBreaksTheApp() {
        const quint64 seed = testing::Monkey::seedFromEnv(20261226);
        const int events = testing::Monkey::eventsFromEnv(20000);
        testing::Harness h;
        auto app = learning::startApp(h.host());
        testing::Monkey monkey(h, *app, seed);
        const auto r = monkey.run(events);
        QStringList seen;
        for (auto it = r.scenesSeen.begin(); it != r.scenesSeen.end(); ++it) seen << QString("%1 %2").arg(it.key()).arg(it.value());
        qInfo("seed %llu: %d events; events per scene: %s", seed, r.events, qPrintable(seen.join(", ")));
        QVERIFY2(r.ok, qPrintable(QString("seed %1, event %2: %3").arg(seed).arg(r.failedAt).arg(r.failure)));
        QVERIFY2(r.scenesSeen.size() >= 2, "the monkey never left the main menu");
    }
};

QTEST_MAIN(MonkeyTest)
#include "test_monkey.moc"
