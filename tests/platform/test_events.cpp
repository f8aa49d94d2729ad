// The event source: dispatch by type text, scopes, and changes to the
// listener list while a dispatch runs.
#include "events.h"

#include <QTest>

using namespace plat;

namespace {
// A class of its own beside plain Event, so a test can send the same type text with a different
// C++ class and see which of the two listenFor goes by.
class Tagged : public Event {
public:
    // The parameter hides the member here: the inner tag is the argument being moved from, the
    // outer one the member it fills.
    Tagged(const QString& type, QString tag, bool bubbles = false) : Event(type, bubbles), tag(std::move(tag)) {}
    QString tag;
};
}  // namespace

class EventsTest : public QObject {
    Q_OBJECT

private slots:
    void flagsAreFalseUnlessGiven() {
        const Event plain(QStringLiteral("userAdded"));
        QCOMPARE(plain.type(), QStringLiteral("userAdded"));
        QVERIFY(!plain.bubbles());
        QVERIFY(!plain.cancelable());
        const Event both(QStringLiteral("x"), true, true);
        QVERIFY(both.bubbles() && both.cancelable());
    }

    void dispatchReachesListenersOfThatTypeInOrder() {
        EventSource src;
        QStringList seen;
        src.listen("userAdded", Scope(), [&](const Event&) { seen << "a"; });
        src.listen("userRemoved", Scope(), [&](const Event&) { seen << "other type"; });
        // Registered between two plain listeners, so the expected order shows that typed and plain
        // listeners take their turns from one list.
        src.listenFor<Tagged>("userAdded", Scope(), [&](const Tagged& t) { seen << "typed " + t.tag; });
        src.listen("userAdded", Scope(), [&](const Event& e) { seen << e.type(); });

        src.dispatch(Tagged("userAdded", "t1"));
        QCOMPARE(seen, (QStringList{"a", "typed t1", "userAdded"}));

        // An event of the same type text but another class passes the typed listener by.
        seen.clear();
        src.dispatch(Event("userAdded"));
        QCOMPARE(seen, (QStringList{"a", "userAdded"}));

        seen.clear();
        src.dispatch(Event("call_status"));
        QVERIFY(seen.isEmpty());
    }

    void closedScopeSilencesItsListeners() {
        EventSource src;
        Scope visit = Scope::open();
        // The child scope is not closed by hand below; closing visit has to silence its listener
        // too.
        Scope inner = visit.child();
        int outer = 0, fromVisit = 0;
        src.listen("call_status", Scope(), [&](const Event&) { ++outer; });
        src.listen("call_status", visit, [&](const Event&) { ++fromVisit; });
        src.listen("call_status", inner, [&](const Event&) { ++fromVisit; });
        QCOMPARE(src.listenerCount("call_status"), 3);

        visit.close();
        src.dispatch(Event("call_status"));
        QCOMPARE(outer, 1);
        QCOMPARE(fromVisit, 0);
        // Three listeners drop to one. The count is read after the dispatch, so this does not say
        // whether close() or the dispatch took the two out.
        QCOMPARE(src.listenerCount("call_status"), 1);
    }

    void removalDuringDispatchIsSafe() {
        EventSource src;
        QStringList seen;
        // Declared before the listeners that capture them by reference: the ids are read when a
        // listener runs, by which time both have been assigned.
        ListenerId self = 0, later = 0;
        src.listen("e", Scope(), [&](const Event&) {
            seen << "first";
            src.unlisten(later);
        });
        self = src.listen("e", Scope(), [&](const Event&) {
            seen << "self";
            src.unlisten(self);
        });
        later = src.listen("e", Scope(), [&](const Event&) { seen << "later"; });

        // The first listener removes "later" before its turn, and "self" removes itself while
        // running. In the second round the first listener unlistens an id already gone, which must
        // do nothing.
        src.dispatch(Event("e"));
        QCOMPARE(seen, (QStringList{"first", "self"}));
        seen.clear();
        src.dispatch(Event("e"));
        QCOMPARE(seen, (QStringList{"first"}));
        QCOMPARE(src.listenerCount("e"), 1);
        src.unlisten(12345);  // unknown: ignored
    }

    void listenerAddedDuringDispatchWaitsForTheNext() {
        EventSource src;
        int added = 0, rounds = 0;
        src.listen("e", Scope(), [&](const Event&) {
            ++rounds;
            // Each round adds one more listener. Round one adds the first, which waits; round two
            // runs it and adds another that waits in turn, hence two rounds but one call.
            src.listen("e", Scope(), [&](const Event&) { ++added; });
        });
        src.dispatch(Event("e"));
        QCOMPARE(added, 0);
        src.dispatch(Event("e"));
        QCOMPARE(rounds, 2);
        QCOMPARE(added, 1);
    }

    void nestedDispatchAndScopeClosedByAListener() {
        EventSource src;
        Scope visit = Scope::open();
        QStringList seen;
        src.listen("outer", Scope(), [&](const Event&) {
            seen << "outer";
            // The nested dispatch runs to its end before the outer one goes on, so "inner" is
            // noted before visit closes. The last "outer" listener was registered in time but must
            // be skipped, its scope being closed when its turn comes.
            src.dispatch(Event("inner"));
            visit.close();  // the screen is left inside the dispatch
        });
        src.listen("inner", Scope(), [&](const Event&) { seen << "inner"; });
        src.listen("outer", visit, [&](const Event&) { seen << "left screen"; });
        src.dispatch(Event("outer"));
        QCOMPARE(seen, (QStringList{"outer", "inner"}));
    }

    void listenerMayDestroyTheSource() {
        auto src = std::make_unique<EventSource>();
        int after = 0;
        // The source goes away while its own dispatch is still on the stack, so dispatch must not
        // touch its members after this listener returns, nor call the second one.
        src->listen("e", Scope(), [&](const Event&) { src.reset(); });
        src->listen("e", Scope(), [&](const Event&) { ++after; });
        src->dispatch(Event("e"));
        QVERIFY(!src);
        QCOMPARE(after, 0);
    }
};

QTEST_GUILESS_MAIN(EventsTest)
#include "test_events.moc"
