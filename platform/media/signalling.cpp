/*
 * Checks one received JSON message field by field and copies what passes into a Signal. The fields
 * common to the kinds are read first, then a switch checks those the message's own kind carries.
 * The first failed check ends the decoding through refuse, so a caller gets a complete Signal or
 * none. ICE candidates are the exception: a bad one is skipped and the rest are kept.
 */
#include "signalling.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace plat::media {

namespace {

// Writes `why` only on a refusal; after a success it still holds whatever the caller had in it.
std::optional<Signal> refuse(QString* why, const char* reason) {
    if (why) *why = QLatin1String(reason);
    return std::nullopt;
}

// Tokens are made here as hex text; the far side's are only compared, but
// a token is also written to the trace, so it must stay a short plain word.
bool plainToken(const QJsonValue& v) {
    if (!v.isString()) return false;
    const QString s = v.toString();
    if (s.isEmpty() || s.size() > kMaxTokenChars) return false;
    // Lower case only: "3fa9" passes, "3FA9" doesn't.
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

}  // namespace

const char* kindName(Signal::Kind kind) {
    switch (kind) {
    case Signal::Kind::Play: return "play";
    case Signal::Kind::Offer: return "offer";
    case Signal::Kind::Answer: return "answer";
    case Signal::Kind::Ice: return "ice";
    }
    // Reached only by a value outside the enum.
    return "?";
}

std::optional<Signal> decodeSignal(const QByteArray& text, QString* why) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return refuse(why, "not a JSON object");
    const QJsonObject o = doc.object();
    const QJsonValue media = o.value(QLatin1String("media"));
    // A missing field is undefined, not a number, so it is refused here too, as is the string "1".
    if (!media.isDouble() || media.toDouble() != 1) return refuse(why, "not a media message");

    Signal s;
    const QJsonValue kind = o.value(QLatin1String("kind"));
    if (kind == QLatin1String("play")) s.kind = Signal::Kind::Play;
    else if (kind == QLatin1String("offer")) s.kind = Signal::Kind::Offer;
    else if (kind == QLatin1String("answer")) s.kind = Signal::Kind::Answer;
    else if (kind == QLatin1String("ice")) s.kind = Signal::Kind::Ice;
    else return refuse(why, "an unknown kind");

    if (!plainToken(o.value(QLatin1String("from")))) return refuse(why, "no sender's token");
    s.from = o.value(QLatin1String("from")).toString();
    // A "to" in a play message is ignored and s.to stays empty.
    if (s.kind != Signal::Kind::Play) {
        if (!plainToken(o.value(QLatin1String("to")))) return refuse(why, "no receiver's token");
        s.to = o.value(QLatin1String("to")).toString();
    }

    switch (s.kind) {
    case Signal::Kind::Play: {
        const QJsonValue name = o.value(QLatin1String("name"));
        if (!name.isString() || name.toString().isEmpty() || name.toString().size() > kMaxStreamNameChars)
            return refuse(why, "no stream name");
        s.name = name.toString();
        break;
    }
    case Signal::Kind::Offer:
    case Signal::Kind::Answer: {
        const QJsonValue sdp = o.value(QLatin1String("sdp"));
        if (!sdp.isString() || sdp.toString().isEmpty()) return refuse(why, "no description");
        s.sdp = sdp.toString();
        // Measured in UTF-8, since QString counts UTF-16 units: 30,000 three-byte characters make
        // 90,000 bytes, over the limit of 65,536.
        if (s.sdp.toUtf8().size() > kMaxSdpBytes) return refuse(why, "an oversized description");
        break;
    }
    case Signal::Kind::Ice: {
        const QJsonValue list = o.value(QLatin1String("candidates"));
        if (!list.isArray()) return refuse(why, "no candidates");
        const QJsonArray a = list.toArray();
        // Counts entries before any is skipped: 33 are refused even if half are malformed.
        if (a.size() > kMaxCandidatesPerMessage) return refuse(why, "too many candidates");
        for (const QJsonValue& v : a) {
            // An entry that isn't an object becomes an empty one, which the type check below
            // skips.
            const QJsonObject c = v.toObject();
            const QJsonValue mline = c.value(QLatin1String("mline"));
            const QJsonValue cand = c.value(QLatin1String("candidate"));
            if (!mline.isDouble() || !cand.isString()) continue;
            const double m = mline.toDouble();
            // The range test must come first, as converting an out-of-range double to int is
            // undefined. 16 passes; 17 and 1.5 are skipped.
            if (!(m >= 0 && m <= kMaxMline) || m != double(int(m))) continue;
            const QString t = cand.toString();
            if (t.isEmpty() || t.size() > kMaxCandidateChars) continue;
            s.candidates.push_back({int(m), t});
        }
        break;
    }
    }
    // An Ice signal may arrive here with no candidates, when the list was empty or every entry was
    // skipped.
    return s;
}

}  // namespace plat::media
