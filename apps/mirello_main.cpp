// The profile card app: a window showing its root object on a stage that
// follows the window, with the device services on Qt.
//   mirello [--settings FILE] [--trace] [--size WIDTHxHEIGHT]
#include "FacebookClient.h"
#include "Mirello.h"
#include "web_app_shell.h"

int main(int argc, char** argv) {
    apps::WebAppShell shell(argc, argv, QStringLiteral("mirello"),
                            QStringLiteral("Your profile card, from your Facebook profile."), appcfg::App::ProfileCard,
                            QStringLiteral("Mirello"));
    plat::Host& host = shell.host();
    const appcfg::AppSettings& settings = shell.settings;
    fb::FacebookConfig fbc;
    fbc.graphUrl = settings.value(appcfg::key::FacebookGraphUrl);
    fbc.dialogUrl = settings.value(appcfg::key::FacebookDialogUrl);
    fb::FacebookClient facebook(host.scheduler(), host.scope(), *host.services().web, *shell.localStore, *shell.keyring,
                                host.trace(), fbc);

    auto app = mirello::startMirelloApp({&host, shell.webViews.get(), &facebook, settings.value(appcfg::key::FacebookAppId)});
    return shell.exec(app);
}
