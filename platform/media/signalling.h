// The signalling of a call's media streams as it arrives from a member:
// JSON text in, a checked value out. Everything a pipeline acts on has been
// looked at here first (kind, tokens, sizes, candidate counts), so the
// pipeline only decides whether the message belongs to its call.
//
// Kinds: "play" (a member asks to play a named stream; carries the asker's
// token), "offer" and "answer" (a session description), "ice" (a batch of
// ICE candidates). Every kind but "play" names the pipeline it is for by
// that pipeline's token in "to".
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace plat::media {

// A batch of candidates holds at most this many (the sender batches its own
// at the same size); a longer one is refused whole.
constexpr int kMaxCandidatesPerMessage = 32;
constexpr int kMaxMline = 16;
constexpr int kMaxCandidateChars = 1000;
// A description of two media lines with a few dozen candidates is a few kB.
constexpr int kMaxSdpBytes = 64 * 1024;
constexpr int kMaxTokenChars = 64;
constexpr int kMaxStreamNameChars = 200;

struct IceCandidate {
    int mline = 0;
    QString candidate;
    bool operator==(const IceCandidate&) const = default;
};

struct Signal {
    enum class Kind { Play, Offer, Answer, Ice };
    Kind kind = Kind::Play;
    QString from;  // the sender's token for this stream
    QString to;    // the token of the pipeline it is for; empty for Play
    QString name;  // Play: the stream asked for
    QString sdp;   // Offer, Answer: the description's text
    // Ice: the candidates that passed; those that didn't are left out.
    std::vector<IceCandidate> candidates;
};

const char* kindName(Signal::Kind kind);

// The message as a signal, or nothing (and, in `why`, a short reason for
// the trace) for what isn't one of ours or breaks a limit.
std::optional<Signal> decodeSignal(const QByteArray& text, QString* why = nullptr);

}  // namespace plat::media
