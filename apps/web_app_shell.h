// What the two web-view apps (peer map, profile card) share in their main():
// the command line, a host whose stage follows the window, the window itself,
// and the Qt device services with web views, the plain store and the keyring.
//   APP [--settings FILE] [--trace] [--size WIDTHxHEIGHT]
#pragma once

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

#include <memory>

namespace apps {

class WebAppShell {
public:
    WebAppShell(int& argc, char** argv, const QString& name, const QString& description, appcfg::App app,
                const QString& windowTitle)
        : qapp_((plat::prepareWebEngine(), argc), argv) {
        QApplication::setApplicationName(name);
        QCommandLineParser cli;
        cli.setApplicationDescription(description);
        cli.addHelpOption();
        QCommandLineOption settingsOpt(QStringLiteral("settings"),
                                       QStringLiteral("Settings file to read (default: %1).").arg(appcfg::settingsPath(app)),
                                       QStringLiteral("file"));
        QCommandLineOption traceOpt(QStringLiteral("trace"), QStringLiteral("Write the debug trace to stderr."));
        QCommandLineOption sizeOpt(QStringLiteral("size"), QStringLiteral("Window size, WIDTHxHEIGHT."),
                                   QStringLiteral("size"), QStringLiteral("1024x768"));
        cli.addOptions({settingsOpt, traceOpt, sizeOpt});
        cli.process(qapp_);

        plat::HostSettings hs;
        hs.scaleMode = plat::ScaleMode::NoScale;
        hs.align = plat::StageAlign::TopLeft;
        host_ = std::make_unique<plat::Host>(hs);
        host_->trace().setEcho(cli.isSet(traceOpt));
        const QString arch = QSysInfo::currentCpuArchitecture();
        host_->stage().setCpuArchitecture(arch.startsWith(QLatin1String("arm")) ? QStringLiteral("ARM")
                                                                                : QStringLiteral("x86"));

        const QStringList wh = cli.value(sizeOpt).split(u'x');
        QSize size(1024, 768);
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());

        auto& services = host_->services();
        plat::installQtDeviceServices(services, host_->scheduler());
        plat::StageWidget& window = plat::showWidgetWindow(*host_, size, windowTitle);
        webViews = std::make_shared<plat::WebEngineViews>(host_->scheduler(), host_->stage(), &window);
        services.webViews = webViews;
        localStore = std::make_shared<plat::FileLocalStore>(plat::FileLocalStore::defaultFolder(QStringLiteral("touchapps")));
        services.localStore = localStore;
        keyring = std::make_shared<plat::KeychainStore>(host_->scheduler(), QStringLiteral("touchapps"));
        services.encryptedStore = keyring;
        settings = appcfg::AppSettings::load(app, cli.value(settingsOpt));
    }

    plat::Host& host() { return *host_; }

    // Runs the app until its window closes; the root goes before the
    // services it runs on.
    template <class Root>
    int exec(std::shared_ptr<Root>& root) {
        const int code = qapp_.exec();
        host_->stage().top()->removeChildren();
        root.reset();
        return code;
    }

private:
    // Declared first so that they go last: the services below use them.
    QApplication qapp_;
    std::unique_ptr<plat::Host> host_;  // also owns the window

public:
    std::shared_ptr<plat::WebEngineViews> webViews;
    std::shared_ptr<plat::FileLocalStore> localStore;
    std::shared_ptr<plat::KeychainStore> keyring;
    appcfg::AppSettings settings;
};

}  // namespace apps
