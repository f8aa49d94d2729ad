// Posting from other threads: the queue is locked, the main thread is woken
// through a queued call, and nothing of a scope closed on the main thread
// runs once it is closed. Run under ThreadSanitizer by tools/test-tsan.
#include "host.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace plat;

class PostTest : public QObject {
    Q_OBJECT
private slots:
    void postsFromManyThreadsWhileScopesClose() {
        HostSettings settings;
        settings.manualClock = true;
        Host host(settings);
        Scheduler& s = host.scheduler();

        constexpr int kThreads = 4, kPosts = 3000, kScopes = 8;
        std::vector<Scope> scopes;
        for (int k = 0; k < kScopes; ++k) scopes.push_back(host.scope().child());
        // Touched on the main thread only.
        std::vector<bool> closed(kScopes, false);
        std::vector<int> delivered(kScopes, 0);
        int lateRuns = 0;

        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t, mine = scopes] {
                for (int i = 0; i < kPosts; ++i) {
                    const int k = (i + t) % kScopes;
                    s.post(mine[k], [&, k] {
                        if (closed[k]) ++lateRuns;
                        ++delivered[k];
                    });
                }
                --running;
            });

        // The main thread delivers and, now and then, closes a scope (the
        // even ones), as leaving a page does.
        int closedSoFar = 0;
        for (int round = 0; running > 0 || s.hasPosted(); ++round) {
            s.deliverPosted();
            if (round % 50 == 49 && closedSoFar < kScopes / 2) {
                const int k = 2 * closedSoFar++;
                scopes[k].close();
                closed[k] = true;
            }
        }
        for (auto& th : threads) th.join();
        s.deliverPosted();

        QCOMPARE(lateRuns, 0);
        // Scopes left open got every post made to them, exactly once.
        const int perScope = kThreads * kPosts / kScopes;
        for (int k = 0; k < kScopes; ++k)
            if (!closed[k]) QCOMPARE(delivered[k], perScope);
            else QVERIFY(delivered[k] <= perScope);
    }

    void aPostFromAWorkerWakesTheMainThread() {
        HostSettings settings;
        settings.manualClock = true;
        Host host(settings);
        QThread* mainThread = QThread::currentThread();
        std::atomic<int> wakes{0};
        bool wokenOnMain = true;
        host.scheduler().setWakeUp([&] {
            wokenOnMain = wokenOnMain && QThread::currentThread() == mainThread;
            ++wakes;
        });
        int ran = 0;
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i) host.scheduler().post(host.scope(), [&] { ++ran; });
        });
        worker.join();
        QCOMPARE(ran, 0);  // nothing runs on the worker
        QTRY_VERIFY_WITH_TIMEOUT(wakes > 0, 5000);
        QVERIFY(wokenOnMain);
        QVERIFY(wakes <= 100);  // one queued wake covers the posts before it
        host.scheduler().deliverPosted();
        QCOMPARE(ran, 100);
        host.scheduler().setWakeUp(nullptr);
    }
};

QTEST_GUILESS_MAIN(PostTest)
#include "test_post.moc"
