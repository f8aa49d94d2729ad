// The learning app: a window showing the root object on the stage.
#include "app.h"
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
    plat::assets::setRoot(root);
    if (!plat::fonts::loadBundled()) plat::trace::write(QStringLiteral("no bundled fonts under %1").arg(root));

    plat::Stage stage;
    plat::StageWindow window(stage);
    window.setTitle(QStringLiteral("My First Words"));
    const QStringList wh = cli.value(sizeOpt).split(u'x');
    QSize size(1024, 768);
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());
    window.resize(size);
    stage.setOutputSize(size);

    plat::scheduler().setFrameHandler([&window] {
        plat::advancePlayingClips();
        window.frame();
    });
    auto app = learning::startApp(stage);
    window.show();

    plat::RealTimeDriver driver;
    driver.start();
    return qapp.exec();
}
