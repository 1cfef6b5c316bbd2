#include "engine/HttpRequest.h"

#include "platform/TextNumber.h"

#include <QUrl>

#include <algorithm>
#include <limits>
#include <optional>

namespace HttpRequest {

namespace {

const QString crlf = QStringLiteral("\r\n");

// A run of decimal digits and nothing else, within 64 bits.
bool readCount(QStringView text, qint64 &out)
{
    if (text.isEmpty())
        return false;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// CR, LF, TAB, any other code below 32, or DEL: never part of a request line.
bool isControl(QChar c)
{
    return c.unicode() < 32 || c.unicode() == 127;
}

bool sameName(const QString &a, const QString &b, int CmpMode)
{
    return a.compare(b, CmpMode == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

} // namespace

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

UrlParts ParseUrl(const QString &url)
{
    UrlParts parts;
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
    const UrlParts parts = ParseUrl(url);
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

bool HasControlChars(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), isControl);
}

QString getRequest(const QString &AbsUrl, const QString &CONTENT, qint64 startByte, qint64 EndByte,
                   const QString &AgentID)
{
    QString request = QLatin1String("GET ") + CONTENT + QLatin1String(" HTTP/1.1") + crlf;
    request += QLatin1String("Host: ") + AbsUrl + crlf;
    if (!CONTENT.endsWith(u'/')) {
        request +=
            QLatin1String("Range: bytes=") + QString::number(qMax<qint64>(startByte, 0)) + u'-';
        if (EndByte > 0)
            request += QString::number(EndByte);
        request += crlf;
    }
    // The agent comes from the user or a settings file: a CR LF in it would end the line and
    // let the text after it stand as a header of its own. Control characters are dropped, so
    // the agent always stays one line.
    QString agent = AgentID;
    agent.removeIf(isControl);
    if (!agent.isEmpty())
        request += QLatin1String("User-Agent: ") + agent + crlf;
    request += QLatin1String("Accept: *.*, */*") + crlf;
    request += crlf;
    return request;
}

HeaderTable ParseHeaderLines(const QString &text)
{
    HeaderTable table;
    const QStringList lines = text.split(crlf);
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        qsizetype cut = line.indexOf(u':');
        if (cut < 0)
            cut = line.indexOf(u' ');
        if (cut < 0)
            table.append({line.trimmed(), QString()});
        else
            table.append({line.left(cut).trimmed(), line.mid(cut + 1).trimmed()});
    }
    return table;
}

QString GetHTTP_Var(const HeaderTable &table, const QString &KeyName, int CmpMode)
{
    const int index = GetHTTP_VarIndex(table, KeyName, CmpMode);
    return index < 0 ? QString() : table.at(index).Value;
}

int GetHTTP_VarIndex(const HeaderTable &table, const QString &KeyName, int CmpMode)
{
    for (int i = 0; i < table.size(); ++i) {
        if (sameName(table.at(i).Name, KeyName, CmpMode))
            return i;
    }
    return -1;
}

bool InvalidResponse(const HeaderTable &table)
{
    if (table.isEmpty())
        return false;
    const QString &value = table.at(0).Value;
    const qsizetype blank = value.indexOf(u' ');
    const QString code = blank < 0 ? value : value.left(blank);
    return TextNumber::leadingInteger(code) >= 300;
}

HeaderCut ScanReplyHeader(const QByteArray &received)
{
    HeaderCut cut;
    // Anything that does not start like a status line is not a reply header, and must never
    // be stored as if it were body.
    static const QByteArray prefix("HTTP/");
    const qsizetype n = qMin<qsizetype>(received.size(), prefix.size());
    if (received.left(n).toUpper() != prefix.left(n)) {
        cut.Result = HeaderScan::Bad;
        return cut;
    }
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        cut.Result = received.size() >= MaxHeaderBytes ? HeaderScan::Bad : HeaderScan::Incomplete;
        return cut;
    }
    if (end + 4 > MaxHeaderBytes) {
        cut.Result = HeaderScan::Bad;
        return cut;
    }
    cut.Result = HeaderScan::Complete;
    cut.HeaderLength = end;
    cut.BodyStart = end + 4;
    return cut;
}

ContentRange ParseContentRange(const QString &value)
{
    ContentRange range;
    range.Present = true;
    QString text = value;
    text.remove(QLatin1String("bytes"), Qt::CaseInsensitive);
    text = text.trimmed();
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return range;
    const QString rest = text.mid(dash + 1);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return range;
    qint64 first = 0;
    qint64 last = 0;
    if (!readCount(QStringView(text).left(dash).trimmed(), first) ||
        !readCount(QStringView(rest).left(slash).trimmed(), last) || last < first)
        return range;
    // A split counts the range's bytes (last - first + 1) and moves to the position after
    // them (last + 2, from 1): both must stay 64-bit numbers.
    if (last > std::numeric_limits<qint64>::max() - 2)
        return range;
    const QString totalText = rest.mid(slash + 1).trimmed();
    qint64 total = 0;
    if (totalText != QLatin1String("*")) {
        if (!readCount(totalText, total) || total <= last)
            return range;
    }
    range.Valid = true;
    range.First = first;
    range.Last = last;
    range.Total = total;
    return range;
}

ReplyHeader ReadReplyHeader(const QString &headerText)
{
    ReplyHeader reply;
    reply.Table = ParseHeaderLines(headerText);
    if (reply.Table.isEmpty()) {
        reply.Table.append(HeaderField());
    } else {
        // The status line is divided at its first blank, whatever its reason text holds.
        const QString statusLine = headerText.section(crlf, 0, 0).trimmed();
        const qsizetype blank = statusLine.indexOf(u' ');
        if (blank >= 0)
            reply.Table[0] = {statusLine.left(blank).trimmed(),
                              statusLine.mid(blank + 1).trimmed()};
    }
    const QString &status = reply.Table.at(0).Value;
    reply.StatusCode =
        qint16(std::clamp<qint64>(TextNumber::leadingInteger(status.left(3)), 0, 999));
    reply.StatusText = status.mid(3);

    if (GetHTTP_VarIndex(reply.Table, QStringLiteral("Content-Range"), 1) >= 0)
        reply.Range =
            ParseContentRange(GetHTTP_Var(reply.Table, QStringLiteral("Content-Range"), 1));
    // Every Content-Length line counts, and a line may list the value more than once
    // ("5, 5"); they must all be the same plain count of bytes.
    std::optional<qint64> length;
    for (qsizetype i = 1; i < reply.Table.size() && !reply.ContentLengthBad; ++i) {
        if (!sameName(reply.Table.at(i).Name, QStringLiteral("Content-Length"), 1))
            continue;
        for (const QStringView item : QStringView(reply.Table.at(i).Value).split(u',')) {
            qint64 value = 0;
            if (!readCount(item.trimmed(), value) || (length && *length != value)) {
                reply.ContentLengthBad = true;
                break;
            }
            length = value;
        }
    }
    if (length && !reply.ContentLengthBad)
        reply.ContentLength = *length;
    reply.Chunked = GetHTTP_Var(reply.Table, QStringLiteral("Transfer-Encoding"), 1)
                        .contains(QLatin1String("chunked"), Qt::CaseInsensitive);
    return reply;
}

QString fromWire(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray toWire(const QString &text)
{
    return text.toLatin1();
}

bool IsRedirect(const ReplyHeader &reply)
{
    switch (reply.StatusCode) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return !GetHTTP_Var(reply.Table, QStringLiteral("Location"), 1).trimmed().isEmpty();
    default:
        return false;
    }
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

} // namespace HttpRequest
