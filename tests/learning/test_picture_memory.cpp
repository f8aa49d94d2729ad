// The app's whole asset tree swapped for the largest pictures the decoder
// takes (4096 x 4096, 64 MB each once decoded), walked through the screens
// that show the most pictures at once. Resident memory must stay under a
// bound: the pictures are decoded no larger than the stage shows (here
// 1024 x 768, so 768 x 768) and the cache keeps no more than its budget
// beyond what shows. Before those budgets the matching game alone held
// 2.5 GB, and every picture stayed decoded for the whole run.
//
// Its own executable, so that no other test's memory counts.
#include "app.h"
#include "harness.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

long residentMb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb / 1024;
}

QByteArray encoded(const char* format) {
    QImage img(4096, 4096, QImage::Format_RGB32);
    img.fill(QColor(0x47, 0xBD, 0xCC));
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, format == QByteArray("JPEG") ? 50 : -1);
    return b;
}

// A copy of the tree with every picture replaced, everything else as it is.
// The pictures named .png hold JPEG data too (the decoder goes by content):
// what counts here is the decoded size, and unpacking a 4096 x 4096 PNG
// takes ten times as long (test_loading decodes PNGs below their size).
bool copyWithHugePictures(const QString& from, const QString& to, int* pictures) {
    const QByteArray jpeg = encoded("JPEG");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        QDir().mkpath(QFileInfo(dst).path());
        const QString suffix = QFileInfo(src).suffix().toLower();
        if (suffix == "png" || suffix == "jpg") {
            QFile f(dst);
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) < 0) return false;
            ++*pictures;
        } else if (!QFile::copy(src, dst)) {
            return false;
        }
    }
    return true;
}

}  // namespace

class PictureMemoryTest : public QObject {
    Q_OBJECT
private slots:
    void aTreeOfTheLargestPicturesStaysWithinTheBound() {
        // What the budgets allow: some 40 pictures on the busiest screen at
        // 2.3 MB each (768 x 768 for a stage of 1024 x 768), the cache's
        // 32 MB, and the app itself (some 40 MB).
        constexpr long kBoundMb = 200;
        QTemporaryDir tree;
        int pictures = 0;
        QVERIFY(copyWithHugePictures(testing::assetDir(), tree.path(), &pictures));
        QVERIFY(pictures > 100);
        testing::Harness h(tree.path());
        auto app = learning::startApp(h.host());
        long most = residentMb();
        auto step = [&](auto&& go) {
            go();
            h.advance(500);
            most = std::max(most, residentMb());
        };
        const plat::PointerEvent none{};
        step([&] {});
        QVERIFY(app->menus.MainMenu_Loader->loaded());
        QCOMPARE(app->menus.MainMenu_Loader->width(), 4096.0);  // each keeps its own size on the stage
        step([&] { app->menus.gotoWORD_Page(none); });
        step([&] { app->wordView.loadAniVocab(3); });
        step([&] { app->vocab.goBackMainVocab(none); });
        step([&] { app->menus.gotoGAME_Page(none); });
        step([&] { app->menus.gotoMATCHING_Page(none); });
        step([&] { app->matching.startGame(none); });
        step([&] { app->matching.gotoHome_Matching_InTimeCount(none); });
        step([&] { app->menus.gotoPAINT_Page(none); });
        step([&] { app->paint.gotoBackPaintMenu_Page(none); });
        step([&] { app->menus.gotoGAME_Page(none); });
        step([&] { app->menus.gotoJIGSAW_Page(none); });
        step([&] { app->jigsaw.picShow01_Jigsaw_click(none); });
        step([&] { app->jigsaw.gotoMainJigsaw(none); });
        QVERIFY(h.traced("more than it is ever shown with"));
        QVERIFY(h.host().assets().pictureCache().bytes() <= plat::kPictureCacheBytes);
        qInfo("%d pictures of 4096 x 4096: at most %ld MB resident (bound %ld MB)", pictures, most, kBoundMb);
        if (kSanitized) QSKIP("the sanitizer's own bookkeeping makes resident memory no measure here");
        QVERIFY2(most < kBoundMb, qPrintable(QString("%1 MB resident").arg(most)));
    }
};

QTEST_MAIN(PictureMemoryTest)
#include "test_picture_memory.moc"
