// Runs a fuzz target without libFuzzer, so the plain and the sanitizer builds
// check it as a test: every input of the saved corpus, then a fixed number of
// inputs made from the corpus by seeded random changes (bit flips, byte
// values that often matter, cuts, copies, splices), so a run is repeatable.
//
//   FUZZ_RUNS=N      the number of made inputs (default 20000, fewer for
//                    targets that write files)
//   FUZZ_SEED=S      their seed
//   <target> FILE... runs just those inputs (a crash found by tools/fuzz)
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

int runOne(const QByteArray& b) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()));
}

QByteArray mutate(std::mt19937_64& rng, const std::vector<QByteArray>& corpus) {
    auto pick = [&](std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng) : 0; };
    QByteArray b = corpus.empty() ? QByteArray() : corpus[pick(corpus.size())];
    static const unsigned char interesting[] = {0x00, 0x01, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1f, 0x20, 0x3f,
                                                0x40, 0x5f, 0x60, 0x7f, 0x80, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1,
                                                0xd8, 0xf4, 0xf5, 0xf9, 0xfa, 0xfb, 0xff, '<', '>', '&',
                                                '"', '=', '%', '/', '[', ']', '{', '}', ':', ','};
    const int changes = 1 + int(pick(6));
    for (int c = 0; c < changes; ++c) {
        const std::size_t n = std::size_t(b.size());
        switch (pick(8)) {
        case 0:
            if (n) b[qsizetype(pick(n))] ^= char(1u << pick(8));
            break;
        case 1:
            if (n) b[qsizetype(pick(n))] = char(interesting[pick(sizeof interesting)]);
            break;
        case 2:
            b.insert(qsizetype(pick(n + 1)), char(interesting[pick(sizeof interesting)]));
            break;
        case 3:
            if (n) {
                const std::size_t at = pick(n);
                b.remove(qsizetype(at), qsizetype(1 + pick(std::min<std::size_t>(n - at, 16))));
            }
            break;
        case 4:
            if (n) b.truncate(qsizetype(pick(n)));
            break;
        case 5:
            if (n) {  // a piece of itself, copied somewhere else
                const std::size_t at = pick(n), len = 1 + pick(std::min<std::size_t>(n - at, 64));
                b.insert(qsizetype(pick(n + 1)), b.mid(qsizetype(at), qsizetype(len)));
            }
            break;
        case 6:
            if (!corpus.empty()) {  // the head of this one, the tail of another
                const QByteArray& o = corpus[pick(corpus.size())];
                b = b.left(qsizetype(pick(n + 1))) + o.mid(qsizetype(pick(std::size_t(o.size()) + 1)));
            }
            break;
        case 7:
            if (n) b[qsizetype(pick(n))] = char(pick(256));
            break;
        }
        if (b.size() > 64 * 1024) b.truncate(64 * 1024);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            QFile f(QString::fromLocal8Bit(argv[i]));
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            runOne(f.readAll());
        }
        std::printf("%d inputs ran\n", argc - 1);
        return 0;
    }
    std::vector<QByteArray> corpus;
    const QDir dir(QStringLiteral(FUZZ_CORPUS_DIR));
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly)) corpus.push_back(f.readAll());
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "no corpus in %s\n", FUZZ_CORPUS_DIR);
        return 2;
    }
    for (const QByteArray& b : corpus) runOne(b);
    bool ok = false;
    int runs = qEnvironmentVariableIntValue("FUZZ_RUNS", &ok);
    if (!ok || runs < 0) runs = FUZZ_DEFAULT_RUNS;
    const quint64 seed = qEnvironmentVariableIsSet("FUZZ_SEED") ? qEnvironmentVariable("FUZZ_SEED").toULongLong() : 20261226;
    std::mt19937_64 rng(seed);
    for (int i = 0; i < runs; ++i) runOne(mutate(rng, corpus));
    std::printf("%zu saved inputs and %d made ones (seed %llu) ran clean\n", corpus.size(), runs,
                static_cast<unsigned long long>(seed));
    return 0;
}
