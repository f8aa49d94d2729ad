// The web services' reading of a request: the raw query of the place-name,
// time-zone and sign-in callback pages, and the icon name. The first byte
// picks the endpoint. Every answer is a status the server can send, with a
// body the size the services allow.
#include "fuzz_common.h"

#include "webservices.h"

FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static websvc::WebServices* services = [] {
        websvc::Config c;
        c.dataDir = QStringLiteral(SERVER_DATA_DIR);
        auto* s = new websvc::WebServices(c);
        s->loadData();
        return s;
    }();
    if (size < 1) return 0;
    const QString text = QString::fromUtf8(fuzzBytes(data + 1, size - 1));
    websvc::Reply r;
    switch (data[0] % 4) {
    case 0: r = services->placeName(text); break;
    case 1: r = services->timeZone(text, QDateTime(QDate(2026, 12, 26), QTime(12, 0), Qt::UTC)); break;
    case 2: r = services->signInPage(text); break;
    case 3: r = services->icon(text); break;
    }
    FUZZ_CHECK(r.status >= 200 && r.status < 600);
    if (r.status >= 400) FUZZ_CHECK(r.body.size() < 4096);
    return 0;
}
