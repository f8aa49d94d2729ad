/*
 * Turns encoded bytes into an image in a fixed order: encoded size, format, header size, then the
 * pixels, scaled down if a bound asks for it. The byte array and file overloads only open a device
 * and hand it to the first one. A failed check returns through one helper, which gives a null
 * image and sets the reason if the caller wants it.
 */
#include "picture_decoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace plat {

namespace {
QImage fail(QString* why, const QString& reason) {
    if (why) *why = reason;
    return {};
}
}  // namespace

QSize shownSize(const QImage& img) {
    if (img.devicePixelRatio() == 1.0) return img.size();
    const QSizeF s = img.deviceIndependentSize();
    // A 4000 x 3000 picture decoded at 1000 x 750 has ratio 0.25, which gives 4000 x 3000 again.
    // Rounding absorbs what the scaled height lost to whole pixels.
    return QSize(qRound(s.width()), qRound(s.height()));
}

QImage decodePicture(QIODevice& data, const PictureLimits& limits, QString* why) {
    if (data.size() > limits.maxBytes) return fail(why, QStringLiteral("picture too large"));
    QImageReader r(&data);
    r.setDecideFormatFromContent(true);
    const QByteArray format = r.format();
    if (format != "png" && format != "jpeg") return fail(why, QStringLiteral("not a PNG or JPEG picture"));
    // The header's size, read before any pixels are: a bomb ends here.
    const QSize size = r.size();
    if (!size.isValid() || size.isEmpty()) return fail(why, QStringLiteral("picture has no size"));
    // Widened first, since the product of two ints could overflow and slip under the limit.
    if (qint64(size.width()) * size.height() > limits.maxPixels) return fail(why, QStringLiteral("picture too large"));
    // Qt's own guard as a second line, in megabytes of 32-bit pixels.
    r.setAllocationLimit(int(limits.maxPixels * 4 / (1024 * 1024)) + 1);
    QSize want = size;
    if (!limits.maxShown.isEmpty() && (size.width() > limits.maxShown.width() || size.height() > limits.maxShown.height())) {
        // A very thin picture could lose a side: 4000 x 10 fitted into 100 x 100 comes to 100 x 0,
        // so each side is kept at 1 or more.
        want = size.scaled(limits.maxShown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        r.setScaledSize(want);
    }
    QImage img = r.read();
    if (img.isNull()) return fail(why, r.errorString());
    if (img.size() != want) return fail(why, QStringLiteral("picture size differs from its header"));
    img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Exact across, so the picture is as wide on the stage as its header says.
    if (want != size) img.setDevicePixelRatio(double(want.width()) / size.width());
    return img;
}

QImage decodePicture(const QByteArray& data, const PictureLimits& limits, QString* why) {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    return decodePicture(b, limits, why);
}

QImage decodePictureFile(const QString& path, const PictureLimits& limits, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(why, f.errorString());
    return decodePicture(f, limits, why);
}

}  // namespace plat
