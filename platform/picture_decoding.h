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
    qint64 maxPixels = 4096LL * 4096LL;      // width x height the header may claim
    // The most pixels, across and down, that the picture can ever be shown
    // with (empty: no such bound). A larger picture is decoded at the
    // largest size that fits, its proportions kept, and keeps its own size
    // on the stage: its device pixel ratio says how many pixels it has per
    // unit, and Picture draws it at its device-independent size.
    QSize maxShown;
};

// The size a picture takes on the stage: its pixels, or for one decoded
// below its own size its device-independent size, to the unit.
QSize shownSize(const QImage& img);

// PNG or JPEG only. Returns a null image and the reason when the data is no
// such picture, is too large, or claims more pixels than allowed. Both
// decoders read a picture at a reduced size without first making the
// whole bitmap (JPEG scales while decoding, PNG row by row). Opaque
// pictures come back without an alpha channel (they copy faster), others
// premultiplied.
QImage decodePicture(QIODevice& data, const PictureLimits& limits = {}, QString* why = nullptr);
QImage decodePicture(const QByteArray& data, const PictureLimits& limits = {}, QString* why = nullptr);
QImage decodePictureFile(const QString& path, const PictureLimits& limits = {}, QString* why = nullptr);

}  // namespace plat
