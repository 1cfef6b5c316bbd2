#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

// A URL as the engine takes it, read the way RFC 3986 reads it: its parts, whether it may be
// fetched at all, the request target written from it, and where a redirect's Location leads
// from it. Pure functions, so that every form a link comes in is a row of a table test.
namespace Url {

struct Pieces
{
    QString Scheme = QStringLiteral("http"); // lower case; "http" for a URL that names none
    bool SchemeGiven = false;
    // Between "scheme://" and the first "/", "?" or "#": a "/" inside a query or a fragment
    // ends no authority, and an "@" after it is no user information.
    QString Authority;
    QString Target = QStringLiteral("/"); // path and query, "/" for an empty path
    QString Fragment;                     // after "#": never sent
};

// Takes a URL apart. A URL without "scheme://" is taken as http://.
Pieces Split(const QString &url);

struct Authority
{
    bool HasUserInfo = false;
    QString User;     // before the first ":" of the user information, percent-decoded
    QString Password; // after it, percent-decoded
    // Host and port as written, an IPv6 literal in its brackets: what the Host line carries.
    QString Host;
    // The name or address to connect to: no brackets, no port.
    QString Name;
    bool PortGiven = false; // a ":" with at least one character after it
    // The leading digits of the port text, saturating at the top of 32 bits; 0 when there are
    // none (the connection then goes to the scheme's port).
    qint32 Port = 0;
    // Empty when the host can be connected to; else why not, in words ("an IPv6 address must
    // be closed with \"]\"").
    QString Problem;
};

// Splits an authority at its last "@" (user information before it, host after it) and its
// host at the ":" of the port, which for a bracketed IPv6 literal is the one after "]".
Authority SplitAuthority(QStringView authority);

// The request target on the wire: the text as UTF-8, every byte that may not stand in a
// target percent-encoded (spaces, non-ASCII, quotes, ...), an existing "%XX" kept as it is
// and a "%" that starts none written as "%25". So a target that is encoded already comes out
// unchanged.
QString EncodeTarget(const QString &target);

// A URL that came off the wire (a Location), byte for byte: every byte that may not stand in a
// URL percent-encoded as it is (raw UTF-8 and other 8-bit bytes, spaces, quotes, ...), an
// existing "%XX" and the delimiters kept. So it is encoded once, never a second time.
QString EncodeWireUrl(QByteArrayView bytes);

// Text that came off the wire one byte per character: the same text read as UTF-8 when its
// bytes are UTF-8, as they are in a Location or a file name sent raw; else as it is.
QString Utf8FromWire(const QString &wireText);

// Percent-decodes text and reads the bytes as UTF-8 when they are, else one byte per
// character.
QString PercentDecoded(QStringView text);

struct Parts
{
    QString Scheme = QStringLiteral("http"); // lower case; "http" for a URL without one
    // As written in the URL, port part included, an IPv6 literal in its brackets: what the
    // Host line carries.
    QString Host;
    QString Name;                       // what is connected to: no brackets, no port
    QString Path = QStringLiteral("/"); // query included, fragment not; as written
    qint32 Port = 80;                   // 443 by default for https
    // "user:password@" before the host, percent-decoded; HasUserInfo even when both are empty.
    bool HasUserInfo = false;
    QString User;
    QString Password;
    QString Problem; // why the host cannot be connected to (Authority::Problem); empty when fine
    bool Secure() const { return Scheme == QLatin1String("https"); }
};

// Takes a URL apart (Split, then SplitAuthority). A URL without "scheme://" is taken as
// http://; a port that is not given is the scheme's.
Parts ParseUrl(const QString &url);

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
// spoken; a host that cannot be read ("[::1" with no "]") cannot be reached; user information
// over plain http:// would send the password in the clear.
QString UrlRefusal(const QString &url);

// The name to connect to: Host without its port and, for an IPv6 literal, its brackets.
QString HostName(const QString &host);

// Whether two URLs name the same origin: the same scheme, host (in any letter case) and port.
// What a browser gave for one origin (its cookies) goes to no other.
bool SameOrigin(const QString &a, const QString &b);

// CR, LF, TAB, any other code below 32, or DEL: a character that must never reach a request
// line.
bool IsControlChar(QChar c);
bool HasControlChars(const QString &text);

// The URL in the one form redirects are compared in: a scheme (http:// for a URL without
// one), encoded, without a fragment.
QString AbsoluteUrl(const QString &url);
// Where a Location leads from the URL that was asked, relative locations included; empty
// when it cannot be read. The Location is the header's value, one character per byte: its
// bytes are encoded once (EncodeWireUrl), so raw UTF-8 in it is sent as the server meant it.
QString ResolveLocation(const QString &base, const QString &location);

// Redirects followed before a download gives up.
constexpr int MaxRedirects = 10;

// A redirect followed or refused: Next is where it leads (AbsoluteUrl form), Refusal why it is
// not followed, in the words shown to the user; empty when it is.
struct Hop
{
    QString Next;
    QString Refusal;
};

// The redirect from `from` (the URL asked) to `location`, given the URLs the chain has visited
// so far, the first one included. Refused: a location that cannot be read, a scheme that
// cannot be fetched, https:// to http://, a URL visited before, more than MaxRedirects hops,
// and any URL UrlRefusal refuses.
Hop FollowLocation(const QString &from, const QString &location, const QStringList &visited);

} // namespace Url
