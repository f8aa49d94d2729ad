// Web requests and web pictures on the real network stack, against a tiny
// HTTP server on 127.0.0.1 inside the test.
#include "device/network_web_client.h"
#include "device/network_web_pictures.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <map>

using namespace plat;

namespace {

// One flat colour compresses to very little, so even the 300 x 300 picture stays far below the
// byte limit used in pictures() and only its pixel count can be refused.
QByteArray png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return b;
}

// The checksum PNG puts after each chunk, worked out bit by bit: start with all ones, fold in each
// byte from its low bit, invert at the end. Bytes are read as unsigned char because a negative
// char would be widened with ones and spoil the upper bits.
quint32 crc32(const QByteArray& data) {
    quint32 c = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        c ^= byte;
        // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the constant is
        // mixed in only for a set bit: c = 2 becomes 1, c = 1 becomes 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header claims 60000 x 60000 pixels.
QByteArray bomb() {
    QByteArray b = png(4, 4);
    // The header chunk follows the 8-byte signature: length at 8, type at 12, width at 16, height
    // at 20, five more bytes, then the checksum at 29. PNG numbers are big-endian.
    qToBigEndian(quint32(60000), b.data() + 16);
    qToBigEndian(quint32(60000), b.data() + 20);
    // The checksum covers the type and the 13 data bytes, 17 in all from offset 12, and must be
    // taken after the new sizes are in. With the old one left in place a reader could reject the
    // file as damaged, and the size check would go untested.
    qToBigEndian(crc32(b.mid(12, 17)), b.data() + 29);
    return b;
}

// Answers by path; "/hold..." waits until release() is called.
class TinyServer : public QObject {
public:
    struct Got {
        QByteArray method, path, body;
        std::map<QByteArray, QByteArray> headers;
    };

    // The server lives on the test's own thread, so it accepts and answers only while the event
    // loop runs. No port is given to listen(): the system picks a free one, and url() asks for it.
    TinyServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        QVERIFY(server_.listen(QHostAddress::LocalHost));
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    void release() {
        // A held socket may have been deleted since, when its client hung up; the QPointer is then
        // null and the entry is skipped.
        for (auto& s : held_)
            if (s) answer(s, 200, "late");
        held_.clear();
    }
    std::vector<Got> got;

private:
    // Called for each piece that arrives, as TCP may split a request anywhere. Until the headers
    // and the whole body are there it returns and leaves the buffer as it was, so the next call
    // parses again from the start.
    void read(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        Got g;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        const QList<QByteArray> first = lines.front().trimmed().split(' ');
        g.method = first.value(0);
        g.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) g.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // A request without this header gets an empty entry here, which reads as 0: a GET is
        // complete at its blank line.
        const int length = g.headers["content-length"].toInt();
        if (buf.size() < end + 4 + length) return;
        g.body = buf.mid(end + 4, length);
        buf.remove(0, end + 4 + length);
        // Recorded before any answer, so a test can wait on got to know that a "/hold" request has
        // arrived.
        got.push_back(g);
        if (g.path.startsWith("/hold")) held_.push_back(s);
        else if (g.path == "/text" || g.path == "/post") answer(s, 200, "hello");
        else if (g.path == "/big") answer(s, 200, QByteArray(100000, 'x'));
        else if (g.path == "/picture.png") answer(s, 200, png(30, 20));
        else if (g.path == "/bomb.png") answer(s, 200, bomb());
        else if (g.path == "/large.png") answer(s, 200, png(300, 300));
        else if (g.path == "/text.png") answer(s, 200, "<html>no picture</html>");
        else if (g.path == "/to-file") answer(s, 302, "", "Location: file:///etc/hostname\r\n");
        else answer(s, 404, "nope");
    }
    // The connection stays open after the answer, so Content-Length is what tells the client where
    // the body ends. Each line in extra must bring its own line end, as the Location line does.
    void answer(QTcpSocket* s, int status, const QByteArray& body, const QByteArray& extra = {}) {
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n" + extra + "\r\n" + body);
    }
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<QPointer<QTcpSocket>> held_;
};

// Runs the event loop and the scheduler's deliveries until `done` holds,
// for at most five seconds (a real network is involved).
template <class F>
bool settle(Scheduler& s, F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Reports posted to the scheduler are delivered by this call, not by the event loop above;
        // otherSchemesFailLater gets its refusals from it alone.
        s.deliverPosted();
        if (done()) return true;
    }
    return false;
}

}  // namespace

// Each test has its own scheduler and client, and a server where one is needed. Nothing is
// answered between two statements of a test: progress comes from settle(), deliverPosted() or
// qWait(), which is what makes the "not yet arrived" checks right after a send meaningful.
class WebTest : public QObject {
    Q_OBJECT

    struct Outcome {
        bool arrived = false;
        WebResponse r;
    };
    // The callback keeps a reference, so the Outcome must outlive the request. A second report
    // fails the test instead of quietly overwriting the first.
    static WebClient::Done into(Outcome& o) {
        return [&o](const WebResponse& r) {
            QVERIFY2(!o.arrived, "reported twice");
            o.arrived = true;
            o.r = r;
        };
    }

private slots:
    void answers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << "/text" << WebRequest::kDefaultMaxResponseBytes << 200 << QByteArray("hello") << true;
        QTest::newRow("404 keeps its body") << "/missing" << WebRequest::kDefaultMaxResponseBytes << 404
                                            << QByteArray("nope") << false;
        // The cap is inclusive: 100000 bytes pass at 100000 and fail at 99999. The qint64 casts
        // are needed because QTest wants each value in exactly its column's type.
        QTest::newRow("at the cap") << "/big" << qint64(100000) << 200 << QByteArray(100000, 'x') << true;
        QTest::newRow("past the cap") << "/big" << qint64(99999) << 200 << QByteArray() << false;
        // The redirect is reported as it came, status 302 and not ok, rather than followed to the
        // file.
        QTest::newRow("redirect to a file") << "/to-file" << WebRequest::kDefaultMaxResponseBytes << 302 << QByteArray()
                                            << false;
    }
    void answers() {
        QFETCH(QString, path);
        QFETCH(qint64, cap);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        TinyServer server;
        Scheduler s;
        NetworkWebClient web(s);
        Outcome o;
        WebRequest req = WebRequest::get(server.url(path));
        req.maxResponseBytes = cap;
        web.send(req, Scope(), into(o));
        QVERIFY(!o.arrived);  // never inside send
        QVERIFY(settle(s, [&] { return o.arrived; }));
        QCOMPARE(o.r.status, status);
        QCOMPARE(o.r.ok(), ok);
        // An empty body in a failing row means "not compared", so the rows past the cap and for
        // the redirect say nothing about what the body holds.
        if (!body.isEmpty() || ok) QCOMPARE(o.r.body, body);
        if (path == "/big" && !ok) QVERIFY2(o.r.error.contains("too large"), qPrintable(o.r.error));
        QCOMPARE(web.activeCount(), 0);
    }

    void postSendsBodyAndHeaders() {
        TinyServer server;
        Scheduler s;
        NetworkWebClient web(s);
        Outcome o;
        WebRequest req = WebRequest::post(server.url("/post"), "a=1&b=2", "application/x-www-form-urlencoded");
        req.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("OAuth x=1")));
        web.send(req, Scope(), into(o));
        QVERIFY(settle(s, [&] { return o.arrived; }));
        QVERIFY(o.r.ok());
        // Also guards the front() below, which needs at least one request.
        QCOMPARE(server.got.size(), std::size_t(1));
        const auto& g = server.got.front();
        QCOMPARE(g.method, QByteArray("POST"));
        QCOMPARE(g.body, QByteArray("a=1&b=2"));
        QCOMPARE(g.headers.at("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(g.headers.at("authorization"), QByteArray("OAuth x=1"));
    }

    void otherSchemesFailLater() {
        Scheduler s;
        NetworkWebClient web(s);
        Outcome file, data;
        web.send(WebRequest::get(QUrl("file:///etc/hostname")), Scope(), into(file));
        web.send(WebRequest::get(QUrl("data:text/plain,hi")), Scope(), into(data));
        QVERIFY(!file.arrived);
        // No event loop has run, so the refusals can't depend on network events. The empty bodies
        // show that nothing was read: the data address would have given "hi".
        s.deliverPosted();
        QVERIFY(file.arrived && !file.r.ok() && file.r.body.isEmpty());
        QVERIFY(data.arrived && !data.r.ok() && data.r.body.isEmpty());
    }

    void noReportAfterCancelOrScopeClose() {
        TinyServer server;
        Scheduler s;
        NetworkWebClient web(s);
        Scope visit = Scope::open();
        Outcome cancelled, left, answered;
        const auto id = web.send(WebRequest::get(server.url("/hold1")), Scope(), into(cancelled));
        web.send(WebRequest::get(server.url("/hold2")), visit, into(left));
        // Both requests have reached the server before they are dropped, so this covers requests
        // under way and not just ones still unsent.
        QVERIFY(settle(s, [&] { return server.got.size() == 2; }));
        web.cancel(id);
        visit.close();
        server.release();
        // A request after them, answered: the two before it had every chance.
        web.send(WebRequest::get(server.url("/text")), Scope(), into(answered));
        QVERIFY(settle(s, [&] { return answered.arrived && web.activeCount() == 0; }));
        QVERIFY(!cancelled.arrived);
        QVERIFY(!left.arrived);
        web.cancel(id);  // again, and unknown: ignored
        web.cancel(999);
    }

    void pictures_data() {
        QTest::addColumn<QString>("address");  // "/x" is on the test server
        QTest::addColumn<QSize>("size");       // invalid: fails
        QTest::addColumn<QString>("why");
        // An empty reason matches any error text. Here the error must be empty too; in the 404 row
        // it only has to be there.
        QTest::newRow("png") << "/picture.png" << QSize(30, 20) << "";
        QTest::newRow("not a picture") << "/text.png" << QSize() << "PNG or JPEG";
        QTest::newRow("404") << "/missing.png" << QSize() << "";
        QTest::newRow("bomb header") << "/bomb.png" << QSize() << "too large";
        QTest::newRow("past the pixel cap") << "/large.png" << QSize() << "too large";
        QTest::newRow("file") << "file:///usr/share/pixmaps/debian-logo.png" << QSize() << "no such picture";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << QSize() << "no such picture";
        QTest::newRow("relative") << "Library/owl.png" << QSize() << "no such picture";
    }
    void pictures() {
        QFETCH(QString, address);
        QFETCH(QSize, size);
        QFETCH(QString, why);
        TinyServer server;
        Scheduler s;
        NetworkWebClient web(s);
        // The second number allows 40000 pixels: 30 x 20 is 600 and passes, 300 x 300 is 90000 and
        // fails, as does the 60000 x 60000 claimed by the bomb.
        NetworkWebPictures pictures(s, web, PictureLimits{1024 * 1024, 200 * 200});
        bool arrived = false;
        QImage image;
        QString error;
        const QUrl url = address.startsWith('/') ? server.url(address) : QUrl(address);
        // The inner why hides the expected reason of the same name, so the reported one is carried
        // out in error.
        pictures.fetch(url, Scope(), [&](const QImage& img, const QString& why) {
            arrived = true;
            image = img;
            error = why;
        });
        QVERIFY(!arrived);
        QVERIFY(settle(s, [&] { return arrived; }));
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid()) QCOMPARE(image.size(), size);
        // Picture and error exclude each other: exactly one of them is set in each row.
        QCOMPARE(error.isEmpty(), size.isValid());
        QVERIFY2(error.contains(why), qPrintable(error));
    }

    void cancelledPictureNeverArrives() {
        TinyServer server;
        Scheduler s;
        NetworkWebClient web(s);
        NetworkWebPictures pictures(s, web);
        Scope visit = Scope::open();
        int arrived = 0;
        const auto id = pictures.fetch(server.url("/picture.png"), Scope(), [&](const QImage&, const QString&) { ++arrived; });
        pictures.fetch(server.url("/picture.png"), visit, [&](const QImage&, const QString&) { ++arrived; });
        // One fetch ends by its id and one by its scope, both before the event loop has run. The
        // third asks for the same address and must still get its picture.
        pictures.cancel(id);
        visit.close();
        bool last = false;
        pictures.fetch(server.url("/picture.png"), Scope(), [&](const QImage& img, const QString&) { last = !img.isNull(); });
        QVERIFY(settle(s, [&] { return last; }));
        // The third picture may come before the others would have, so stragglers get a little
        // longer and one more delivery before the count is checked.
        QTest::qWait(50);
        s.deliverPosted();
        QCOMPARE(arrived, 0);
    }
};

QTEST_GUILESS_MAIN(WebTest)
#include "test_web.moc"
