// The group specifier text and the rendezvous address. A specifier that
// parses must give the same text back, and that text the same group.
#include "fuzz_common.h"
#include "peergroup.h"

FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    if (const auto spec = plat::peer::GroupSpecifier::parse(text)) {
        const QString out = spec->toText(true);
        const auto again = plat::peer::GroupSpecifier::parse(out);
        FUZZ_CHECK(again);
        FUZZ_CHECK(again->toText(true) == out);
        FUZZ_CHECK(again->identity() == spec->identity());
        FUZZ_CHECK(!spec->name.isEmpty());
    }
    if (const auto a = plat::peer::parseRendezvousAddress(text)) {
        FUZZ_CHECK(!a->host.isEmpty());
        FUZZ_CHECK(a->port >= 0 && a->port <= 65535);
    }
    return 0;
}
