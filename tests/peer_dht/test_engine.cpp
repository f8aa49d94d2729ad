// Nodes of the real peer network on loopback: two nodes find each other
// through a rendezvous node, and a signed value reaches the other with its
// sender's key.
#include "engine.h"
#include "wire.h"

#include <opendht/value.h>
#include <opendht/crypto.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace plat::peer::dhtnet;

namespace {

// Wraps each function in a queued call on the application object, so it runs in that object's
// thread and only while the event loop turns, as it does inside QTest::qWaitFor.
Engine::Poster qtPoster() {
    return [](std::function<void()> fn) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection); };
}

}  // namespace

class EngineTest : public QObject {
    Q_OBJECT
private slots:
    void twoNodesThroughRendezvous() {
        QProcess rv;
        // Port 0 leaves the choice of a free port to the system, so the real one has to be read
        // from the line the node prints.
        rv.start(QCoreApplication::applicationDirPath() + "/../bin/rendezvous", {"--port", "0"});
        QVERIFY(rv.waitForStarted(5000));
        QVERIFY(rv.waitForReadyRead(5000));
        const QString line = QString::fromUtf8(rv.readLine()).trimmed();
        QVERIFY2(line.startsWith("rendezvous listening on 127.0.0.1:"), qPrintable(line));
        const QString addr = line.section(' ', -1);

        Engine a(qtPoster()), b(qtPoster());
        bool aUp = false, bUp = false;
        // Both handlers are set before start(), so that no early status change is missed.
        a.onStatus = [&](bool c) { aUp = c; };
        b.onStatus = [&](bool c) { bUp = c; };
        Engine::Options o;
        o.bootstrap = {addr};
        o.bindAddress = "127.0.0.1";
        o.network = networkIdOf("");
        a.start(o);
        b.start(o);
        QVERIFY(QTest::qWaitFor([&] { return a.ready() && b.ready(); }, 15000));
        QCOMPARE(a.peerId().size(), 64);
        QVERIFY(a.peerId() != b.peerId());
        QVERIFY(QTest::qWaitFor([&] { return aUp && bUp; }, 30000));

        QString seenOwner;
        QByteArray seenData;
        b.listen("k", kPostType, [&](const std::vector<std::shared_ptr<dht::Value>>& vs, bool expired) {
            // Expiry notices and values without an owner key are passed over, so seenOwner is
            // filled only from a live value that names its signer.
            for (const auto& v : vs)
                if (!expired && v->owner) {
                    seenOwner = QString::fromStdString(v->owner->getLongId().toString());
                    seenData = QByteArray(reinterpret_cast<const char*>(v->data.data()), int(v->data.size()));
                }
        });
        auto v = std::make_shared<dht::Value>(kPostType, dht::Blob{'h', 'i'}, Engine::randomId());
        a.putSigned("k", v);
        QVERIFY(QTest::qWaitFor([&] { return !seenOwner.isEmpty(); }, 30000));
        // Both sides are the 64-digit hex form of a public key's long id.
        QCOMPARE(seenOwner, a.peerId());
        QCOMPARE(seenData, QByteArray("hi"));

        a.stop();
        b.stop();
        rv.terminate();
        // Checks that the process ends in time, not its exit code.
        QVERIFY(rv.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(EngineTest)
#include "test_engine.moc"
