#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// A URL as the engine takes it: its parts, whether it may be fetched at all, and where a
// redirect's Location leads from it. Pure functions.
namespace Url {

struct Parts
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
// spoken; user information over plain http:// would send the password in the clear.
QString UrlRefusal(const QString &url);

// The name to connect to: Host up to its first ":".
QString HostName(const QString &host);

// CR, LF, TAB, any other code below 32, or DEL: a character that must never reach a request
// line.
bool IsControlChar(QChar c);
bool HasControlChars(const QString &text);

// The URL in the one form redirects are compared in: a scheme (http:// for a URL without
// one), encoded, without a fragment.
QString AbsoluteUrl(const QString &url);
// Where a Location leads from the URL that was asked, relative locations included; empty
// when it cannot be read.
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
