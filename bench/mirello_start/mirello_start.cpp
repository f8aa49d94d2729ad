// The profile card app's start with a stored session: from launching the
// program to the first paint with the card complete (picture, texts, layout),
// and the resident memory then. Against the local web services on loopback
// (the Facebook log-in stand-in and its Graph resources), which the bench
// starts and stops itself.
//
// The program starts itself again as a child for every run, so the figure
// includes loading the program, Qt and the web engine's libraries, the
// window, checking the session against the Graph service and loading the
// picture. The session is made once beforehand, through the stand-in's Allow
// (not counted), and handed to each child on a pipe: the access token goes
// into an in-memory encrypted store (the keyring's read is not counted), the
// user id into a plain store in a temporary folder.
//
//   bench_mirello_start [--runs N]
#include "../proc_stats.h"
#include "FacebookClient.h"
#include "Mirello.h"
#include "appsettings.h"
#include "device/services.h"
#include "fakes/fake_stores.h"
#include "file_local_store.h"
#include "host.h"
#include "stage_widget.h"
#include "webengine_view.h"
#include "owned_process.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const QString kAppId = QString::fromLatin1(appcfg::kLocalFacebookAppId);
const QString kUser = QStringLiteral("1001");  // the stand-in's profile with every field

using bench::monotonicNs;
using bench::residentKb;

// The child: the app's own start (as mirello's main does), with the session
// already stored. Reads "BASE TOKEN" from stdin.
int child(int argc, char** argv, const char* storeDir) {
    char line[2048] = {};
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    const QStringList given = QString::fromLatin1(line).trimmed().split(u' ');
    if (given.size() != 2) return 2;
    const QString base = given[0];

    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::prepareWebEngine();
    QApplication qapp(argc, argv);
    plat::HostSettings hs;
    hs.scaleMode = plat::ScaleMode::NoScale;
    hs.align = plat::StageAlign::TopLeft;
    plat::Host host(hs);
    host.trace().setEcho(false);
    plat::installQtDeviceServices(host.services(), host.scheduler());
    plat::StageWidget& window = plat::showWidgetWindow(host, {1024, 768}, QStringLiteral("bench"));
    auto webViews = std::make_shared<plat::WebEngineViews>(host.scheduler(), host.stage(), &window);
    host.services().webViews = webViews;
    plat::FileLocalStore plain(QString::fromLocal8Bit(storeDir));
    testing::FakeEncryptedStore keyring(host.scheduler());
    keyring.write(fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey, given[1], host.scope());
    fb::FacebookConfig fbc;
    fbc.graphUrl = base;
    fbc.dialogUrl = base + QStringLiteral("/dialog/oauth");
    fb::FacebookClient facebook(host.scheduler(), host.scope(), *host.services().web, plain, keyring, host.trace(), fbc);
    auto app = mirello::startMirelloApp({&host, webViews.get(), &facebook, kAppId});

    // Done at the first paint after the card is whole.
    int paintsBefore = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto& card = app->profileContainer;
        if (paintsBefore < 0) {
            if (card && card->isOnStage() && app->contentLoader) paintsBefore = host.stage().framesPainted();
            return;
        }
        if (host.stage().framesPainted() > paintsBefore) {
            std::printf("READY %lld %ld\n", monotonicNs(), residentKb());
            std::fflush(stdout);
            std::_Exit(0);  // the figure is taken; tearing down is not part of it
        }
    });
    poll.start(1);
    QTimer::singleShot(20000, &qapp, [] {
        std::printf("NO CARD\n");
        std::_Exit(1);
    });
    return qapp.exec();
}

// Signs user 1001 in once through the stand-in's dialog; returns the token.
QString signIn(const QString& base) {
    QNetworkAccessManager net;
    auto wait = [](QNetworkReply* r) {
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const QString redirect = base + QStringLiteral("/connect/login_success.html");
    QUrl dialog(base + QStringLiteral("/dialog/oauth"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), kAppId);
    q.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("token"));
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("bench"));
    q.addQueryItem(QStringLiteral("scope"), QStringLiteral("user_website"));
    dialog.setQuery(q);
    QNetworkReply* page = net.get(QNetworkRequest(dialog));
    wait(page);
    const QString id = QRegularExpression(QStringLiteral("name=\"request\" value=\"([0-9a-f]+)\""))
                           .match(QString::fromUtf8(page->readAll()))
                           .captured(1);
    page->deleteLater();
    if (id.isEmpty()) return {};
    QNetworkRequest post{QUrl(base + QStringLiteral("/dialog/oauth"))};
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* granted = net.post(post, "request=" + id.toLatin1() + "&user=" + kUser.toLatin1() + "&choice=allow");
    wait(granted);
    const QUrl to(QString::fromUtf8(granted->rawHeader("Location")));
    granted->deleteLater();
    return QUrlQuery(to.fragment()).queryItemValue(QStringLiteral("access_token"));
}

struct Run {
    double ms;
    long rssKb;
};

bool runOnce(const char* self, const std::string& storeDir, const std::string& given, Run& out) {
    int in[2], outp[2];
    if (pipe(in) != 0 || pipe(outp) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, outp[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, outp[0]);
    std::vector<char*> args = {const_cast<char*>(self), const_cast<char*>("--child"),
                               const_cast<char*>(storeDir.c_str()), nullptr};
    pid_t pid = 0;
    const long long t0 = monotonicNs();
    const int rc = posix_spawn(&pid, self, &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(outp[1]);
    if (rc != 0) {
        close(in[1]);
        close(outp[0]);
        return false;
    }
    const std::string line = given + "\n";
    const bool sent = write(in[1], line.data(), line.size()) == ssize_t(line.size());
    close(in[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(outp[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(outp[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto at = text.find("READY ");
    if (!sent || at == std::string::npos) {
        std::fprintf(stderr, "child: %s (status %d)\n", text.c_str(), status);
        return false;
    }
    long long ready = 0;
    long rss = 0;
    if (std::sscanf(text.c_str() + at, "READY %lld %ld", &ready, &rss) != 2) return false;
    out = {double(ready - t0) / 1e6, rss};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return child(1, argv, argv[2]);
    int runs = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[++i]));

    QCoreApplication qapp(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    testsupport::endsWithUs(server);
    server.start(QStringLiteral(SERVER_BIN), {QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                              QStringLiteral("0"), QStringLiteral("--port-file"), dir.path() + "/port",
                                              QStringLiteral("--facebook-app-id"), kAppId});
    for (int i = 0; i < 1000 && QFile(dir.path() + "/port").size() == 0; ++i) QThread::msleep(10);
    QFile pf(dir.path() + "/port");
    if (!pf.open(QIODevice::ReadOnly)) {
        std::printf("the local server did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(pf.readAll().trimmed());
    auto stop = [&server] {
        server.terminate();
        if (!server.waitForFinished(5000)) server.kill();
        server.waitForFinished(2000);
    };
    const QString token = signIn(base);
    if (token.isEmpty()) {
        std::printf("the stand-in gave no session\n");
        stop();
        return 1;
    }
    // The plain half of the session: the user id, where the app's client keeps it.
    const QString stores = dir.path() + "/stores";
    {
        plat::FileLocalStore plain(stores);
        plain.setValue(fb::FacebookClient::kStore, fb::FacebookClient::kUidKey, kUser);
        plain.flush(fb::FacebookClient::kStore);
    }

    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    const std::string given = (base + u' ' + token).toStdString();
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
        Run r{};
        if (!runOnce(self, stores.toStdString(), given, r)) {
            std::printf("run %d: the card never completed\n", i + 1);
            stop();
            return 1;
        }
        std::printf("run %d: %.1f ms, %.1f MB resident\n", i + 1, r.ms, r.rssKb / 1024.0);
        all.push_back(r);
    }
    stop();
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    long maxRss = 0;
    for (const Run& r : all) maxRss = std::max(maxRss, r.rssKb);
    std::printf("start to the complete card with a stored session: median %.1f ms (best %.1f, worst %.1f) over %d runs\n",
                all[all.size() / 2].ms, all.front().ms, all.back().ms, runs);
    std::printf("resident memory then: %.1f MB at most\n", maxRss / 1024.0);
    return 0;
}
