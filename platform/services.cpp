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
    const DirectPainting direct(o, &into);  // leave the screen's stroke caches alone
    QPainter p(&into);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setTransform(transform);
    paintInner(p, o, o.alpha());
}

PhotoLibrary::PhotoLibrary(Scheduler& scheduler, Trace& trace, QString album)
    : scheduler_(scheduler), trace_(trace), album_(std::move(album)) {}

QString PhotoLibrary::folder() const {
    if (!folder_.isEmpty()) return folder_;
    QString pics = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pics.isEmpty()) pics = QDir::homePath() + QStringLiteral("/Pictures");
    return album_.isEmpty() ? pics : pics + u'/' + album_;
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
    report(handle, written, error);
}

void PhotoLibrary::report(const HandlePtr& handle, const QString& written, const QString& error) {
    std::weak_ptr<Handle> weak = handle;
    Trace* trace = &trace_;
    scheduler_.after(0, Scope(), [weak, written, error, trace] {
        auto h = weak.lock();
        if (!h) return;
        h->path_ = written;
        if (error.isEmpty()) {
            if (auto fn = h->complete_) fn(*h);
        } else {
            trace->write(QStringLiteral("photo library: %1").arg(error));
            if (auto fn = h->error_) fn(*h, error);
        }
    });
}

namespace fonts {
QStringList loadBundled(const QString& assetRoot) {
    const QString dir = assetRoot + QStringLiteral("/Library/fonts");
    QStringList families;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir + u'/' + f);
        if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}
}  // namespace fonts

}  // namespace plat
