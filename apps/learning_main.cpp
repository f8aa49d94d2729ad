// The learning app: a window showing the root object on the stage.
#include "app.h"
#include "host.h"
#include "window.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// The debug trace reaches the terminal only when asked for: `--trace`, or
// QT_LOGGING_RULES="learning.trace.debug=true".
Q_LOGGING_CATEGORY(traceCategory, "learning.trace", QtInfoMsg)

namespace {
// Without XDG_RUNTIME_DIR Qt falls back to /tmp/runtime-USER with a warning on
// every start. Making that same private folder ourselves keeps a normal start
// quiet; a folder that is not ours, or open to others, is left for Qt to warn
// about.
void provideRuntimeDir() {
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) return;
    const char* user = std::getenv("USER");
    const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/runtime-" +
                           (user && *user ? QByteArray(user) : QByteArray::number(getuid()));
    ::mkdir(dir.constData(), 0700);
    struct stat st {};
    if (::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", dir);
}
}  // namespace

int main(int argc, char** argv) {
    provideRuntimeDir();
    QGuiApplication qapp(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("learning"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("English words for young children, with their Thai names."));
    cli.addHelpOption();
    QCommandLineOption assetsOpt(QStringLiteral("assets"), QStringLiteral("Asset tree to read (default: beside the program)."),
                                 QStringLiteral("dir"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."), QStringLiteral("size"),
                               QStringLiteral("1024x768"));
    QCommandLineOption traceOpt(QStringLiteral("trace"), QStringLiteral("Write the debug trace to stderr."));
    cli.addOption(assetsOpt);
    cli.addOption(sizeOpt);
    cli.addOption(traceOpt);
    cli.process(qapp);

    const QString root = cli.isSet(assetsOpt) ? cli.value(assetsOpt)
                                              : QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    plat::Host host(learning::appSettings(root));
    const bool echo = cli.isSet(traceOpt) || traceCategory().isDebugEnabled();
    host.trace().setEcho(echo);
    if (!host.loadBundledFonts()) {
        // Something is wrong with the installation: say so, trace or not.
        const QString line = QStringLiteral("no bundled fonts under %1").arg(root);
        host.trace().write(line);
        if (!echo) std::fprintf(stderr, "learning: %s\n", line.toLocal8Bit().constData());
    }

    const QStringList wh = cli.value(sizeOpt).split(u'x');
    QSize size(1024, 768);
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());
    auto app = learning::startApp(host);
    host.showWindow(size).setTitle(QStringLiteral("My First Words"));
    return qapp.exec();
}
