// The local sign-in stand-ins' reading of a request (the Twitter-style
// sign-in and the Facebook log-in): method, path, query, body and the
// Authorization header, split from the input at NUL bytes. Each answer is a
// status the server can send; a refusal never carries a token.
#include "fuzz_common.h"

#include "facebook_standin.h"
#include "signin_provider.h"

FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString kBase = QStringLiteral("http://127.0.0.1:8642");
    static websvc::SignInProvider twitter({QStringLiteral("ck0123456789abcdefghij"),
                                           QStringLiteral("cs0123456789abcdefghijklmnopqrstuvwxyzABCDE"), kBase, 300});
    static websvc::FacebookStandIn facebook({QStringLiteral("100000000000042"), kBase});
    if (size < 1) return 0;
    const QList<QByteArray> parts = fuzzBytes(data + 1, size - 1).split('\0');
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QByteArray(); };
    static const char* methods[] = {"GET", "POST", "HEAD", "PUT"};
    const QString method = QString::fromLatin1(methods[(data[0] >> 1) % 4]);
    const QString path = QString::fromUtf8(part(0)), query = QString::fromUtf8(part(1));
    const QByteArray body = part(2), auth = part(3);
    websvc::SignInAnswer a;
    if (data[0] & 1) a = facebook.handle(method, path, query, body, auth);
    else a = twitter.handle(method, path, query, body);
    FUZZ_CHECK(a.status >= 200 && a.status < 600);
    if (a.status >= 400) FUZZ_CHECK(!a.body.contains("access_token") && !a.location.contains("access_token"));
    return 0;
}
