// The rendezvous node: a plain node of the members' network that stays up, so
// that members find each other through it. It knows the members' value types,
// so it keeps their records and messages only as long as they live.
//
//   rendezvous [--port N] [--bind ADDR] [--key DEVELOPER-KEY] [--detach]
//
// Listens on ADDR:N (127.0.0.1:4222 by default; port 0 picks a free one) and
// prints the address it listens on once it does. Runs until SIGTERM or SIGINT,
// or until the process that started it is gone, so that a test or script that
// dies leaves no node behind; with --detach it outlives its starter (a script
// that starts it in the background and stops it later by pid).
#include "wire.h"

#include <opendht/dhtrunner.h>
#include <opendht/network_utils.h>

#include <QString>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

using namespace plat::peer::dhtnet;

static int usage() {
    std::fprintf(stderr, "usage: rendezvous [--port N] [--bind ADDR] [--key DEVELOPER-KEY] [--detach]\n");
    return 2;
}

int main(int argc, char** argv) {
    const pid_t starter = getppid();
    int port = kDefaultPort;
    std::string bind = "127.0.0.1";
    QString key;
    bool detach = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--detach") {
            detach = true;
            continue;
        }
        if (i + 1 >= argc) return usage();
        if (a == "--port") {
            char* end = nullptr;
            const long p = std::strtol(argv[++i], &end, 10);
            if (!end || *end || p < 0 || p > 65535) return usage();
            port = int(p);
        } else if (a == "--bind") {
            bind = argv[++i];
        } else if (a == "--key") {
            key = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage();
        }
    }

    // Block the stop signals before the runner starts its threads, so that
    // only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The starter's end is a stop signal too; one that ended before this
    // line was reached is seen as a new parent.
    if (!detach && (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != starter)) return 0;

    dht::DhtRunner runner;
    dht::DhtRunner::Config config;
    config.threaded = true;
    config.dht_config.node_config.network = networkIdOf(key);
    try {
        config.bind4 = dht::SockAddr::resolve(bind, std::to_string(port)).at(0);
    } catch (const std::exception&) {
        std::fprintf(stderr, "rendezvous: cannot use address %s\n", bind.c_str());
        return 1;
    }
    // On loopback every member comes from the same address, so a limit per
    // address would throttle the whole group as if it were one client.
    if (config.bind4.isLoopback()) config.dht_config.node_config.max_peer_req_per_sec = -1;
    dht::DhtRunner::Context context;
    try {
        context.sock = std::make_unique<dht::net::UdpSocket>(config.bind4, dht::SockAddr{});
        runner.run(config, std::move(context));
        registerTypes(runner);  // the runner holds its types only once it runs
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rendezvous: cannot listen on %s:%d: %s\n", bind.c_str(), port, e.what());
        return 1;
    }
    std::printf("rendezvous listening on %s\n", runner.getBound(AF_INET).toString().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    runner.join();
    return 0;
}
