// Files that are not what their names promise: FIFOs and links where lists
// and fonts should be, names swapped after they were resolved, and file text
// that would break trace lines.
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace plat;

// Puts FIFOs, links and control characters where the asset code expects plain files and plain
// text, and checks that each is turned down with a trace line or a reason. The tests work at two
// levels: some go through a testing::Harness and let it settle, others build Scheduler, Trace and
// Assets by hand to get between resolving a path and reading it. Each test has its own temporary
// tree, so the planted files never meet.
class HostileFilesTest : public QObject {
    Q_OBJECT

    static void write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static void fifo(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        // The system call wants bytes in the file system's encoding, hence encodeName; it returns
        // 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    }

private slots:
    // Every one of these would block an open or a read for ever if followed.
    void aFifoInPlaceOfAListFailsAtOnce() {
        QTemporaryDir tree;
        fifo(tree.path() + "/Quiz_Game/quiz.xml");
        testing::Harness h(tree.path());
        // The outer optional tells whether the callback ran, the inner one whether it brought
        // bytes. The test wants the first without the second: an answer that says there is no
        // data.
        std::optional<std::optional<QByteArray>> got;
        h.host().assets().requestBytes("Quiz_Game/quiz.xml", Scope(), [&](const std::optional<QByteArray>& b) { got = b; });
        h.settle();
        QVERIFY(got && !*got);
        QVERIFY(h.traced("cannot load file Quiz_Game/quiz.xml"));
    }

    void aListSwappedAfterItWasResolvedIsRefused_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("a FIFO") << false;
        QTest::newRow("a link to a FIFO") << true;
    }
    void aListSwappedAfterItWasResolvedIsRefused() {
        QFETCH(bool, throughLink);
        QTemporaryDir tree;
        const QString list = tree.path() + "/FillWord_Game/fillword.xml";
        write(list, "<GALLERY/>");
        Scheduler sched;
        Trace trace;
        Assets assets(sched, trace);
        assets.setRoot(tree.path());
        const QString resolved = assets.resolve("FillWord_Game/fillword.xml");
        QVERIFY(!resolved.isEmpty());
        // Reading once before the swap shows that the resolved path is good, so the later refusal
        // can only come from what was put in its place.
        QVERIFY(readAssetFile(resolved, kMaxListFileBytes).has_value());
        QVERIFY(QFile::remove(list));
        if (throughLink) {
            fifo(tree.path() + "/pipe");
            QVERIFY(QFile::link(tree.path() + "/pipe", list));
        } else {
            fifo(list);
        }
        QString why;
        QVERIFY(!readAssetFile(resolved, kMaxListFileBytes, &why));
        // The two rows fail at different points. A link in the last place gives the system's "too
        // many levels of symbolic links", which an open that refuses to follow links reports; a
        // bare FIFO is found not to be a regular file.
        QVERIFY2(why.contains(throughLink ? "many levels" : "not a regular file"), qPrintable(why));
    }

    void aFontLinkToAFifoIsLeftOut() {
        QTemporaryDir tree, outside;
        fifo(tree.path() + "/pipe");
        QDir().mkpath(tree.path() + "/Library/fonts");
        // The three fonts fail in different ways: a.ttf links to a FIFO inside the tree, b.ttf
        // links to a regular file outside it, and c.otf is itself a FIFO.
        QVERIFY(QFile::link(tree.path() + "/pipe", tree.path() + "/Library/fonts/a.ttf"));
        write(outside.path() + "/font.ttf", "not ours");
        QVERIFY(QFile::link(outside.path() + "/font.ttf", tree.path() + "/Library/fonts/b.ttf"));
        fifo(tree.path() + "/Library/fonts/c.otf");
        Scheduler sched;
        Trace trace;
        trace.setEcho(false);
        Assets assets(sched, trace);
        assets.setRoot(tree.path());
        QVERIFY(fonts::loadBundled(assets, trace).isEmpty());
        QVERIFY(trace.contains("cannot load font a.ttf: no such file"));
        QVERIFY(trace.contains("cannot load font b.ttf: path outside the asset tree"));
        QVERIFY(trace.contains("cannot load font c.otf"));
    }

    void aTraceLineFromFileTextStaysOneLine() {
        Trace trace;
        trace.setEcho(false);
        trace.write(QStringLiteral("cannot load picture a\nforged line\r\u2028x\x1b[2J"));
        QCOMPARE(trace.lines().size(), 1);
        QCOMPARE(trace.lines().front(), QStringLiteral("cannot load picture a\\nforged line\\r\\u2028x\\u001b[2J"));

        // The same through the app's parser and loader: an encoded line break in a path.
        QTemporaryDir tree;
        testing::Harness h(tree.path());
        // A character reference keeps the line break in the attribute, where a literal one would
        // be turned into a space by XML's attribute rules. The path therefore reaches the loader
        // with a real newline in it.
        const auto doc = parseXml("<L P=\"a&#10;cannot load file evil\"/>");
        QVERIFY(doc);
        h.host().assets().requestImage(doc->attribute("P"), Scope(), {});
        h.settle();
        QVERIFY(h.traced("cannot load picture a\\ncannot load file evil"));
        for (const QString& l : h.trace()) QVERIFY(!l.contains(u'\n'));
    }
};

QTEST_MAIN(HostileFilesTest)
#include "test_hostile_files.moc"
