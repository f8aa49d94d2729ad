#include "services.h"

#include "drawing.h"
#include "loading.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

namespace plat {

void drawInto(QImage& into, const DisplayObject& o, const QTransform& transform, bool smooth) {
    const DirectPainting direct;  // leave the screen's stroke caches alone
    QPainter p(&into);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setTransform(transform);
    paintInner(p, o, o.alpha());
}

namespace {
bool g_photoSupported = true;
QString g_photoFolder;
QString g_displayFamily = QStringLiteral("Quicksand");
}  // namespace

bool PhotoLibrary::supportsAdding() { return g_photoSupported; }
void PhotoLibrary::setSupported(bool on) { g_photoSupported = on; }
void PhotoLibrary::setFolder(const QString& dir) { g_photoFolder = dir; }

QString PhotoLibrary::folder() {
    if (!g_photoFolder.isEmpty()) return g_photoFolder;
    QString pics = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pics.isEmpty()) pics = QDir::homePath() + QStringLiteral("/Pictures");
    return pics + QStringLiteral("/Colouring Book");
}

void PhotoLibrary::add(const HandlePtr& handle, const QImage& bitmap) {
    QString error;
    QString written;
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("cannot make the folder %1").arg(dir);
    } else {
        const QString stem = QStringLiteral("colouring-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
        QString path;
        for (int n = 0; n < 10000; ++n) {
            path = dir + u'/' + stem + (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".png");
            if (!QFileInfo::exists(path)) break;
        }
        QSaveFile f(path);
        if (QFileInfo::exists(path)) {
            error = QStringLiteral("no free name in %1").arg(dir);  // never overwrite an earlier picture
        } else if (!f.open(QIODevice::WriteOnly)) {
            error = f.errorString();
        } else if (!bitmap.save(&f, "PNG")) {
            f.cancelWriting();
            error = QStringLiteral("cannot encode the picture");
        } else if (!f.commit()) {
            error = f.errorString();
        } else {
            written = path;
        }
    }
    std::weak_ptr<Handle> weak = handle;
    scheduler().after(0, Scope(), [weak, written, error] {
        auto h = weak.lock();
        if (!h) return;
        h->path_ = written;
        if (error.isEmpty()) {
            if (auto fn = h->complete_) fn(*h);
        } else {
            trace::write(QStringLiteral("photo library: %1").arg(error));
            if (auto fn = h->error_) fn(*h, error);
        }
    });
}

namespace fonts {
bool loadBundled() {
    const QString dir = assets::root() + QStringLiteral("/Library/fonts");
    bool any = false;
    QStringList families;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir + u'/' + f);
        if (id < 0) continue;
        any = true;
        families << QFontDatabase::applicationFontFamilies(id);
    }
    if (families.contains(QStringLiteral("Quicksand"))) g_displayFamily = QStringLiteral("Quicksand");
    return any;
}
QString displayFamily() { return g_displayFamily; }
}  // namespace fonts

}  // namespace plat
