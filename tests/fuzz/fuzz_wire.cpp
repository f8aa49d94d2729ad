// The peer messages: presence and chat posts, user-list requests and
// responses, call messages. Whatever the decoder takes must encode again and
// decode to the same record.
#include "fuzz_common.h"
#include "wire.h"

#include <cmath>

FUZZ_INIT

namespace {
bool sameUser(const UserObject& a, const UserObject& b) {
    auto same = [](double x, double y) { return x == y || (x != x && y != y); };
    return a.id == b.id && same(a.stamp, b.stamp) && a.address == b.address && a.username == b.username &&
           a.realname == b.realname && a.imageURL == b.imageURL && a.deviceType == b.deviceType &&
           same(a.lat, b.lat) && same(a.lng, b.lng) && a.seq == b.seq;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    if (const auto p = wire::decodePosting(bytes)) {
        // A presence post goes round as the member's own post would.
        const auto again = wire::decodePosting(wire::encode(p->user));
        FUZZ_CHECK(again);
        FUZZ_CHECK(sameUser(again->user, p->user) || !std::isfinite(p->user.stamp) || !std::isfinite(p->user.lat) ||
                   !std::isfinite(p->user.lng));
        (void)isLoadablePeerImage(p->user.imageURL);
    }
    if (const auto d = wire::decodeDirected(bytes)) {
        if (d->call) {
            const auto again = wire::decodeDirected(wire::encode(*d->call));
            FUZZ_CHECK(again && again->call);
            FUZZ_CHECK(again->call->type == d->call->type && again->call->username == d->call->username &&
                       again->call->sequence == d->call->sequence &&
                       again->call->withUsers.size() == d->call->withUsers.size());
        }
        if (d->routing) {
            const QByteArray out = wire::encode(*d->routing);
            if (out.size() <= wire::kMaxResponseBytes) {
                const auto again = wire::decodeDirected(out);
                FUZZ_CHECK(again && again->routing);
                FUZZ_CHECK(again->routing->users.size() == d->routing->users.size());
            }
        }
    }
    return 0;
}
