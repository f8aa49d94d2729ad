#include "services.h"

#include "drawing.h"
#include "loading.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QBuffer>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// Every byte of `data` to `fd`, or false with errno set.
bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString errnoText(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

// Writes `png` into `dir` under a free name built from `stem`, returning the
// path or an empty string with the reason. The picture is written and synced
// under a temporary name first and then hard-linked into place: link() never
// replaces what is already there (a file, a folder, or a link dangling or
// not), so a name taken meanwhile, also by another copy of the app, only
// moves the picture on to the next name. Whatever was written is removed on
// any failure.
QString writeUnderFreeName(const QString& dir, const QString& stem, const QByteArray& png, QString* error) {
    const QByteArray dirPath = QFile::encodeName(dir);
    QByteArray tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dirPath + "/.saving-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(attempt) + ".tmp";
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = errnoText("cannot create a file");
        return {};
    }
    bool ok = writeAll(fd, png.constData(), png.size());
    if (!ok) *error = errnoText("cannot write the picture");
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        *error = errnoText("cannot flush the picture");
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = errnoText("cannot close the picture");
    }
    QString placed;
    if (ok) {
        ok = false;
        for (int n = 0; n < 10000; ++n) {
            const QString path = dir + u'/' + stem + (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".png");
            if (::link(tmp.constData(), QFile::encodeName(path).constData()) == 0) {
                placed = path;
                ok = true;
                break;
            }
            if (errno != EEXIST) {
                *error = errnoText("cannot name the picture");
                break;
            }
        }
        if (!ok && error->isEmpty()) *error = QStringLiteral("no free name in %1").arg(dir);  // never overwrite an earlier picture
    }
    ::unlink(tmp.constData());
    if (ok) {
        // The new name lasts only once the folder itself is synced.
        const int dfd = ::open(dirPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    return placed;
}
}  // namespace

void PhotoLibrary::add(const HandlePtr& handle, const QImage& bitmap) {
    QString error;
    QString written;
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        error = QStringLiteral("cannot make the folder %1").arg(dir);
    } else {
        const QString stem = QStringLiteral("colouring-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!bitmap.save(&buffer, "PNG"))
            error = QStringLiteral("cannot encode the picture");
        else
            written = writeUnderFreeName(dir, stem, png, &error);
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
namespace {
// A font that ships is some hundred KB; the limit keeps a stray huge file
// out of the font database.
constexpr qint64 kMaxFontFileBytes = 32 * 1024 * 1024;
}  // namespace

QStringList loadBundled(const Assets& assets, Trace& trace) {
    const QString rel = QStringLiteral("Library/fonts");
    const QString dir = assets.root() + u'/' + rel;
    QStringList families;
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files | QDir::System, QDir::Name)) {
        // The same rules as every other asset: inside the tree, a regular file.
        QString why;
        const QString file = assets.resolve(rel + u'/' + f, &why);
        const auto data = file.isEmpty() ? std::nullopt : readAssetFile(file, kMaxFontFileBytes, &why);
        if (!data) {
            trace.write(QStringLiteral("cannot load font %1: %2").arg(f, why));
            continue;
        }
        const int id = QFontDatabase::addApplicationFontFromData(*data);
        if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}
}  // namespace fonts

}  // namespace plat
