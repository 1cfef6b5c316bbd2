#pragma once

#include "engine/SessionTypes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The small part of HTTP/1.1 the engine speaks, as pure functions: taking a URL apart,
// the request text, and reading a reply header. Texts on the wire are 8-bit, one byte
// per character.
namespace HttpRequest {

struct UrlParts
{
    QString Scheme = QStringLiteral("http"); // lower case; "http" for a URL without one
    QString Host;                            // as written in the URL, port part included
    QString Path = QStringLiteral("/");      // query included
    qint32 Port = 80;                        // 443 by default for https
    // "user:password@" before the host, percent-decoded; HasUserInfo even when both are empty.
    bool HasUserInfo = false;
    QString User;
    QString Password;
    bool Secure() const { return Scheme == QLatin1String("https"); }
};

// Takes a URL apart. A URL without "scheme://" is taken as http://. The authority ends at the
// first "/"; user information is everything in it up to its last "@", divided at its first ":".
UrlParts ParseUrl(const QString &url);

// The lower-case scheme a URL names before "://" ("http" when it names none).
QString SchemeOf(const QString &url);
// Whether the engine can fetch URLs of that scheme: http and https.
bool SchemeSupported(const QString &scheme);
// The status of a URL refused for its scheme, naming the schemes that work.
QString UnsupportedSchemeText(const QString &scheme);

// The URL without the password of its user information ("http://u:pw@h/" -> "http://u@h/"), as
// it may be stored or shown; any other URL as it is.
QString UrlWithoutPassword(const QString &url);

// Why the engine must not fetch this URL, in the words shown to the user; empty when it may.
// Control characters could end the request line; other schemes than http and https are not
// spoken; user information over plain http:// would send the password in the clear.
QString UrlRefusal(const QString &url);

// The name to connect to: Host up to its first ":".
QString HostName(const QString &host);

// True when the text holds a byte that must never reach a request line: CR, LF, TAB,
// any other code below 32, or DEL.
bool HasControlChars(const QString &text);

// The request text, every line ending in CR LF. An empty AgentID sends no User-Agent line;
// control characters (CR, LF, TAB, DEL, ...) are dropped from it, so that no agent text can add
// a header line.
QString getRequest(const QString &AbsUrl, const QString &CONTENT, qint64 startByte, qint64 EndByte,
                   const QString &AgentID);

// Header lines (status line first) into name/value pairs; blank lines are skipped.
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
    Bad
};

struct HeaderCut
{
    HeaderScan Result = HeaderScan::Incomplete;
    qsizetype HeaderLength = 0; // bytes before the blank line
    qsizetype BodyStart = 0;    // first byte after CR LF CR LF
};

// Looks for the end of a reply header in what has arrived on a connection so far.
// Bad: not a reply header at all, or no blank line within MaxHeaderBytes.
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
    bool Chunked = false; // Transfer-Encoding names chunked
};

// Reads the header text (everything before the blank line).
ReplyHeader ReadReplyHeader(const QString &headerText);

// A 301, 302, 303, 307 or 308 reply with a Location: the file is elsewhere.
bool IsRedirect(const ReplyHeader &reply);
// The URL in the one form redirects are compared in: a scheme (http:// for a URL without
// one), encoded, without a fragment.
QString AbsoluteUrl(const QString &url);
// Where a Location leads from the URL that was asked, relative locations included; empty
// when it cannot be read.
QString ResolveLocation(const QString &base, const QString &location);

// 8-bit text conversions: one byte per character.
QString fromWire(const QByteArray &bytes);
QByteArray toWire(const QString &text);

} // namespace HttpRequest
