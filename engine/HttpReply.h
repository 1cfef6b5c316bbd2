#pragma once

#include "engine/ChunkedBody.h"
#include "engine/SessionTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Reading a reply: finding the end of its header in what has arrived, the header table, and
// the values the engine acts on (status, Content-Range, Content-Length, Location). Pure
// functions; texts on the wire are 8-bit, one byte per character.
namespace HttpReply {

// Header lines (status line first) into name/value pairs; lines end in LF, with or without a CR
// before it; blank lines are skipped.
HeaderTable ParseHeaderLines(const QString &text);

// CmpMode 0 compares names exactly, 1 ignores letter case.
QString GetHTTP_Var(const HeaderTable &table, const QString &KeyName, int CmpMode);
int GetHTTP_VarIndex(const HeaderTable &table, const QString &KeyName, int CmpMode);

// Whether the status code in entry 0 is 300 or more.
bool InvalidResponse(const HeaderTable &table);

// A reply header larger than this is refused instead of being collected without end.
constexpr qsizetype MaxHeaderBytes = 64 * 1024;

enum class HeaderScan
{
    Incomplete,
    Complete,
    Bad,
    Switching, // 101 Switching Protocols, which no request of the engine asks for
};

struct HeaderCut
{
    HeaderScan Result = HeaderScan::Incomplete;
    qsizetype HeaderStart = 0;  // the final reply's status line, after any interim replies
    qsizetype HeaderLength = 0; // bytes from HeaderStart to the line end before the blank line
    qsizetype BodyStart = 0;    // first byte after the blank line
};

// Looks for the end of a reply header in what has arrived on a connection so far. Lines may
// end in CR LF or in LF alone. Interim replies (1xx) before the final one are skipped, except
// 101: nobody asked to switch protocols, so it is a broken reply (Switching). Bad: not a reply
// header at all, or no end of it within MaxHeaderBytes, interim replies included.
HeaderCut ScanReplyHeader(const QByteArray &received);

struct ContentRange
{
    bool Present = false; // the header carries a Content-Range line
    bool Valid = false;   // "first-last/total" (or "/*") read cleanly
    qint64 First = 0;     // 0-based, inclusive
    qint64 Last = 0;      // 0-based, inclusive
    qint64 Total = 0;     // 0 when the total is "*" or missing
};

// "bytes 100-199/1000" -> {100, 199, 1000}. A value without "/" is present but carries no
// total; anything else that does not read cleanly (no "-", a number beyond 64 bits, last
// before first, a total not past last, a last byte in the top two of 64 bits) is not Valid.
ContentRange ParseContentRange(const QString &value);

struct ReplyHeader
{
    HeaderTable Table;
    qint16 StatusCode = 0;
    QString StatusText; // from the 4th character of the status value on: " OK"
    ContentRange Range;
    qint64 ContentLength = -1; // -1 when absent, or when ContentLengthBad
    // A Content-Length that is no count of bytes: negative, not a number, beyond 64 bits, or
    // several that differ. Read as "absent", such a reply was taken as "until the server closes"
    // and its body reported complete; a reply with this set must be refused.
    bool ContentLengthBad = false;
    ChunkedBody::Coding Coding; // what Transfer-Encoding says of the body
    bool chunked() const { return Coding.Result == ChunkedBody::Coding::Kind::Chunked; }
    // An empty file: "416" with "Content-Range: bytes */0", as a server that honours ranges
    // answers a range from byte 0 of a file that has no bytes.
    bool EmptyFile = false;
};

// Reads the header text (everything before the blank line).
ReplyHeader ReadReplyHeader(const QString &headerText);

// A 301, 302, 303, 307 or 308 reply with a Location: the file is elsewhere.
bool IsRedirect(const ReplyHeader &reply);

// 8-bit text: one character per byte.
QString fromWire(QByteArrayView bytes);

} // namespace HttpReply
