// The server program on 127.0.0.1: started as a process, asked over HTTP,
// also with requests no client should send. Waits are bounded.
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "owned_process.h"

namespace {

// An answer that never arrives leaves `status` at 0, since the missing status attribute converts
// to 0, so a check for 200 or 400 fails then instead of passing by accident.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray type;
};

// Runs one server for the length of a test. The port is 0, so the system picks a free one; the
// server writes its number to a file in the private temporary directory, and `start()` reads it
// from there. The destructor body stops the process before the members go, so the directory
// outlives the server.
class ServerProcess {
public:
    // True means a port number above 0 has been read, so `base()` and `port()` are meaningful
    // after that and not before. Polling takes at most 100 rounds of 50 ms, about five seconds on
    // top of the start itself. Arguments in `extra` follow the fixed ones.
    bool start(const QStringList& extra = {}) {
        portFile_ = dir_.filePath("port");
        proc_.setProgram(QStringLiteral(SERVER_BIN));
        proc_.setArguments(QStringList{"--port", "0", "--port-file", portFile_} + extra);
        testsupport::endsWithUs(proc_);
        proc_.start();
        if (!proc_.waitForStarted(5000)) return false;
        for (int i = 0; i < 100; ++i) {
            QFile f(portFile_);
            // A file that exists but is still empty converts to 0 and is simply read again on the
            // next round.
            if (f.open(QIODevice::ReadOnly) && (port_ = f.readAll().trimmed().toInt()) > 0) return true;
            // A server that exited during start-up ends the wait here instead of using up all the
            // rounds.
            if (proc_.state() != QProcess::Running) return false;
            QTest::qWait(50);
        }
        return false;
    }
    // Asks the process to end, waits five seconds, then kills it. The last wait collects a killed
    // process and returns at once if it had already finished.
    ~ServerProcess() {
        if (proc_.state() == QProcess::Running) {
            proc_.terminate();
            if (!proc_.waitForFinished(5000)) proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    int port() const { return port_; }
    bool running() const { return proc_.state() == QProcess::Running; }
    // Reading standard error empties its buffer, so the pieces are gathered in `log_` and each
    // call returns everything read so far.
    QByteArray log() { return log_ += proc_.readAllStandardError(); }

private:
    QTemporaryDir dir_;
    QString portFile_;
    QProcess proc_;
    int port_ = 0;
    QByteArray log_;
};

// Turns the asynchronous request into a blocking call. The spy's wait runs the event loop, which
// also lets a QHttpServer living in this test process answer while the caller is waiting.
Answer get(QNetworkAccessManager& net, const QString& url) {
    QNetworkRequest req{QUrl(url, QUrl::TolerantMode)};
    req.setTransferTimeout(10000);
    QNetworkReply* r = net.get(req);
    QSignalSpy done(r, &QNetworkReply::finished);
    // A reply that is already finished would not signal again, hence the check before waiting. The
    // 10 s transfer timeout is shorter than the 15 s wait, so a stalled transfer is aborted and
    // reported as finished within it.
    if (!r->isFinished()) done.wait(15000);
    Answer a{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(),
             r->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    // Status, body and type have been copied into the answer by now; the reply object itself goes
    // once the event loop runs again.
    r->deleteLater();
    return a;
}

// Sends bytes as they are (no client-side clean-up of the path) and reads
// the answer until the server closes or a few seconds pass.
QByteArray raw(int port, const QByteArray& request) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(5000)) return "no connection";
    s.write(request);
    s.waitForBytesWritten(5000);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2000 && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(200)) out += s.readAll();
        // Stops early once the headers are complete and the answer is either a 4xx or longer than
        // 64 bytes. A bare "HTTP/1.1 404 Not Found" with its blank line is 26 bytes, so it ends
        // the loop by its status, not by its size.
        if (out.contains("\r\n\r\n") && (out.startsWith("HTTP/1.1 4") || out.size() > 64)) break;
    }
    return out + s.readAll();
}

}  // namespace

// Each slot starts its own server, so options and logs do not carry over between tests. A failed
// check returns from the slot, and the destructor still stops the process.
class TestServer : public QObject {
    Q_OBJECT
    QNetworkAccessManager net_;

private slots:
    void endpoints() {
        ServerProcess srv;
        QVERIFY(srv.start());
        const QString b = srv.base();

        Answer loc = get(net_, b + "/ZunoLocation.php");
        QCOMPARE(loc.status, 200);
        QVERIFY(loc.body.contains("<lat>13.7563</lat>"));

        Answer place = get(net_, b + "/findNearbyPlaceName?lat=13.7563&lng=100.5018");
        QVERIFY(place.body.contains("<name>Bangkok</name>"));
        QVERIFY(place.body.contains("<countryName>Thailand</countryName>"));
        Answer tz = get(net_, b + "/timezone?lat=13.7563&lng=100.5018");
        QVERIFY(tz.body.contains("<gmtOffset>7</gmtOffset>"));

        // The proxy asks this same server for the feed, and still answers.
        Answer viaProxy = get(net_, b + "/proxy.php?url=" + b + "/ig/api?weather=,,,13756331,100501762");
        QCOMPARE(viaProxy.status, 200);
        QVERIFY(viaProxy.body.contains("<weather/>"));
        QCOMPARE(get(net_, b + "/proxy.php?url=http://example.org/ig/api?weather=,,,1,2").status, 400);

        Answer icon = get(net_, b + "/wxassets/rain_n.png");
        QCOMPARE(icon.status, 200);
        QCOMPARE(icon.type, QByteArray("image/png"));
        // The key stands alone here, without "=" or a value, and must still count as a refusal.
        QVERIFY(get(net_, b + "/orvix.html?denied").body.contains("denied"));

        // The refused request has to come first: the next line looks for its trace in what the
        // server wrote to standard error.
        QCOMPARE(get(net_, b + "/timezone?lat=north&lng=1").status, 400);
        QVERIFY(srv.log().contains("400 /timezone"));
    }

    void hostileRequests() {
        ServerProcess srv;
        QVERIFY(srv.start());
        const QByteArray climb = raw(srv.port(), "GET /wxassets/../cities.bin HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY2(!climb.startsWith("HTTP/1.1 200"), climb.left(80).constData());
        QVERIFY(!climb.contains("CITY1"));
        // "%2F" is an encoded slash, so the climb shows up only after decoding; a check on the
        // undecoded path would miss it.
        const QByteArray encoded = raw(srv.port(), "GET /wxassets/..%2Fcities.bin HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(!encoded.startsWith("HTTP/1.1 200"));
        const QByteArray etc = raw(srv.port(), "GET /wxassets/%2e%2e%2f%2e%2e%2fetc%2fpasswd HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(!etc.contains("root:"));
        // The answers to this and the next two requests are ignored. What counts is that the
        // server still runs and serves an ordinary query afterwards.
        raw(srv.port(), "GET /findNearbyPlaceName?lat=1&lng=" + QByteArray(200000, '1') + " HTTP/1.1\r\nHost: x\r\n\r\n");
        // The explicit length is needed because the data begins with a zero byte, at which a plain
        // C string would end.
        raw(srv.port(), QByteArray("\x00\xff\r\n\r\nGARBAGE / HTTP/9\r\n\r\n", 22));
        // The announced length does not fit in 32 bits, and no body follows it.
        raw(srv.port(), "GET /timezone?lat=1&lng=2 HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n");
        QVERIFY(srv.running());
        QCOMPARE(get(net_, srv.base() + "/findNearbyPlaceName?lat=-0.5&lng=100").status, 200);
    }

    // `--feed` replaces the server's own address as the feed, so the proxy must accept this
    // in-process feed and refuse the server itself.
    void proxyForwardsToTheFeedOnlyWithinItsLimits() {
        QHttpServer feed;
        feed.route("/ig/api", [](const QHttpServerRequest&) {
            return QHttpServerResponse("application/xml", "<xml_api_reply><weather/></xml_api_reply>");
        });
        feed.route("/ig/api/big", [](const QHttpServerRequest&) {
            return QHttpServerResponse("application/xml", QByteArray(2 * 1024 * 1024, 'x'));
        });
        feed.route("/ig/api/moved", [](const QHttpServerRequest&) {
            QHttpServerResponse r("text/plain", "moved", QHttpServerResponse::StatusCode::Found);
            r.setHeader("Location", "http://127.0.0.1:1/ig/api");
            return r;
        });
        // Port 0 again asks for a free port; `listen()` returns the one it got, or 0 on failure,
        // which the next line catches.
        const quint16 port = feed.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        const QString f = QStringLiteral("http://127.0.0.1:%1").arg(port);
        ServerProcess srv;
        QVERIFY(srv.start({"--feed", f}));
        const QString proxy = srv.base() + "/proxy.php?url=";
        Answer ok = get(net_, proxy + f + "/ig/api?weather=,,,1,2");
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.body, QByteArray("<xml_api_reply><weather/></xml_api_reply>"));
        QCOMPARE(get(net_, proxy + f + "/ig/api/big").status, 502);    // over the size cap
        QCOMPARE(get(net_, proxy + f + "/ig/api/moved").status, 502);  // redirects are not followed
        QCOMPARE(get(net_, proxy + srv.base() + "/ig/api?weather=,,,1,2").status, 400);  // itself is not the feed now
        QVERIFY(srv.running());
    }

    void weatherFromAnUpstreamService() {
        // An upstream forecast service on loopback, in the form the feed reads.
        QHttpServer upstream;
        QByteArray upstreamAnswer = R"({"current_weather":{"temperature":31.4,"weathercode":61,"is_day":1},
            "daily":{"weathercode":[95],"temperature_2m_max":[33.0],"temperature_2m_min":[24.5]}})";
        QString seenQuery;
        // Both locals are captured by reference: the test can read the query afterwards, and
        // changing `upstreamAnswer` later changes what the same route serves.
        upstream.route("/v1/forecast", [&](const QHttpServerRequest& req) {
            seenQuery = req.url().query();
            return QHttpServerResponse("application/json", upstreamAnswer);
        });
        const quint16 up = upstream.listen(QHostAddress::LocalHost, 0);
        QVERIFY(up);
        ServerProcess srv;
        QVERIFY(srv.start({"--weather-upstream", QStringLiteral("http://127.0.0.1:%1").arg(up)}));

        // The feed takes coordinates in millionths of a degree: 13756331 must reach the upstream
        // as 13.756331.
        Answer w = get(net_, srv.base() + "/ig/api?weather=,,,13756331,100501762");
        QCOMPARE(w.status, 200);
        QVERIFY(seenQuery.contains("latitude=13.756331"));
        QVERIFY(seenQuery.contains("longitude=100.501762"));
        QVERIFY(w.body.contains(R"(<temp_c data="31"/>)"));
        // Fahrenheit comes from the unrounded reading: 31.4 × 1.8 + 32 = 88.52, shown as 89.
        // Starting from the rounded 31 would give 87.8, shown as 88.
        QVERIFY(w.body.contains(R"(<temp_f data="89"/>)"));
        // Code 61 of the current weather gives the rain icon, and code 95 of the daily forecast
        // the thunderstorm one, so both parts of the upstream answer are covered.
        QVERIFY(w.body.contains(R"(<icon data="/ig/images/weather/rain.gif"/>)"));
        QVERIFY(w.body.contains(R"(<icon data="/ig/images/weather/thunderstorm.gif"/>)"));

        // An upstream answer that is not weather: no weather, not made up.
        upstreamAnswer = "<html>maintenance</html>";
        Answer junk = get(net_, srv.base() + "/ig/api?weather=,,,1,2");
        QCOMPARE(junk.status, 502);
        QVERIFY(!junk.body.contains("temp_c"));
    }
};

QTEST_MAIN(TestServer)
#include "test_server.moc"
