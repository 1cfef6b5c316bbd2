/*
 * Cuts a URL into its pieces and writes request text from it, without deciding whether it may be
 * fetched. A caller runs Split first and passes the Authority piece to SplitAuthority, which
 * percent-decodes the user information and describes a host it can't read in Problem. In the other
 * direction EncodeTarget and EncodeWireUrl share one encoder; they differ in the characters they
 * let through and in whether the input is text or raw bytes. The functions keep no state, and no
 * host name is looked up.
 */
#include "engine/UrlSyntax.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringDecoder>

#include <limits>

namespace UrlSyntax {

namespace {

// The length of "scheme" in "scheme://...": letters, digits, "+", "-" and "." after a first
// letter. 0 when the URL names no scheme (a "://" inside a path or query names none).
qsizetype schemeLength(const QString &url)
{
    const qsizetype mark = url.indexOf(QLatin1String("://"));
    // An empty string gives -1 for mark and returns before at(0) is read. A first letter outside
    // ASCII passes here and is turned down in the loop by the bound of 128.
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
        if (c == '%' && i + 2 < bytes.size() && isHex(bytes.at(i + 1)) && isHex(bytes.at(i + 2))) {
            out += QLatin1String(bytes.sliced(i, 3));
            i += 2;
        } else if (allowed(c)) {
            out += QLatin1Char(c);
        } else {
            // A plain char may be signed; without the cast a byte such as 0xC3 could turn negative
            // and index outside hex. As unsigned it splits into 0xC and 0x3 and is written "%C3".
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
        // Capping at each digit keeps the 64-bit value from overflowing however long the digits
        // run: "99999999999" ends at 2147483647, while "80ab" stops at 80.
        port = qMin<qint64>(port * 10 + (c.unicode() - u'0'), std::numeric_limits<qint32>::max());
    }
    return qint32(port);
}

// The address inside "[...]", its zone ("%25eth0") decoded; empty when it is no IPv6 address.
QString ipv6Literal(QStringView inside)
{
    QString address = inside.toString();
    // QHostAddress expects a bare "%" ahead of the zone, so "fe80::1%25eth0" is parsed, and handed
    // back, as "fe80::1%eth0".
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
        // close is at least 1 here, as index 0 holds "[", so the slice length can't be negative;
        // "[]" yields empty text and is reported just below.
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
    a.PortGiven = !portText.isEmpty();
    a.Port = leadingPort(portText);
    // Catches authorities such as "", ":80" and "u@", where nothing is left to connect to. The
    // fields read so far are still returned beside the Problem.
    if (a.Name.isEmpty())
        a.Problem = QStringLiteral("it names no host");
    return a;
}

QString EncodeTarget(const QString &target)
{
    // "#" isn't among the allowed characters, so one inside the text is written as "%23": "/a b#c"
    // gives "/a%20b%23c".
    return encoded(target.toUtf8(), allowedInTarget);
}

QString EncodeWireUrl(QByteArrayView bytes)
{
    return encoded(bytes, allowedInUrl);
}

QString Utf8FromWire(const QString &wireText)
{
    // toLatin1 further down would lose a character above 0xFF, so such text is returned before it
    // gets there.
    for (const QChar c : wireText) {
        if (c.unicode() > 0xFF)
            return wireText; // not one byte per character: it did not come off the wire
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when the result is turned into a QString, so hasError has to be
    // asked afterwards. Stateless makes a sequence cut off at the end count as an error instead of
    // being held for a next call.
    const QString decoded = utf8.decode(wireText.toLatin1());
    return utf8.hasError() ? wireText : decoded;
}

QString PercentDecoded(QStringView text)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

} // namespace UrlSyntax
