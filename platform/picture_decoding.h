// Decoding a picture from bytes that may come from anywhere: the asset tree,
// a web answer. The caps are checked against what the file's header claims
// before any pixel memory is taken, so a small file that unpacks into a huge
// bitmap (a decompression bomb) is refused without allocating it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QIODevice;

namespace plat {

struct PictureLimits {
    qint64 maxBytes = 32 * 1024 * 1024;      // encoded size
    qint64 maxPixels = 4096LL * 4096LL;      // width x height once decoded
};

// PNG or JPEG only. Returns a null image and the reason when the data is no
// such picture, is too large, or claims more pixels than allowed. Opaque
// pictures come back without an alpha channel (they copy faster), others
// premultiplied.
QImage decodePicture(QIODevice& data, const PictureLimits& limits = {}, QString* why = nullptr);
QImage decodePicture(const QByteArray& data, const PictureLimits& limits = {}, QString* why = nullptr);
QImage decodePictureFile(const QString& path, const PictureLimits& limits = {}, QString* why = nullptr);

}  // namespace plat
