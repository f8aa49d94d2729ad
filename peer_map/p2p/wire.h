// The peer map's messages on the wire: CBOR maps with the records' field
// names and types.
//
// Decoding is strict. A message is dropped when it is not one well-formed
// CBOR map, has bytes after it, is nested deeper than a record can be, holds
// a key that is not text or a key twice, holds a kind of value no record has
// (byte strings, tags other than dates, simple values), is larger than its
// kind allows, or gives a known field a value of another type. Fields a
// record doesn't know are ignored.
#pragma once

#include "records.h"

#include <QByteArray>
#include <QCborMap>
#include <QString>

#include <optional>

namespace wire {

// Presence posts, call messages, chat posts, requests: 8 KiB. A user-list
// response carries the whole table (some 350 bytes a member): 1 MiB.
constexpr qsizetype kMaxRecordBytes = 8 * 1024;
constexpr qsizetype kMaxResponseBytes = 1024 * 1024;
// A response's users (map, map, record) and a call's withUsers (map, array,
// record) are three deep; one more for a record's date.
constexpr int kMaxDepth = 4;

QCborMap toCbor(const UserObject& u);
QByteArray encode(const UserObject& presencePost);
QByteArray encode(const ListRoutingObject& m);
QByteArray encode(const CallMessage& m);
QByteArray encode(const ChatPost& m);

// A posting: a presence post or a chat post (the receiver tells them apart
// by their fields); both readings of the same map.
struct Posting {
    UserObject user;
    ChatPost chat;
};
std::optional<Posting> decodePosting(const QByteArray& bytes, QString* why = nullptr);

// A directed message. `routing` is read when `type` is "request" or
// "response", `call` when it is one of the call message types; any other
// type leaves both empty (it may still be relayed toward `destination`).
struct Directed {
    QString type;
    QString destination;  // null when absent
    std::optional<ListRoutingObject> routing;
    std::optional<CallMessage> call;
    bool hasSender = false;  // a call message's `sender` was present
};
std::optional<Directed> decodeDirected(const QByteArray& bytes, QString* why = nullptr);

bool isCallType(const QString& type);

}  // namespace wire
