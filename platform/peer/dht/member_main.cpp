// One member of the real peer network as a process of its own, for tests,
// benchmarks and trying the network by hand. It connects, joins the peer
// map's group and reports what happens on stdout, one line each:
//
//   connected <peer id>           the connection is up
//   failed | closed | invalid     the connection ended
//   joined                        in the group
//   neighbor+ <peer id>           a neighbour connected
//   neighbor- <peer id>           a neighbour disconnected
//   posting <peer id> <ms>        a posting arrived; <ms> since it was sent
//   directed <peer id> <text>     a directed message arrived
//   trace <line>                  a dropped message or another trace line
//
// Commands on stdin, one per line:
//   post <text>                   posts the text to the group
//   send <group address> <text>   sends the text toward the address
//   quit
//
//   peer-member --url rtmfp://HOST[:PORT]/KEY [--bind ADDR] [--lan]
//               [--post-every MS] [--post-bytes N]
//
// With --post-every the member posts every MS milliseconds a payload of N
// bytes (300 by default) carrying its send time, as the presence posts do.
//
// It ends with the process that started it (or when its stdin closes), so
// that a test or benchmark that dies leaves no member behind.
#include "dhtpeer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace plat::peer;
using namespace plat::peer::dhtnet;

namespace {

void out(const QString& line) {
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

QByteArray timedPayload(int bytes) {
    QByteArray p = QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ';
    if (p.size() < bytes) p += QByteArray(bytes - p.size(), 'x');
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t starter = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != starter) return 0;
    QCoreApplication app(argc, argv);
    QString url, bind = QStringLiteral("127.0.0.1");
    bool lan = false;
    int postEvery = 0, postBytes = 300;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--url" && hasValue) url = args[++i];
        else if (a == "--bind" && hasValue) bind = args[++i];
        else if (a == "--lan") lan = true;
        else if (a == "--post-every" && hasValue) postEvery = args[++i].toInt();
        else if (a == "--post-bytes" && hasValue) postBytes = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: peer-member --url URL [--bind ADDR] [--lan] [--post-every MS] [--post-bytes N]\n");
            return 2;
        }
    }
    if (url.isEmpty()) return 2;

    NetOptions options;
    options.bindAddress = bind == "any" ? QString() : bind;
    options.lanDiscovery = lan;
    options.trace = [](const QString& line) { out("trace " + line); };
    DhtPeerService service(
        [](std::function<void()> fn) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection); },
        options);
    auto conn = service.createConnection();
    std::shared_ptr<Group> group;
    QTimer poster;

    conn->onNotice({}, [&](const ConnectionEvent& e) {
        switch (e.notice) {
        case ConnectionNotice::ConnectSuccess:
            out("connected " + conn->nearId());
            group = conn->joinGroup([] {
                GroupSpecifier g(QStringLiteral("p2pvideochat"));
                g.posting = g.routing = g.serverChannel = g.ipMulticast = true;
                g.multicastAddress = QStringLiteral("239.255.255.254:30000");
                return g.toText();
            }());
            group->onNotice({}, [&](const GroupEvent& ev) {
                switch (ev.notice) {
                case GroupNotice::NeighborConnected: out("neighbor+ " + ev.peerId); break;
                case GroupNotice::NeighborDisconnected: out("neighbor- " + ev.peerId); break;
                case GroupNotice::PostingReceived: {
                    const qint64 sent = ev.message.left(ev.message.indexOf(' ')).toLongLong();
                    out("posting " + ev.peerId + ' ' +
                        QString::number(sent ? QDateTime::currentMSecsSinceEpoch() - sent : -1));
                    break;
                }
                case GroupNotice::DirectedReceived:
                    out("directed " + ev.peerId + ' ' + QString::fromUtf8(ev.message));
                    break;
                }
            });
            break;
        case ConnectionNotice::GroupConnected:
            out("joined");
            if (postEvery > 0) {
                QObject::connect(&poster, &QTimer::timeout, [&] {
                    if (group) group->post(timedPayload(postBytes));
                });
                poster.start(postEvery);
            }
            break;
        case ConnectionNotice::ConnectFailed: out("failed"); break;
        case ConnectionNotice::ConnectClosed: out("closed"); break;
        case ConnectionNotice::InvalidApp: out("invalid"); break;
        default: out("notice " + e.detail); break;
        }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, stdin)) {
            app.quit();  // stdin closed: whoever started us is gone
            return;
        }
        const QString line = QString::fromUtf8(buf).trimmed();
        if (line == "quit") app.quit();
        else if (line.startsWith("post ") && group) group->post(line.mid(5).toUtf8());
        else if (line.startsWith("send ") && group) {
            const QString rest = line.mid(5);
            out("sent " + group->sendToNearest(rest.section(' ', 1).toUtf8(), rest.section(' ', 0, 0)));
        }
    });

    conn->connect(url);
    const int rc = app.exec();
    if (group) group->close();
    conn->close();
    return rc;
}
