// assetgen: draws the app's asset tree (backgrounds, buttons, word pictures,
// colouring pages, jigsaw pieces, XML lists) and copies the run-time fonts.
//
//   assetgen --content DIR --out DIR [--font FILE]... [-j N]

#include "art.h"
#include "content.h"
#include "jobs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

// Reads the command line, the words and the fonts, then runs a list of drawing and copying jobs on
// a pool of threads that write through one shared Output. The checks come first, so a bad word
// list or font ends the run before any output file is made. Workers take job numbers from an
// atomic counter, while a mutex in Output guards the error list and file count. The main thread
// serves them until the last has finished, then joins them and reports. These paths are used only
// when no --font is given.
const char *const kDefaultFonts[] = {
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf",
    "/usr/share/fonts/truetype/andika/Andika-Regular.ttf",
    "/usr/share/fonts/truetype/andika/Andika-Bold.ttf",
    "/usr/share/fonts/truetype/tlwg/Loma.ttf",
    "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf",
};

// Returns 2 so that main can pass it straight on as the exit status; failures after the arguments
// are read give 1.
int usage(const char *msg)
{
    std::fprintf(stderr, "assetgen: %s\nusage: assetgen --content DIR --out DIR [--font FILE]... [-j N]\n", msg);
    return 2;
}

} // namespace

// --- Output ------------------------------------------------------------------

QString Output::prepare(const QString &relPath)
{
    const QString path = m_root + QLatin1Char('/') + relPath;
    // The lock covers making the folder as well as the error list, so workers do not create the
    // same folder at once. It must end with this method, because callers lock the same mutex again
    // after writing and it is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        m_errors << QStringLiteral("cannot create folder %1").arg(dir);
    // Returned even if the folder could not be made; the caller still tries to write and records
    // that result separately.
    return path;
}

void Output::image(const QImage &img, const QString &relPath)
{
    const QString path = prepare(relPath);
    // Only .jpg, in any letter case, selects JPEG; any other ending is written as PNG.
    const bool jpeg = relPath.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    bool ok;
    if (jpeg) {
        // JPEG has no alpha: flatten onto white first.
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            // The inner block destroys the painter before flat is saved.
            QPainter p(&flat);
            p.drawImage(0, 0, img);
        }
        ok = flat.save(path, "JPEG", 88);
    } else {
        // Pictures with no see-through pixel are stored without alpha.
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        // The 32-bit format makes each row an array of QRgb, which the cast relies on. The first
        // pixel with alpha below 255 ends both loops.
        bool opaque = true;
        for (int y = 0; y < argb.height() && opaque; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x)
                if (qAlpha(line[x]) != 255) {
                    opaque = false;
                    break;
                }
        }
        ok = (opaque ? argb.convertToFormat(QImage::Format_RGB32) : argb).save(path, "PNG");
    }
    // Taken only after encoding, so workers can compress images in parallel.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ok)
        m_errors << QStringLiteral("cannot write %1").arg(path);
    else
        ++m_written;
}

void Output::bytes(const QByteArray &data, const QString &relPath)
{
    const QString path = prepare(relPath);
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target on commit. If an earlier step
    // fails, commit is skipped and an existing file stays as it was.
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!ok)
        m_errors << QStringLiteral("cannot write %1").arg(path);
    else
        ++m_written;
}

void Output::copy(const QString &source, const QString &relPath)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        // fail and bytes lock the mutex themselves, so copy must not hold it.
        fail(QStringLiteral("cannot read %1").arg(source));
        return;
    }
    bytes(in.readAll(), relPath);
}

void Output::fail(const QString &message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors << message;
}

QStringList Output::errors() const
{
    // Returns a copy made under the lock. The mutex is mutable so that const methods can lock it.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

int Output::written() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

// --- main --------------------------------------------------------------------

int main(int argc, char **argv)
{
    // Has to happen before QGuiApplication is built, which is when Qt picks its platform plugin. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing here needs a run-time folder; point Qt at one so it stays quiet.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/assetgen-runtime-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromLocal8Bit(dir));
        QFile::setPermissions(QString::fromLocal8Bit(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir);
    }
    QGuiApplication app(argc, argv);

    QString contentDir, outDir;
    QStringList fonts;
    int threads = int(std::thread::hardware_concurrency());
    // Qt has already removed the options it handles itself, such as -platform.
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves i on to the value, so the loop does not read it as an option. At the end of the
        // list it returns false and leaves *dst alone.
        auto value = [&](QString *dst) {
            if (i + 1 >= args.size())
                return false;
            *dst = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--content")) {
            if (!value(&contentDir)) return usage("--content needs a folder");
        } else if (a == QLatin1String("--out")) {
            if (!value(&outDir)) return usage("--out needs a folder");
        } else if (a == QLatin1String("--font")) {
            if (!value(&v)) return usage("--font needs a file");
            fonts << v;
        } else if (a == QLatin1String("-j")) {
            if (!value(&v)) return usage("-j needs a number");
            threads = v.toInt();
        } else {
            return usage(qPrintable(QStringLiteral("unknown argument %1").arg(a)));
        }
    }
    if (contentDir.isEmpty() || outDir.isEmpty())
        return usage("--content and --out are required");
    if (fonts.isEmpty())
        for (const char *f : kDefaultFonts)
            fonts << QString::fromUtf8(f);
    // Also covers hardware_concurrency returning 0 and a -j value that is not a number, which
    // toInt turns into 0: both give one thread.
    threads = std::clamp(threads, 1, 64);

    QString error;
    QVector<Word> words;
    if (!loadWords(contentDir + QStringLiteral("/words.tsv"), &words, &error)) {
        std::fprintf(stderr, "assetgen: %s\n", qPrintable(error));
        return 1;
    }
    if (!art::loadFonts(fonts, &error)) {
        std::fprintf(stderr, "assetgen: %s\n", qPrintable(error));
        return 1;
    }
    // The emoji font must really draw colour pictures here.
    for (const Word &w : words) {
        const QImage e = art::emoji(w.emoji);
        if (e.isNull() || e.width() < 40) {
            std::fprintf(stderr, "assetgen: the emoji font draws nothing for word %d (%s)\n", w.number,
                         qPrintable(w.english));
            return 1;
        }
    }

    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "assetgen: cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    Output out(QDir(outDir).absolutePath());

    Jobs jobs;
    addBackgroundJobs(jobs);
    addButtonJobs(jobs);
    addLineArtJobs(jobs);
    addPictureJobs(jobs, words);
    // Captures words by value, so the job does not depend on the local variable; QVector shares
    // its data, which keeps the copy cheap.
    jobs.push_back([words](Output &o) { o.bytes(fillWordXml(words), QStringLiteral("FillWord_Game/fillword.xml")); });
    jobs.push_back([words](Output &o) { o.bytes(quizXml(words), QStringLiteral("Quiz_Game/quiz.xml")); });
    for (const QString &f : fonts) {
        const QString name = QFileInfo(f).fileName();
        if (name.startsWith(QLatin1String("NotoColorEmoji")))
            continue; // drawn into the art, not loaded by the app
        jobs.push_back([f, name](Output &o) { o.copy(f, QStringLiteral("Library/fonts/") + name); });
    }

    std::atomic<size_t> next{0};
    // Starts at the full count, not at 0, so the main thread cannot take the work as finished
    // before the workers have begun.
    std::atomic<int> running{threads};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // next++ gives each worker a different index. The job list no longer changes, so it is
            // read without a lock. A worker that gets an index past the end leaves.
            for (size_t i = next++; i < jobs.size(); i = next++)
                jobs[i](out);
            // Counted down before the wake-up, so the main thread finds the new count when it
            // looks.
            --running;
            art::wakeMainThread();
        });
    // The main thread shapes the workers' text while they draw.
    art::serveMainThread([&] { return running.load() == 0; });
    // Joining comes after serving, as workers may still need the main thread for their text.
    for (std::thread &t : pool)
        t.join();

    const QStringList errors = out.errors();
    // Files already written stay in place even when other jobs failed.
    for (const QString &e : errors)
        std::fprintf(stderr, "assetgen: %s\n", qPrintable(e));
    if (!errors.isEmpty())
        return 1;
    std::printf("assetgen: wrote %d files into %s\n", out.written(), qPrintable(outDir));
    return 0;
}
