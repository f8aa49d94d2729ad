// The far side's signalling as the pipelines get it: what passes, what is
// refused whole and what is left out of a batch of candidates.
#include "signalling.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace plat::media;

namespace {

// The two tokens differ, so a decoder that swapped sender and receiver would fail the comparisons
// in readsEachKind.
const QString kFrom = QStringLiteral("4b2a9c0e77f1d3a5");
const QString kTo = QStringLiteral("9e0d1c2b3a4f5e6d");

// Holds just what the kinds share: the mark 1, the kind and both tokens. What a kind needs besides
// (a name, a description, candidates) is left to the caller, so base("play") by itself is already
// a message to refuse.
QJsonObject base(const char* kind) {
    return {{QStringLiteral("media"), 1}, {QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("from"), kFrom}, {QStringLiteral("to"), kTo}};
}

QByteArray text(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Takes raw JSON values rather than a number and a string, so that a test can also put a fraction,
// a text or an empty string where they do not belong.
QJsonObject candidate(const QJsonValue& mline, const QJsonValue& cand) {
    return {{QStringLiteral("mline"), mline}, {QStringLiteral("candidate"), cand}};
}

}  // namespace

class SignallingTest : public QObject {
    Q_OBJECT
private slots:
    void refusesWhatIsNotAWholeSignal_data() {
        QTest::addColumn<QByteArray>("message");
        // Puts one field on top of base(kind), or takes it out when the value is Undefined. The
        // other fields stay as base made them.
        auto with = [](const char* kind, const QString& key, const QJsonValue& v) {
            QJsonObject o = base(kind);
            if (v.isUndefined()) o.remove(key);
            else o[key] = v;
            return text(o);
        };
        const QString sdp = QStringLiteral("v=0\r\n");
        // Cut off before the closing brace, so parsing itself fails; the next row parses but is an
        // array, not an object.
        QTest::newRow("not JSON") << QByteArray("{\"media\":1,");
        QTest::newRow("an array") << QByteArray("[1]");
        QTest::newRow("no media mark") << with("play", QStringLiteral("media"), QJsonValue::Undefined);
        QTest::newRow("media mark 2") << with("play", QStringLiteral("media"), 2);
        QTest::newRow("media mark as text") << with("play", QStringLiteral("media"), QStringLiteral("1"));
        QTest::newRow("unknown kind") << text(base("bye"));
        QTest::newRow("play without a name") << text(base("play"));
        QTest::newRow("play with an oversized name")
            << with("play", QStringLiteral("name"), QString(kMaxStreamNameChars + 1, u'a'));
        QTest::newRow("no sender's token") << with("ice", QStringLiteral("from"), QJsonValue::Undefined);
        QTest::newRow("markup as token") << with("ice", QStringLiteral("from"), QStringLiteral("<b>1</b>"));
        QTest::newRow("overlong token") << with("ice", QStringLiteral("from"), QString(kMaxTokenChars + 1, u'a'));
        QTest::newRow("offer for nobody") << with("offer", QStringLiteral("to"), QJsonValue::Undefined);
        QTest::newRow("offer without description") << text(base("offer"));
        QTest::newRow("answer with a number as description") << with("answer", QStringLiteral("sdp"), 7);
        // The prefix is 5 ASCII characters, so the whole description is 5 bytes over kMaxSdpBytes.
        QTest::newRow("oversized description")
            << with("offer", QStringLiteral("sdp"), sdp + QString(kMaxSdpBytes, u'a'));
        QTest::newRow("candidates not a list") << with("ice", QStringLiteral("candidates"), 3);
        QJsonArray many;
        // The loop runs up to and including the limit, which makes one entry too many. A broken
        // entry would merely be left out (leavesBrokenCandidatesOutOfABatch), so it is the count
        // that has the message refused whole.
        for (int i = 0; i <= kMaxCandidatesPerMessage; ++i) many.append(candidate(0, QStringLiteral("candidate:1")));
        QTest::newRow("one candidate over the batch") << with("ice", QStringLiteral("candidates"), many);
    }
    void refusesWhatIsNotAWholeSignal() {
        QFETCH(QByteArray, message);
        QString why;
        QVERIFY(!decodeSignal(message, &why));
        // A refusal must also say why: an empty reason fails the row even when the message was
        // turned down.
        QVERIFY(!why.isEmpty());
    }

    void readsEachKind() {
        QJsonObject play = base("play");
        play.remove(QStringLiteral("to"));  // a request names no pipeline yet
        play[QStringLiteral("name")] = QStringLiteral("media");
        auto p = decodeSignal(text(play));
        QVERIFY(p);
        QCOMPARE(p->kind, Signal::Kind::Play);
        QCOMPARE(p->from, kFrom);
        QCOMPARE(p->name, QStringLiteral("media"));

        // Despite the variable's name this is an answer, and it keeps the "to" that the play
        // request above gives up.
        QJsonObject offer = base("answer");
        offer[QStringLiteral("sdp")] = QStringLiteral("v=0\r\ns=-\r\n");
        auto a = decodeSignal(text(offer));
        QVERIFY(a);
        QCOMPARE(a->kind, Signal::Kind::Answer);
        QCOMPARE(a->to, kTo);
        // The line ends must survive the trip through JSON unchanged, the last one included.
        QCOMPARE(a->sdp, QStringLiteral("v=0\r\ns=-\r\n"));
    }

    // Unlike an oversized batch, a batch with bad entries is still accepted. Of these nine, the
    // seven in the middle go: a line index below 0, above kMaxMline, fractional or given as text,
    // an empty or overlong candidate, and an entry that is no object.
    void leavesBrokenCandidatesOutOfABatch() {
        const QString good = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 47115 typ host");
        QJsonObject o = base("ice");
        o[QStringLiteral("candidates")] = QJsonArray{
            candidate(0, good),           candidate(-1, good),  candidate(kMaxMline + 1, good),
            candidate(1.5, good),         candidate(QStringLiteral("0"), good), candidate(1, QString()),
            candidate(1, QString(kMaxCandidateChars + 1, u'a')), QJsonValue(7), candidate(kMaxMline, good)};
        const auto s = decodeSignal(text(o));
        QVERIFY(s);
        // Both ends of the index range, 0 and kMaxMline, are valid, and the survivors keep their
        // order.
        const std::vector<IceCandidate> expected{{0, good}, {kMaxMline, good}};
        QVERIFY(s->candidates == expected);
    }
};

QTEST_MAIN(SignallingTest)
#include "test_signalling.moc"
