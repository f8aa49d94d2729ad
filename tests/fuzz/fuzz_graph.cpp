// The profile card app's outside input: the Graph service's profile answer
// for a stored session, and the address the login dialog ends at. Input: a
// selector byte, then the answer (or the redirect's fragment). The app is
// then painted, with whatever texts the answer held.
#include "fuzz_common.h"

#include "FacebookClient.h"
#include "Mirello.h"
#include "fakes/fake_services.h"
#include "host.h"
#include "stage.h"

#include <QUrlQuery>

FUZZ_INIT

namespace {
const QString kGraph = QStringLiteral("http://127.0.0.1:8642");
const QString kToken = QStringLiteral("EAAsecret-token-1001");

plat::HostSettings manual() {
    plat::HostSettings s;
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    s.manualClock = true;
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool viaDialog = data[0] & 1;
    const QByteArray body = fuzzBytes(data + 1, size - 1);
    plat::Host host{manual()};
    host.trace().setEcho(false);
    host.stage().setOutputSize({1024, 768});
    testing::FakeServices fakes{host};
    auto facebook = std::make_unique<fb::FacebookClient>(
        host.scheduler(), host.scope(), *fakes.web, *fakes.localStore, *fakes.encryptedStore, host.trace(),
        fb::FacebookConfig{kGraph, kGraph + QStringLiteral("/dialog/oauth"), {}, 20000});
    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            host.assets().deliverAll();
            host.scheduler().advance(10);
        }
    };
    if (!viaDialog) {
        fakes.encryptedStore->contents()[{fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey}] = kToken;
        fakes.localStore->setValue(fb::FacebookClient::kStore, fb::FacebookClient::kUidKey, QStringLiteral("1001"));
    }
    auto app = mirello::startMirelloApp({&host, fakes.webViews.get(), facebook.get(), QStringLiteral("100000000000042")});
    settle();
    if (viaDialog) {
        if (app->createCardButton) app->createCardButton->dispatch(plat::PointerKind::Tap, plat::PointerEvent{});
        if (auto view = fakes.webViews->last()) {
            const QString state = QUrlQuery(view->loads.empty() ? QUrl() : view->loads.front()).queryItemValue(QStringLiteral("state"));
            // Half the time the answer carries the right state, so the
            // address is read past that check.
            QString fragment = QString::fromUtf8(body);
            if (data[0] & 2) fragment += QStringLiteral("&state=") + state;
            view->navigate(QUrl(kGraph + QStringLiteral("/connect/login_success.html#") + fragment));
            settle();
            fakes.web->respond(kGraph + QStringLiteral("/me"), 200,
                               R"({"id":"1001","first_name":"Ploy","last_name":"Srisuk"})");
        }
    } else {
        fakes.web->respond(kGraph + QStringLiteral("/me"), 200, body);
    }
    settle();
    QImage face(20, 18, QImage::Format_ARGB32);
    face.fill(Qt::darkCyan);
    fakes.webPictures->deliverAll(face);
    settle();
    (void)host.stage().renderDesign();
    FUZZ_CHECK(!host.trace().contains(kToken));
    host.stage().top()->removeChildren();
    app.reset();
    facebook.reset();
    return 0;
}
