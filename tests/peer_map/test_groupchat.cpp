// The group chat: its member array, its status texts, chat posts, private groups.
#include "swarm.h"

#include <QtTest>

namespace {
QStringList names(const std::vector<UserObject>& list) {
    QStringList out;
    for (const auto& u : list) out << u.username;
    return out;
}

// A chat post with a type and name of the test's choosing, for a probe to send what chatSend would
// not.
QByteArray chatBytes(const QString& type, const QString& name, const QString& text) {
    ChatPost p;
    p.type = type;
    p.username = name;
    p.message = text;
    return wire::encode(p);
}
}  // namespace

// Members run the real group chat. Probes post raw bytes and send no presence of their own, which
// lets a test decide when a peer speaks or falls silent.
class TestGroupChat : public QObject {
    Q_OBJECT
private slots:
    void theOwnCopyFirst() {
        Swarm s;
        Member& a = s.add("alice");
        s.advance(25);
        const auto& list = a.chat().groupUserList;
        QCOMPARE(list.size(), 1u);
        QCOMPARE(list[0].id, a.id());
        QCOMPARE(list[0].address, a.user->address);
        QCOMPARE(list[0].stamp, a.user->stamp);
        QVERIFY(list[0].idle.isValid());
        QCOMPARE(a.status, QStringList{"alice joined.."});
    }

    void membersComeGoAndComeBack() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        // A probe's group is null until its connection succeeds, so the clock must move before the
        // first post.
        s.advance(50);
        // Posted once and not repeated, so bob counts as silent from here on.
        p.group->post(wire::encode(presence(p.id(), "bob")));
        s.advance(100);
        Member& c = s.add("carol");
        s.advance(3000);
        QCOMPARE(names(a.chat().groupUserList), (QStringList{"alice", "bob", "carol"}));
        // bob falls silent: idle at the first check, gone at the next.
        s.advance(8100 - s.now());
        QVERIFY(a.status.contains("bob is idle.."));
        // Moves the clock from 8100 to 16100, past the second check.
        s.advance(8000);
        QVERIFY(a.status.contains("bob left.."));
        QCOMPARE(names(a.chat().groupUserList), (QStringList{"alice", "carol"}));
        // Back again: once, at the end.
        p.group->post(wire::encode(presence(p.id(), "bob")));
        s.advance(100);
        QCOMPARE(names(a.chat().groupUserList), (QStringList{"alice", "carol", "bob"}));
        // Coming back counts as a new join with its own text, and the array gains him at the end,
        // behind carol.
        QCOMPARE(a.status.count("bob joined.."), 2);
        Q_UNUSED(c);
    }

    void unknownMembersStillWriteTheirText() {
        Swarm s;
        Member& a = s.add("alice");
        s.advance(50);
        auto ghost = std::make_shared<UserObject>(presence(QString(64, 'e'), "ghost"));
        // Dispatched straight on the chat, as no real peer is behind this id. The text needs only
        // the event's user; the array has nothing to remove.
        a.chat().dispatch(PeerStatusEvent(PeerStatusEvent::USER_REMOVED, true, false, ghost));
        a.chat().dispatch(PeerStatusEvent(PeerStatusEvent::USER_IDLE, true, false, ghost));
        QCOMPARE(a.status.mid(1), (QStringList{"ghost left..", "ghost is idle.."}));
        QCOMPARE(a.chat().groupUserList.size(), 1u);
    }

    void chatPosts() {
        Swarm s;
        Member& a = s.add("alice");
        Member& b = s.add("bob");
        Probe& p = s.probe();
        s.advance(3000);
        a.chat().chatSend("hello");
        QCOMPARE(a.status.last(), QString("alice: hello"));  // at once, at the sender
        a.chat().chatSend("again");
        s.advance(100);
        QCOMPARE(b.status.mid(b.status.size() - 2), (QStringList{"alice: hello", "alice: again"}));
        const auto posts = p.of(plat::peer::GroupNotice::PostingReceived);
        // Sequences start at 0, so the second post carries 1 and chatSequence, the next to be
        // used, is 2.
        QCOMPARE(wire::decodePosting(posts[posts.size() - 1].message)->chat.sequence, 1u);
        QCOMPARE(a.chat().chatSequence, 2u);

        // Postings that are not chat posts write nothing; a peer's text
        // can't start a line of its own.
        const int shown = b.status.size();
        p.group->post(chatBytes({}, "mallory", "no type"));
        p.group->post(chatBytes("shout", "mallory", "other type"));
        s.advance(100);
        QCOMPARE(b.status.size(), shown);
        p.group->post(chatBytes("chat", "mal\nlory", "<b>hi</b>\r\nalice: forged"));
        s.advance(100);
        // Each line break character becomes one space, so "\r\n" leaves two. Markup is kept as it
        // came.
        QCOMPARE(b.status.last(), QString("mal lory: <b>hi</b>  alice: forged"));
    }

    void privateGroups() {
        Swarm s;
        Member& a = s.add("alice");
        s.advance(50);
        // Set before the private group is made, since the group is looked up below under a
        // specifier with this same password.
        a.chat().setPostingPassword("abcd", "x1y2z");
        auto priv = a.chat().getNewGroupChat("bob/carol");
        s.advance(50);
        plat::peer::GroupSpecifier expected("velmarc.ZUNOChat_bob/carol");
        // The specifier is rebuilt by hand with every option the private group should have, and
        // alice must turn up under its identity.
        expected.posting = expected.serverChannel = expected.ipMulticast = expected.multicastStreams =
            expected.routing = expected.objectReplication = true;
        expected.setPostingPassword("abcd", "x1y2z");
        QVERIFY(expected.multicastAddress.isEmpty());
        // The names in the group's title invite nobody: alice is its one member.
        QCOMPARE(s.net->members(expected.identity()), QStringList{a.id()});
        QCOMPARE(priv->getUser(), a.user);
    }
};

QTEST_MAIN(TestGroupChat)
#include "test_groupchat.moc"
