#pragma once

#include "handover/LinkOffer.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The one message the window's socket takes, "add these links", and its answer. Both are
// UTF-8 JSON, each sent as one frame (handover/Frames.h):
//   {"kind": "add-links", "links": [{"url": ..., "referrer": ..., ...}], "show": true}
//   {"ok": true}  or  {"ok": false, "error": "..."}
// "show" asks the window to come to the front (a second start does; the browser does not).
namespace HandoverMessage {

// The largest message the socket reads; a longer one is refused unread.
constexpr qsizetype MaxBytes = 2 * 1024 * 1024;

inline const QString Kind = QStringLiteral("add-links");

struct AddLinks
{
    QList<LinkOffer> links;
    bool show = false;
    bool operator==(const AddLinks &) const = default;
};

struct Answer
{
    bool ok = false;
    QString error; // empty when ok
    bool operator==(const Answer &) const = default;
};

QByteArray Encode(const AddLinks &message);
// False, with the reason in `error`, for anything but a well-formed "add-links" message. The
// links themselves are not judged here: that is the intake's work (LinkOffers::Refusal).
bool Decode(const QByteArray &json, AddLinks &message, QString *error);

QByteArray EncodeAnswer(const Answer &answer);
// An answer that is no {"ok": ...} object reads as a failure that says so.
Answer DecodeAnswer(const QByteArray &json);

// Why a text is no JSON object, in the words an answer gives; empty when it is one.
QString JsonObjectError(const QByteArray &json, QJsonObject &object);

} // namespace HandoverMessage
