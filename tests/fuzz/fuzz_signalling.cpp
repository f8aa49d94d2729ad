// The signalling of a call's streams as it arrives from the far side. The
// first byte says what the rest is: a signalling message (JSON), or the text
// of a session description, which then also goes in as an offer. Whatever
// the decoder takes keeps within its limits and decodes to the same signal
// when written out again; every description it passes goes through
// GStreamer's SDP parser, as a pipeline's remote description would.
#include "fuzz_common.h"
#include "signalling.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef FUZZ_WITH_GST_SDP
#include <gst/sdp/sdp.h>
#endif

FUZZ_INIT

using plat::media::Signal;

namespace {

void parseSdp(const QString& text) {
#ifdef FUZZ_WITH_GST_SDP
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return;  // the parser asserts on it; the decoder passes none
    GstSDPMessage* sdp = nullptr;
    gst_sdp_message_new(&sdp);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(bytes.constData()), guint(bytes.size()), sdp) ==
        GST_SDP_OK) {
        // What a pipeline then reads of it: its media and their attributes.
        for (guint i = 0; i < gst_sdp_message_medias_len(sdp); ++i) {
            const GstSDPMedia* m = gst_sdp_message_get_media(sdp, i);
            (void)gst_sdp_media_get_media(m);
            for (guint a = 0; a < gst_sdp_media_attributes_len(m); ++a) (void)gst_sdp_media_get_attribute(m, a);
        }
        gchar* out = gst_sdp_message_as_text(sdp);
        g_free(out);
    }
    gst_sdp_message_free(sdp);
#else
    (void)text;
#endif
}

QByteArray encode(const Signal& s) {
    QJsonObject o;
    o[QStringLiteral("media")] = 1;
    o[QStringLiteral("kind")] = QLatin1String(plat::media::kindName(s.kind));
    o[QStringLiteral("from")] = s.from;
    if (s.kind != Signal::Kind::Play) o[QStringLiteral("to")] = s.to;
    if (s.kind == Signal::Kind::Play) o[QStringLiteral("name")] = s.name;
    if (!s.sdp.isEmpty()) o[QStringLiteral("sdp")] = s.sdp;
    if (s.kind == Signal::Kind::Ice) {
        QJsonArray list;
        for (const auto& c : s.candidates)
            list.append(QJsonObject{{QStringLiteral("mline"), c.mline}, {QStringLiteral("candidate"), c.candidate}});
        o[QStringLiteral("candidates")] = list;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void check(const Signal& s) {
    FUZZ_CHECK(!s.from.isEmpty() && s.from.size() <= plat::media::kMaxTokenChars);
    FUZZ_CHECK((s.kind == Signal::Kind::Play) == s.to.isEmpty());
    FUZZ_CHECK(s.to.size() <= plat::media::kMaxTokenChars);
    FUZZ_CHECK((s.kind == Signal::Kind::Play) == !s.name.isEmpty());
    FUZZ_CHECK((s.kind == Signal::Kind::Offer || s.kind == Signal::Kind::Answer) == !s.sdp.isEmpty());
    FUZZ_CHECK(s.sdp.toUtf8().size() <= plat::media::kMaxSdpBytes);
    FUZZ_CHECK(s.kind == Signal::Kind::Ice || s.candidates.empty());
    FUZZ_CHECK(int(s.candidates.size()) <= plat::media::kMaxCandidatesPerMessage);
    for (const auto& c : s.candidates) {
        FUZZ_CHECK(c.mline >= 0 && c.mline <= plat::media::kMaxMline);
        FUZZ_CHECK(!c.candidate.isEmpty() && c.candidate.size() <= plat::media::kMaxCandidateChars);
    }
    const auto again = plat::media::decodeSignal(encode(s));
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->kind == s.kind && again->from == s.from && again->to == s.to && again->name == s.name &&
               again->sdp == s.sdp && again->candidates == s.candidates);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef FUZZ_WITH_GST_SDP
    // A parser's complaint is a finding too, not a line on stderr.
    static const bool fatal = (g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)), true);
    (void)fatal;
#endif
    if (size < 1) return 0;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    if (data[0] & 1) {
        const QString text = QString::fromUtf8(bytes);
        parseSdp(text);
        Signal offer;
        offer.kind = Signal::Kind::Offer;
        offer.from = QStringLiteral("1f");
        offer.to = QStringLiteral("2e");
        offer.sdp = text;
        if (!text.isEmpty() && text.toUtf8().size() <= plat::media::kMaxSdpBytes) check(offer);
        return 0;
    }
    QString why;
    const auto s = plat::media::decodeSignal(bytes, &why);
    FUZZ_CHECK(s.has_value() == why.isEmpty());
    if (!s) return 0;
    check(*s);
    if (!s->sdp.isEmpty()) parseSdp(s->sdp);
    return 0;
}
