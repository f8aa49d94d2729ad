// Capped picture decoding, shared by the asset tree and web pictures.
#include "picture_decoding.h"

#include <QBuffer>
#include <QTest>
#include <QtEndian>

using namespace plat;

namespace {
QByteArray encode(const QImage& img, const char* format) {
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return b;
}
// Only ARGB32 gets alpha 128; other formats are filled opaque, so the format argument also decides
// whether the picture is translucent.
QImage filled(int w, int h, QImage::Format f = QImage::Format_ARGB32) {
    QImage img(w, h, f);
    img.fill(QColor(10, 200, 30, f == QImage::Format_ARGB32 ? 128 : 255));
    return img;
}
// Bit-by-bit CRC-32 as PNG chunks use it. 0u - (c & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is mixed in only for a set bit, without a branch.
quint32 crc32(const QByteArray& data) {
    quint32 c = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        c ^= byte;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}
// A small valid PNG whose header claims another size: what a bomb looks
// like before its pixels are unpacked.
QByteArray withClaimedSize(QByteArray png, quint32 w, quint32 h) {
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    qToBigEndian(w, png.data() + 16);
    qToBigEndian(h, png.data() + 20);
    // A chunk's checksum covers its type and data, 4 + 13 = 17 bytes from offset 12, and is stored
    // right after them at 12 + 17 = 29. It is computed once both sizes are in place: with a stale
    // checksum a decoder could refuse the header for that, and the size cap would go untested.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}
}  // namespace

class PictureDecodingTest : public QObject {
    Q_OBJECT

private slots:
    void decodes_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<qint64>("maxPixels");
        QTest::addColumn<QSize>("size");  // invalid: refused
        QTest::addColumn<QString>("why");

        const QByteArray png = encode(filled(60, 40), "PNG");
        const QByteArray jpeg = encode(filled(30, 20, QImage::Format_RGB32), "JPEG");
        // Far above the bytes and pixels of the small pictures here, so that only the limit a row
        // sets lower can bite.
        const qint64 big = 1 << 30;
        QTest::newRow("png") << png << big << big << QSize(60, 40) << "";
        QTest::newRow("jpeg") << jpeg << big << big << QSize(30, 20) << "";
        // The pixel cap is inclusive: 60 x 40 = 2400 pixels pass at 2400 and are refused at 2399.
        QTest::newRow("pixels at the cap") << png << big << qint64(60 * 40) << QSize(60, 40) << "";
        QTest::newRow("one pixel past the cap") << png << big << qint64(60 * 40 - 1) << QSize() << "too large";
        QTest::newRow("bytes past the cap") << png << qint64(png.size() - 1) << big << QSize() << "too large";
        // The header claims 10,000,000,000 pixels against a cap of 16,777,216, while the data
        // behind it is still that of the 60 x 40 picture.
        QTest::newRow("bomb header") << withClaimedSize(png, 100000, 100000) << big << qint64(4096 * 4096) << QSize()
                                     << "too large";
        QTest::newRow("truncated") << png.left(png.size() / 2) << big << big << QSize() << "";
        QTest::newRow("bmp") << encode(filled(8, 8), "BMP") << big << big << QSize() << "PNG or JPEG";
        QTest::newRow("text") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>") << big << big << QSize()
                              << "PNG or JPEG";
        QTest::newRow("empty") << QByteArray() << big << big << QSize() << "";
    }
    void decodes() {
        QFETCH(QByteArray, data);
        QFETCH(qint64, maxBytes);
        QFETCH(qint64, maxPixels);
        QFETCH(QSize, size);
        QFETCH(QString, why);
        QString reason;
        const QImage img = decodePicture(data, PictureLimits{maxBytes, maxPixels}, &reason);
        // QSize() is -1 x -1 and so invalid, which marks a row to be refused; why is looked at
        // only for those.
        if (size.isValid()) {
            QCOMPARE(img.size(), size);
            QVERIFY(reason.isEmpty());
        } else {
            QVERIFY(img.isNull());
            QVERIFY2(!reason.isEmpty(), "a refusal says why");
            QVERIFY2(reason.contains(why), qPrintable(reason));
        }
    }

    // Passes neither limits nor a reason, so the defaults apply. The RGB32 source comes back as
    // RGB32, the half-transparent one premultiplied.
    void opaquePicturesLoseTheirAlphaChannel() {
        const QImage opaque = decodePicture(encode(filled(4, 4, QImage::Format_RGB32), "PNG"));
        QCOMPARE(opaque.format(), QImage::Format_RGB32);
        const QImage translucent = decodePicture(encode(filled(4, 4), "PNG"));
        QCOMPARE(translucent.format(), QImage::Format_ARGB32_Premultiplied);
    }
};

QTEST_GUILESS_MAIN(PictureDecodingTest)
#include "test_picture_decoding.moc"
