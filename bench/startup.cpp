// Start-up: from process start to the first frame painted with the main menu
// complete (background, the three pictures and the owl all in place), and the
// resident memory at that moment.
//
// The program starts itself again as a child for every run, so the figure
// includes loading the program and its libraries, starting Qt, the fonts, the
// window and the pictures, as a child tapping the app's icon would see it.
//
//   bench_startup [--runs N] [--assets DIR] [--phases]
//
// With --phases each run also shows when the steps of the start ended (Qt
// started, fonts loaded, the app built, the window shown, first paint).
//
// The asset tree defaults to $LEARNING_ASSETS, else the build's own tree. The
// child runs on the offscreen platform unless a display is set.
#include "proc_stats.h"
#include "app.h"
#include "host.h"
#include "window.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using bench::monotonicNs;
using bench::residentKb;

std::string assetRoot(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--assets") == 0) return argv[i + 1];
    if (const char* env = std::getenv("LEARNING_ASSETS"); env && *env) return env;
    return BENCH_ASSET_DIR;
}

std::shared_ptr<learning::LearningApp> g_app;

bool mainMenuComplete() {
    if (!g_app) return false;
    const auto& m = g_app->menus;
    for (const auto& l : {m.MainMenu_Loader, m.MainMenu_WORD_Loader, m.MainMenu_GAME_Loader, m.MainMenu_PAINT_Loader})
        if (!l || !l->loaded() || !l->isOnStage()) return false;
    return m.MainMenu_MASCOT && m.MainMenu_MASCOT->isOnStage();
}

// The child: the learning app's own start-up, as in its main program; the
// first frame painted with the menu whole gives the figure.
// With --phases the child also reports when each step of the start ended.
void phase(const char* name) { std::printf("PHASE %s %lld\n", name, monotonicNs()); }

int child(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    phase("main");
    QGuiApplication qapp(argc, argv);
    phase("qt");
    plat::Host host(learning::appSettings(QString::fromStdString(assetRoot(argc, argv))));
    host.trace().setEcho(false);
    host.loadBundledFonts();
    phase("fonts");
    g_app = learning::startApp(host);
    phase("app");
    bool complete = false;
    int paints = 0;
    host.showWindow(QSize(1024, 768))
        .setPaintHooks([&complete] { complete = mainMenuComplete(); },  // what this frame is painted from
                       [&complete, &paints] {
                           if (++paints == 1) phase("first-paint");
                           if (!complete) return;
                           std::printf("READY %lld %ld\n", monotonicNs(), residentKb());
                           std::fflush(stdout);
                           std::_Exit(0);  // the figure is taken; tearing down is not part of it
                       });
    phase("window");
    return qapp.exec();
}

struct Run {
    double ms;
    long rssKb;
    std::string phases;  // when each step ended, ms after the launch
};

bool runOnce(char* self, int argc, char** argv, Run& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> args = {self, const_cast<char*>("--child")};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    pid_t pid = 0;
    const long long t0 = monotonicNs();
    const int rc = posix_spawn(&pid, self, &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto at = text.find("READY ");
    if (at == std::string::npos) return false;
    out.phases.clear();
    for (size_t p = text.find("PHASE "); p != std::string::npos; p = text.find("PHASE ", p + 1)) {
        char name[32] = {};
        long long ns = 0;
        if (std::sscanf(text.c_str() + p, "PHASE %31s %lld", name, &ns) == 2)
            out.phases += std::string(name) + " " + std::to_string(int(double(ns - t0) / 1e6)) + "  ";
    }
    long long ready = 0;
    long rss = 0;
    if (std::sscanf(text.c_str() + at, "READY %lld %ld", &ready, &rss) != 2) return false;
    out.ms = double(ready - t0) / 1e6;
    out.rssKb = rss;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--child") == 0) return child(argc, argv);

    int runs = 7;
    bool phases = false;
    std::vector<char*> pass;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--phases") == 0) {
            phases = true;
            continue;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        pass.push_back(argv[i]);
    }
    pass.insert(pass.begin(), argv[0]);

    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;

    std::printf("asset tree: %s\n", assetRoot(argc, argv).c_str());
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) {
        Run r{};
        if (!runOnce(self, int(pass.size()), pass.data(), r)) {
            std::printf("run %d: the main menu never completed\n", i + 1);
            return 1;
        }
        std::printf("run %d: %.1f ms, %.1f MB resident\n", i + 1, r.ms, r.rssKb / 1024.0);
        if (phases) std::printf("  ms after launch: %s\n", r.phases.c_str());
        all.push_back(r);
    }
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    const Run& med = all[all.size() / 2];
    long maxRss = 0;
    for (const Run& r : all) maxRss = std::max(maxRss, r.rssKb);
    std::printf("start-up to the complete main menu: median %.1f ms (best %.1f, worst %.1f) over %d runs\n", med.ms,
                all.front().ms, all.back().ms, runs);
    std::printf("resident memory then: %.1f MB at most (target: under 150 ms and 60 MB)\n", maxRss / 1024.0);
    return 0;
}
