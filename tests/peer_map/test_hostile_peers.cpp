// Hostile members against the whole session: a flood of posts, and a name
// made to forge status lines. The others carry on unaffected.
#include "swarm.h"

#include <QtTest>

namespace {
int linesWith(const Member& m, const QString& needle) {
    int n = 0;
    for (const QString& l : m.trace) n += l.contains(needle);
    return n;
}
bool hasControl(const QString& s) {
    for (const QChar c : s)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) return true;
    return false;
}
}  // namespace

class TestHostilePeers : public QObject {
    Q_OBJECT
private slots:
    // A thousand posts a second for ten seconds, presence and chat: alice
    // still hears bob, lists the flooder once, and her trace holds a line a
    // second for the flood, not a line a message.
    void aFloodLeavesTheOthersUnaffected() {
        Swarm s;
        Member& a = s.add(QStringLiteral("alice"));
        Member& b = s.add(QStringLiteral("bob"));
        Probe& p = s.probe();
        s.advance(3000);
        a.trace.clear();
        ChatPost spam;
        spam.message = QStringLiteral("buy now");
        spam.username = QStringLiteral("mallory");
        spam.type = ChatPost::CHAT;
        for (int ms = 0; ms < 10000; ++ms) {
            p.group->post(ms % 2 ? wire::encode(presence(p.id(), QStringLiteral("mallory"))) : wire::encode(spam));
            if (ms == 5000) b.chat().chatSend(QStringLiteral("still here"));
            s.advance(1);
        }
        s.advance(2000);
        QVERIFY(a.known.count(QStringLiteral("bob")));
        QCOMPARE(a.events.count(QStringLiteral("userAdded mallory")), 1);
        QVERIFY(a.status.join(u'\n').contains(QStringLiteral("bob: still here")));
        const int floodLines = linesWith(a, QStringLiteral("flood"));
        QVERIFY2(floodLines >= 1 && floodLines <= 11, qPrintable(QString::number(floodLines)));
        QVERIFY2(a.trace.size() < 40, qPrintable(a.trace.join(u'\n')));
    }

    // A name with line breaks, other control characters and markup: the
    // joined line stays one line, and the markup is kept as text.
    void aForgedNameIsShownAsPlainText() {
        Swarm s;
        Member& a = s.add(QStringLiteral("alice"));
        s.add(QStringLiteral("eve\nbob left..\r\x1b[2J\x07<b>boss</b>\u2028"));
        s.advance(3000);
        bool sawJoin = false;
        for (const QString& line : a.status) {
            QVERIFY2(!hasControl(line), qPrintable(line.toUtf8().toPercentEncoding(" .:<>/")));
            sawJoin |= line == QStringLiteral("eve bob left..  [2J <b>boss</b>  joined..");
        }
        QVERIFY2(sawJoin, qPrintable(a.status.join(u'|')));
    }
};

QTEST_MAIN(TestHostilePeers)
#include "test_hostile_peers.moc"
