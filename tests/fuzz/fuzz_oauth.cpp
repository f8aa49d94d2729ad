// The sign-in client's outside input: the request-token answer, the address
// the sign-in page ends at, and the access-token answer, split from the input
// at NUL bytes. Whatever comes, the flow ends at most once, and its error
// notice never carries the consumer secret.
#include "fuzz_common.h"

#include "OAuth.h"
#include "fakes/fake_web_client.h"
#include "fakes/fake_web_view.h"

FUZZ_INIT

using namespace oauth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString kBase = QStringLiteral("http://127.0.0.1:8642");
    static const QString kSecret = QStringLiteral("cs0123456789abcdefghijklmnopqrstuvwxyzABCDE");
    const QList<QByteArray> parts = fuzzBytes(data, size).split('\0');
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QByteArray(); };

    plat::Scheduler sched;
    plat::Scope scope = plat::Scope::open();
    testing::FakeWebClient web{sched};
    testing::FakeWebViews views{sched};
    int ends = 0;
    {
        OAuth o{web, scope, kBase};
        o.consumerKey = QStringLiteral("ck0123456789abcdefghij");
        o.consumerSecret = kSecret;
        o.setCallbackURL(kBase + QStringLiteral("/orvix.html"));
        o.pinlessAuth = true;
        for (const char* type : {OAuthEvent::COMPLETE, OAuthEvent::ERROR})
            o.listenFor<OAuthEvent>(type, scope, [&](const OAuthEvent& e) {
                ++ends;
                FUZZ_CHECK(!e.url.contains(kSecret) && !e.message.contains(kSecret));
            });
        auto view = std::static_pointer_cast<testing::FakeWebView>(views.open(QRectF(8, 8, 1008, 752)));
        o.webView = view;
        o.getAuthorizationRequest();
        web.respond(kBase, 200, part(0));
        sched.deliverPosted();
        // The address: as it is, and on the callback page with the token the
        // first answer gave.
        view->navigate(QUrl(QString::fromUtf8(part(1))));
        sched.deliverPosted();
        view->navigate(QUrl(kBase + QStringLiteral("/orvix.html?oauth_token=") + o.oauthToken +
                            QStringLiteral("&") + QString::fromUtf8(part(1))));
        sched.deliverPosted();
        web.respond(kBase, 200, part(2));
        sched.deliverPosted();
        FUZZ_CHECK(ends <= 1);
    }
    scope.close();
    return 0;
}
