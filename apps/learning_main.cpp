// The learning app: a window showing the root object on the stage.
#include "app.h"
#include "host.h"
#include "window.h"

#include <QCommandLineParser>
#include <QGuiApplication>

int main(int argc, char** argv) {
    QGuiApplication qapp(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("learning"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("English words for young children, with their Thai names."));
    cli.addHelpOption();
    QCommandLineOption assetsOpt(QStringLiteral("assets"), QStringLiteral("Asset tree to read (default: beside the program)."),
                                 QStringLiteral("dir"));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."), QStringLiteral("size"),
                               QStringLiteral("1024x768"));
    cli.addOption(assetsOpt);
    cli.addOption(sizeOpt);
    cli.process(qapp);

    const QString root = cli.isSet(assetsOpt) ? cli.value(assetsOpt)
                                              : QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    plat::Host host(learning::appSettings(root));
    if (!host.loadBundledFonts()) host.trace().write(QStringLiteral("no bundled fonts under %1").arg(root));

    const QStringList wh = cli.value(sizeOpt).split(u'x');
    QSize size(1024, 768);
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());
    auto app = learning::startApp(host);
    host.showWindow(size).setTitle(QStringLiteral("My First Words"));
    return qapp.exec();
}
