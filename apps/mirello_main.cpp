// The profile card app: a window showing its root object on a stage that
// follows the window, with the device services on Qt.
//   mirello [--settings FILE] [--trace] [--size WIDTHxHEIGHT]
#include "FacebookClient.h"
#include "Mirello.h"
#include "appsettings.h"
#include "device/services.h"
#include "file_local_store.h"
#include "host.h"
#include "keychain_store.h"
#include "stage_widget.h"
#include "webengine_view.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSysInfo>

int main(int argc, char** argv) {
    plat::prepareWebEngine();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirello"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Your profile card, from your Facebook profile."));
    cli.addHelpOption();
    QCommandLineOption settingsOpt(QStringLiteral("settings"), QStringLiteral("Settings file to read (default: %1).")
                                                                   .arg(appcfg::settingsPath(appcfg::App::ProfileCard)),
                                   QStringLiteral("file"));
    QCommandLineOption traceOpt(QStringLiteral("trace"), QStringLiteral("Write the debug trace to stderr."));
    QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."), QStringLiteral("size"),
                               QStringLiteral("1024x768"));
    cli.addOptions({settingsOpt, traceOpt, sizeOpt});
    cli.process(qapp);

    plat::HostSettings hs;
    hs.scaleMode = plat::ScaleMode::NoScale;
    hs.align = plat::StageAlign::TopLeft;
    plat::Host host(hs);
    host.trace().setEcho(cli.isSet(traceOpt));
    const QString arch = QSysInfo::currentCpuArchitecture();
    host.stage().setCpuArchitecture(arch.startsWith(QLatin1String("arm")) ? QStringLiteral("ARM") : QStringLiteral("x86"));

    const QStringList wh = cli.value(sizeOpt).split(u'x');
    QSize size(1024, 768);
    if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());

    auto& services = host.services();
    plat::installQtDeviceServices(services, host.scheduler());
    plat::WidgetRun run(host, size, QStringLiteral("Mirello"));
    auto webViews = std::make_shared<plat::WebEngineViews>(host.scheduler(), host.stage(), &run.widget());
    services.webViews = webViews;
    auto localStore = std::make_shared<plat::FileLocalStore>(plat::FileLocalStore::defaultFolder(QStringLiteral("touchapps")));
    services.localStore = localStore;
    auto keyring = std::make_shared<plat::KeychainStore>(host.scheduler(), QStringLiteral("touchapps"));
    services.encryptedStore = keyring;

    const appcfg::AppSettings settings = appcfg::AppSettings::load(appcfg::App::ProfileCard, cli.value(settingsOpt));
    fb::FacebookConfig fbc;
    fbc.graphUrl = settings.value(appcfg::key::FacebookGraphUrl);
    fbc.dialogUrl = settings.value(appcfg::key::FacebookDialogUrl);
    fb::FacebookClient facebook(host.scheduler(), host.scope(), *services.web, *localStore, *keyring, host.trace(), fbc);

    auto app = mirello::startMirelloApp({&host, webViews.get(), &facebook, settings.value(appcfg::key::FacebookAppId)});
    const int code = qapp.exec();
    // The root goes before the services it runs on.
    host.stage().top()->removeChildren();
    app.reset();
    return code;
}
