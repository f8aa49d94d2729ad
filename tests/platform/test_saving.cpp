// Saving into the photo library when the folder is not what it should be:
// names taken or dangling, a full disk, other copies of the app saving too.
#include "harness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;
using testing::Harness;

namespace {
// A picture that does not compress: some hundred KB as a PNG.
QImage noise(int side) {
    QImage img(side, side, QImage::Format_ARGB32);
    // The fixed seed gives the same picture on each run. Three random bytes a pixel hardly shrink,
    // so at side 200 some 120,000 bytes remain; the OR keeps each pixel opaque.
    QRandomGenerator rng(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) img.setPixel(x, y, rng.generate() | 0xFF000000u);
    return img;
}

// If neither handler runs, complete stays false and error stays empty, so a save that never
// reports cannot pass for a success or for a failure with a reason.
struct Outcome {
    bool complete = false;
    QString error;
};

// One save through the library, its outcome delivered.
Outcome save(Harness& h, const QImage& img) {
    // Shared with both handlers, so one that runs after this function has returned still writes to
    // a live object.
    auto out = std::make_shared<Outcome>();
    auto handle = std::make_shared<PhotoLibrary::Handle>();
    handle->onComplete([out](PhotoLibrary::Handle&) { out->complete = true; });
    handle->onError([out](PhotoLibrary::Handle&, const QString& e) { out->error = e; });
    h.host().services().photos->add(handle, img);
    h.advance(20);
    return *out;
}

// The names a save could pick in the next few seconds.
QStringList stemsAround() {
    // Covers the current second and the two after it, because the library reads the clock later
    // than this does. Started at 12:00:00, the stems end in 120000, 120001 and 120002. The pattern
    // has to match the library's own names, or nothing would clash.
    QStringList stems;
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 3; ++s)
        stems << QStringLiteral("colouring-%1").arg(now.addSecs(s).toString(QStringLiteral("yyyyMMdd-hhmmss")));
    return stems;
}
}  // namespace

class SavingTest : public QObject {
    Q_OBJECT

private slots:
    void namesAlreadyThereAreNeverReplaced_data() {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("a picture under the name") << false;
        QTest::newRow("a dangling link under the next name") << true;
    }
    void namesAlreadyThereAreNeverReplaced() {
        QFETCH(bool, dangling);
        Harness h;
        QTemporaryDir folder, outside;
        h.host().services().photos->setFolder(folder.path());
        const QStringList stems = stemsAround();
        for (const QString& stem : stems) {
            QFile f(folder.path() + "/" + stem + ".png");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier");
            f.close();
            // The link's target does not exist, so a check that follows links would take the name
            // for free, and a plain write would create the file in the outside folder.
            if (dangling) QVERIFY(QFile::link(outside.path() + "/" + stem + ".png", folder.path() + "/" + stem + "-1.png"));
        }
        // QDir lists links whose target is missing only when System is given; without it they
        // would drop out of both listings.
        const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        const Outcome o = save(h, QImage(40, 30, QImage::Format_ARGB32));
        QVERIFY(o.complete);
        for (const QString& stem : stems) {
            QFile f(folder.path() + "/" + stem + ".png");
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier"));
        }
        QVERIFY(QDir(outside.path()).isEmpty());  // nothing written where the link points
        const QStringList after = QDir(folder.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(after.size(), before.size() + 1);  // no temporary file left either
        const QString added = [&] {
            for (const QString& n : after)
                if (!before.contains(n)) return n;
            return QString();
        }();
        QCOMPARE(QImage(folder.path() + "/" + added).size(), QSize(40, 30));
    }

    void aFullDiskIsAFailureAndLeavesNothing() {
        if (::geteuid() != 0) QSKIP("a small disk needs a tmpfs mount, which needs root");
        QTemporaryDir mountPoint;
        if (::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("cannot mount a small tmpfs here (no mount rights in this container)");
        // Unmounts on each way out, including a failed check, which returns early. Locals are
        // destroyed in reverse order, so the harness goes first, then the mount, and only then
        // does QTemporaryDir remove the folder, which it could not do while something is mounted
        // there.
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount(at.constData()); }
        } unmount{QFile::encodeName(mountPoint.path())};
        {
            // Leave a little room: less than the picture needs.
            QFile filler(mountPoint.path() + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            // Writes 208 KB of the 256 KB, leaving at most 48 KB. The file closes at the end of
            // this block, so the space is really taken before the save starts.
            filler.write(QByteArray(256 * 1024 - 48 * 1024, 'x'));
        }
        Harness h;
        h.host().services().photos->setFolder(mountPoint.path());
        const Outcome o = save(h, noise(200));  // about 160 KB of PNG
        QVERIFY(!o.complete);
        QVERIFY(!o.error.isEmpty());
        QVERIFY(h.traced("photo library:"));
        // Hidden files are listed too, so a half-written temporary file under a dotted name would
        // show up beside the filler.
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"filler"});
    }

    void copiesOfTheAppSavingAtOnceKeepEveryPicture() {
        QTemporaryDir folder;
        const QImage img(64, 48, QImage::Format_ARGB32);
        constexpr int kWriters = 3, kSaves = 40;
        {
            // This save also accounts for the 1 in the final count. The harness is gone at the end
            // of the block, before the first fork.
            Harness warm;  // image plugins loaded before forking
            warm.host().services().photos->setFolder(folder.path());
            QVERIFY(save(warm, img).complete);
        }
        std::vector<pid_t> kids;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                // Only the plain library in the copy: no host, no threads.
                Scheduler sched;
                Trace trace;
                trace.setEcho(false);
                PhotoLibrary lib(sched, trace, {});
                lib.setFolder(folder.path());
                // These handles have no handlers, so a failed save shows only through the trace:
                // any line in it makes the copy exit with 1. Leaving by _exit keeps the copy from
                // running the test program's own exit handlers.
                for (int i = 0; i < kSaves; ++i) lib.add(std::make_shared<PhotoLibrary::Handle>(), img);
                ::_exit(trace.lines().isEmpty() ? 0 : 1);
            }
            kids.push_back(pid);
        }
        for (pid_t pid : kids) {
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            // A copy killed by a signal has no exit status, so WIFEXITED is checked first.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // 1 + 3 x 40 = 121 files. Names go by the second, so the copies compete for the same ones:
        // a picture overwritten by another would lower the count, a leftover temporary file would
        // raise it.
        QCOMPARE(files.size(), 1 + kWriters * kSaves);
        for (const QString& f : files) QCOMPARE(QImage(folder.path() + "/" + f).size(), QSize(64, 48));
    }
};

QTEST_MAIN(SavingTest)
#include "test_saving.moc"
