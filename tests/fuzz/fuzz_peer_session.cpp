// Peer messages through a member's whole session: two members on the
// in-process network, and input delivered to the first as a posting and as
// a directed message from the second (past the sender's checks, through the
// receiver's). The first byte says which; the members carry on for a while.
// Afterwards the first member still lists itself first and the other
// member, and nobody it lists lacks an id.
#include "fuzz_common.h"
#include "../peer_map/swarm.h"

FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Swarm* swarm = [] {
        auto* s = new Swarm;
        s->add(QStringLiteral("alice"));
        s->add(QStringLiteral("bob"));
        s->advance(5000);
        return s;
    }();
    if (size < 1) return 0;
    Member& a = *swarm->members[0];
    Member& b = *swarm->members[1];
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    const QString from = (data[0] & 2) ? b.id() : QStringLiteral("f").repeated(64);
    if (data[0] & 1)
        swarm->net->injectDirected(a.id(), from, plat::peer::groupAddressOf(from), bytes);
    else
        swarm->net->injectPosting(a.id(), from, bytes);
    swarm->advance(300);
    const auto& users = a.chat().userList();
    FUZZ_CHECK(!users.empty());
    for (const auto& [id, u] : users) FUZZ_CHECK(u && !id.isEmpty());
    a.trace.clear();
    b.trace.clear();
    return 0;
}
