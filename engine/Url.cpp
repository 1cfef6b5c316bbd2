/*
 * Takes a URL string apart, decides whether it may be fetched, and works out where a redirect
 * leads. Split cuts the text into scheme, authority, target and fragment, SplitAuthority cuts the
 * authority further, and ParseUrl joins both results; the tests for refusal and for a shared
 * origin are built on these. Redirects go through QUrl instead: AbsoluteUrl gives the normal form,
 * ResolveLocation applies a Location to it, and FollowLocation judges the outcome. Nothing is kept
 * between calls, so a caller that follows a chain has to hand in the list of visited URLs itself.
 */
#include "engine/Url.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace Url {

namespace {

// The length of "scheme" in "scheme://...": letters, digits, "+", "-" and "." after a first
// letter, ahead of any "/". 0 when the URL names no scheme.
qsizetype schemeLength(const QString &url)
{
    const qsizetype mark = url.indexOf(QLatin1String("://"));
    if (mark <= 0 || !url.at(0).isLetter())
        return 0;
    for (qsizetype i = 0; i < mark; ++i) {
        const QChar c = url.at(i);
        const bool allowed =
            (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!allowed)
            return 0;
    }
    return mark;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// unreserved, sub-delims, ":", "@", "/" and "?": what a path and a query may hold as it is.
bool allowedInTarget(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

// What a whole URL may hold as it is: the target's characters and the delimiters "#", "[" and
// "]" of a fragment and an IPv6 literal.
bool allowedInUrl(char c)
{
    return allowedInTarget(c) || c == '#' || c == '[' || c == ']';
}

// Percent-encodes what `allowed` refuses; an existing "%XX" is kept.
QString encoded(QByteArrayView bytes, bool (*allowed)(char))
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // Needs two more bytes after the "%", so "%4" at the end of the text becomes "%254", and
        // "%zz" becomes "%25zz". A complete escape is copied as three bytes, its letter case
        // untouched, which is why a second run changes nothing.
        if (c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2))) {
            out += QLatin1String(bytes.sliced(i, 3));
            i += 2;
        } else if (allowed(c)) {
            out += QLatin1Char(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += u'%';
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

// The leading digits of text, saturating at the top of 32 bits; 0 without any.
qint32 leadingPort(QStringView text)
{
    qint64 port = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        port = qMin<qint64>(port * 10 + (c.unicode() - u'0'), std::numeric_limits<qint32>::max());
    }
    return qint32(port);
}

// The address inside "[...]", its zone ("%25eth0") decoded; empty when it is no IPv6 address.
QString ipv6Literal(QStringView inside)
{
    QString address = inside.toString();
    address.replace(QLatin1String("%25"), QLatin1String("%"));
    const QHostAddress parsed(address);
    return parsed.protocol() == QAbstractSocket::IPv6Protocol ? address : QString();
}

} // namespace

Pieces Split(const QString &url)
{
    Pieces pieces;
    const qsizetype scheme = schemeLength(url);
    pieces.SchemeGiven = scheme > 0;
    if (pieces.SchemeGiven)
        pieces.Scheme = url.left(scheme).toLower();
    const qsizetype from = pieces.SchemeGiven ? scheme + 3 : 0;
    qsizetype end = from;
    while (end < url.size() && url.at(end) != u'/' && url.at(end) != u'?' && url.at(end) != u'#')
        ++end;
    pieces.Authority = url.mid(from, end - from);
    QString rest = url.mid(end);
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        pieces.Fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    if (rest.isEmpty())
        pieces.Target = QStringLiteral("/");
    else
        pieces.Target = rest.startsWith(u'?') ? u'/' + rest : rest;
    return pieces;
}

Authority SplitAuthority(QStringView authority)
{
    Authority a;
    QStringView hostPort = authority;
    // The last "@" divides, so a password may hold one unencoded: "u:p@ss@h:80" gives user "u",
    // password "p@ss" and host "h:80". Decoding comes after the cuts, so an encoded "%40" or "%3A"
    // doesn't act as a delimiter.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        a.HasUserInfo = true;
        const QStringView info = authority.left(at);
        const qsizetype colon = info.indexOf(u':');
        a.User = PercentDecoded(colon < 0 ? info : info.left(colon));
        a.Password = colon < 0 ? QString() : PercentDecoded(info.mid(colon + 1));
        hostPort = authority.mid(at + 1);
    }
    a.Host = hostPort.toString();
    QStringView portText;
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        if (close < 0) {
            a.Problem = QStringLiteral("an IPv6 address must be closed with \"]\"");
            return a;
        }
        a.Name = ipv6Literal(hostPort.sliced(1, close - 1));
        if (a.Name.isEmpty()) {
            a.Problem = u'"' + hostPort.left(close + 1).toString() +
                        QStringLiteral("\" is no IPv6 address");
            return a;
        }
        const QStringView after = hostPort.sliced(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':')) {
            a.Problem = QStringLiteral("only a port may follow an IPv6 address");
            return a;
        }
        portText = after.isEmpty() ? after : after.sliced(1);
    } else {
        const qsizetype colon = hostPort.indexOf(u':');
        a.Name = (colon < 0 ? hostPort : hostPort.left(colon)).toString();
        portText = colon < 0 ? QStringView() : hostPort.sliced(colon + 1);
        if (a.Name.contains(u'[') || a.Name.contains(u']')) {
            a.Problem = QStringLiteral("brackets stand only around an IPv6 address");
            return a;
        }
    }
    // In "h:" the port text is empty and counts as not given, so ParseUrl falls back to the
    // scheme's default.
    a.PortGiven = !portText.isEmpty();
    a.Port = leadingPort(portText);
    if (a.Name.isEmpty())
        a.Problem = QStringLiteral("it names no host");
    return a;
}

QString EncodeTarget(const QString &target)
{
    return encoded(target.toUtf8(), allowedInTarget);
}

QString EncodeWireUrl(QByteArrayView bytes)
{
    return encoded(bytes, allowedInUrl);
}

QString Utf8FromWire(const QString &wireText)
{
    for (const QChar c : wireText) {
        if (c.unicode() > 0xFF)
            return wireText; // not one byte per character: it did not come off the wire
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(wireText.toLatin1());
    return utf8.hasError() ? wireText : decoded;
}

QString PercentDecoded(QStringView text)
{
    // Only a "%" with two hex digits is an escape; QByteArray::fromPercentEncoding would read
    // "%.b" as a byte too.
    const QByteArray in = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '%' && i + 2 < in.size() && isHex(in.at(i + 1)) && isHex(in.at(i + 2))) {
            bytes += char(QByteArray::fromHex(in.mid(i + 1, 2)).at(0));
            i += 2;
        } else {
            bytes += in.at(i);
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    // A lone "%E4" isn't valid UTF-8, so it is read as Latin-1 and gives "ä", the same letter that
    // "%C3%A4" gives as UTF-8.
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

QString SchemeOf(const QString &url)
{
    const qsizetype length = schemeLength(url);
    return length > 0 ? url.left(length).toLower() : QStringLiteral("http");
}

bool SchemeSupported(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString UnsupportedSchemeText(const QString &scheme)
{
    return QStringLiteral("Unsupported scheme \"") + scheme +
           QStringLiteral("://\": only http:// and https:// URLs can be fetched..");
}

Parts ParseUrl(const QString &url)
{
    const Pieces pieces = Split(url);
    const Authority authority = SplitAuthority(pieces.Authority);
    Parts parts;
    // Has to be set before Port, because Secure() reads it to choose between 443 and 80.
    parts.Scheme = pieces.Scheme;
    parts.Host = authority.Host;
    parts.Name = authority.Name;
    parts.Path = pieces.Target;
    // A port too large for 32 bits saturates and is refused when connecting.
    parts.Port = authority.PortGiven ? authority.Port : (parts.Secure() ? 443 : 80);
    parts.HasUserInfo = authority.HasUserInfo;
    parts.User = authority.User;
    parts.Password = authority.Password;
    parts.Problem = authority.Problem;
    return parts;
}

QString UrlWithoutPassword(const QString &url)
{
    const qsizetype scheme = schemeLength(url);
    const qsizetype from = scheme > 0 ? scheme + 3 : 0;
    const qsizetype to = from + Split(url).Authority.size();
    // With an empty authority at the start of the text, to - 1 would be -1, which lastIndexOf
    // takes as a search from the end of the whole URL; an "@" in a path would then pass for user
    // information.
    const qsizetype at = to > from ? url.lastIndexOf(u'@', to - 1) : -1;
    if (at < from)
        return url;
    const qsizetype colon = url.indexOf(u':', from);
    if (colon < 0 || colon > at)
        return url;
    return url.left(colon) + url.mid(at);
}

QString HostName(const QString &host)
{
    return SplitAuthority(host).Name;
}

QString UrlRefusal(const QString &url)
{
    // Tested first, as some later messages quote pieces of the URL and would carry a control
    // character into the text shown.
    if (HasControlChars(url))
        return QStringLiteral("Invalid URL: it holds control characters..");
    if (const QString scheme = SchemeOf(url); !SchemeSupported(scheme))
        return UnsupportedSchemeText(scheme);
    const Parts parts = ParseUrl(url);
    if (!parts.Problem.isEmpty())
        return QStringLiteral("Invalid URL: ") + parts.Problem + QStringLiteral("..");
    if (parts.HasUserInfo && !parts.Secure())
        return QStringLiteral("Refused: the URL holds a user name and password, which http:// "
                              "would send in the clear..");
    return QString();
}

bool IsControlChar(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

bool SameOrigin(const QString &a, const QString &b)
{
    const Parts one = ParseUrl(a.trimmed());
    const Parts two = ParseUrl(b.trimmed());
    return one.Scheme == two.Scheme && one.Port == two.Port &&
           HostName(one.Host).compare(HostName(two.Host), Qt::CaseInsensitive) == 0;
}

bool HasControlChars(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), IsControlChar);
}

QString AbsoluteUrl(const QString &url)
{
    const QString text = url.trimmed();
    // Without the prefix QUrl would read "h:8080/x" as scheme "h" with the path "8080/x".
    const QUrl parsed(schemeLength(text) > 0 ? text : QStringLiteral("http://") + text,
                      QUrl::TolerantMode);
    return parsed.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString ResolveLocation(const QString &base, const QString &location)
{
    const QUrl from(AbsoluteUrl(base), QUrl::TolerantMode);
    // toLatin1 gives back the header's raw bytes: a UTF-8 "ä" arrives as the two characters 0xC3
    // and 0xA4 and is encoded as "%C3%A4".
    const QUrl to(EncodeWireUrl(location.trimmed().toLatin1()), QUrl::TolerantMode);
    if (!from.isValid() || !to.isValid() || location.trimmed().isEmpty())
        return QString();
    const QUrl resolved = from.resolved(to).adjusted(QUrl::RemoveFragment);
    // A Location such as "mailto:x" is a valid URL but has no host, so FollowLocation reports it
    // as unreadable and not as an unsupported scheme.
    if (!resolved.isValid() || resolved.host().isEmpty())
        return QString();
    return resolved.toString(QUrl::FullyEncoded);
}

Hop FollowLocation(const QString &from, const QString &location, const QStringList &visited)
{
    Hop hop;
    const QString next = ResolveLocation(from, location);
    const QString scheme = SchemeOf(next);
    // The order of the tests matters. SchemeOf answers "http" for an empty string, so an
    // unreadable location has to be caught first. visited holds the starting URL too: with
    // MaxRedirects at 10, a size of 11 means ten redirects were followed, and the eleventh is
    // refused. Its entries must be in the form AbsoluteUrl gives, or a loop may go unnoticed.
    if (next.isEmpty())
        hop.Refusal =
            QStringLiteral("Redirect refused: unreadable location \"") + location.trimmed() + u'"';
    else if (!SchemeSupported(scheme))
        hop.Refusal = QStringLiteral("Redirect refused: ") + next +
                      QStringLiteral(" (only http:// and https:// URLs can be fetched)");
    else if (ParseUrl(from).Secure() && scheme == QLatin1String("http"))
        hop.Refusal = QStringLiteral("Redirect refused: from https:// to ") + next +
                      QStringLiteral(" (the file would come unencrypted)");
    else if (visited.contains(next))
        hop.Refusal = QStringLiteral("Redirect loop: ") + next + QStringLiteral(" again");
    else if (visited.size() > MaxRedirects)
        hop.Refusal = QStringLiteral("Too many redirects (more than ") +
                      QString::number(MaxRedirects) + QStringLiteral(")");
    else if (const QString why = UrlRefusal(next); !why.isEmpty())
        hop.Refusal = QStringLiteral("Redirect refused: ") + why;
    // Filled in for a refused hop as well, so a caller has to look at Refusal before using it;
    // empty when the location couldn't be read.
    hop.Next = next;
    return hop;
}

} // namespace Url
