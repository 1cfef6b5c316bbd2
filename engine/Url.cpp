#include "engine/Url.h"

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

// Where the authority (user information, host, port) lies in a URL: from..to, exclusive.
struct Authority
{
    qsizetype From = 0;
    qsizetype To = 0;
    qsizetype At = -1; // its last "@", or -1
};

Authority authorityOf(const QString &url)
{
    Authority a;
    const qsizetype scheme = schemeLength(url);
    a.From = scheme > 0 ? scheme + 3 : 0;
    const qsizetype slash = url.indexOf(u'/', a.From);
    a.To = slash < 0 ? url.size() : slash;
    // An empty authority has no "@"; lastIndexOf(c, -1) would search the whole URL, path too.
    const qsizetype at = a.To > a.From ? url.lastIndexOf(u'@', a.To - 1) : -1;
    a.At = at >= a.From ? at : -1;
    return a;
}

QString percentDecoded(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

} // namespace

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
    Parts parts;
    parts.Scheme = SchemeOf(url);
    parts.Port = parts.Secure() ? 443 : 80;
    const Authority authority = authorityOf(url);
    const qsizetype hostFrom = authority.At >= 0 ? authority.At + 1 : authority.From;
    parts.Host = url.mid(hostFrom, authority.To - hostFrom);
    parts.Path = authority.To < url.size() ? url.mid(authority.To) : QStringLiteral("/");
    if (authority.At >= 0) {
        // Before, "user:pw@host" was the host: the engine connected to "user".
        parts.HasUserInfo = true;
        const QString info = url.mid(authority.From, authority.At - authority.From);
        const qsizetype colon = info.indexOf(u':');
        parts.User = percentDecoded(colon < 0 ? info : info.left(colon));
        parts.Password = colon < 0 ? QString() : percentDecoded(info.mid(colon + 1));
    }
    const qsizetype colon = parts.Host.indexOf(u':');
    if (colon >= 0 && colon + 1 < parts.Host.size()) {
        // The leading digits after the colon; a port too large for 32 bits saturates and is
        // refused when connecting.
        qint64 port = 0;
        for (qsizetype i = colon + 1; i < parts.Host.size(); ++i) {
            const QChar c = parts.Host.at(i);
            if (c < u'0' || c > u'9')
                break;
            port =
                qMin<qint64>(port * 10 + (c.unicode() - u'0'), std::numeric_limits<qint32>::max());
        }
        parts.Port = qint32(port);
    }
    return parts;
}

QString UrlWithoutPassword(const QString &url)
{
    const Authority authority = authorityOf(url);
    if (authority.At < 0)
        return url;
    const qsizetype colon = url.indexOf(u':', authority.From);
    if (colon < 0 || colon > authority.At)
        return url;
    return url.left(colon) + url.mid(authority.At);
}

QString UrlRefusal(const QString &url)
{
    if (HasControlChars(url))
        return QStringLiteral("Invalid URL: it holds control characters..");
    if (const QString scheme = SchemeOf(url); !SchemeSupported(scheme))
        return UnsupportedSchemeText(scheme);
    const Parts parts = ParseUrl(url);
    if (parts.HasUserInfo && !parts.Secure())
        return QStringLiteral("Refused: the URL holds a user name and password, which http:// "
                              "would send in the clear..");
    return QString();
}

QString HostName(const QString &host)
{
    const qsizetype colon = host.indexOf(u':');
    return colon < 0 ? host : host.left(colon);
}

bool IsControlChar(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

bool HasControlChars(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), IsControlChar);
}

QString AbsoluteUrl(const QString &url)
{
    const QString text = url.trimmed();
    const QUrl parsed(schemeLength(text) > 0 ? text : QStringLiteral("http://") + text,
                      QUrl::TolerantMode);
    return parsed.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

QString ResolveLocation(const QString &base, const QString &location)
{
    const QUrl from(AbsoluteUrl(base), QUrl::TolerantMode);
    const QUrl to(location.trimmed(), QUrl::TolerantMode);
    if (!from.isValid() || !to.isValid() || location.trimmed().isEmpty())
        return QString();
    const QUrl resolved = from.resolved(to).adjusted(QUrl::RemoveFragment);
    if (!resolved.isValid() || resolved.host().isEmpty())
        return QString();
    return resolved.toString(QUrl::FullyEncoded);
}

Hop FollowLocation(const QString &from, const QString &location, const QStringList &visited)
{
    Hop hop;
    const QString next = ResolveLocation(from, location);
    const QString scheme = SchemeOf(next);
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
    hop.Next = next;
    return hop;
}

} // namespace Url
