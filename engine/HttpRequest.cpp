#include "engine/HttpRequest.h"

#include "engine/Url.h"

namespace HttpRequest {

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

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
    agent.removeIf(Url::IsControlChar);
    if (!agent.isEmpty())
        request += QLatin1String("User-Agent: ") + agent + crlf;
    request += QLatin1String("Accept: *.*, */*") + crlf;
    request += crlf;
    return request;
}

QString WithIfRange(const QString &request, const QString &value)
{
    if (value.isEmpty() || !request.contains(QLatin1String("\r\nRange: ")))
        return request;
    return WithLine(request, QStringLiteral("If-Range"), value);
}

QByteArray toWire(const QString &text)
{
    return text.toLatin1();
}

QString WithLine(const QString &request, const QString &name, const QString &text)
{
    QString value = text;
    value.removeIf(Url::IsControlChar);
    if (value.isEmpty() || !request.endsWith(QLatin1String("\r\n\r\n")))
        return request;
    return request.left(request.size() - 2) + name + QStringLiteral(": ") + value +
           QStringLiteral("\r\n\r\n");
}

QString WithLinkHeaders(const QString &request, const LinkHeaders &headers, bool withCookie)
{
    const QString referred = WithLine(request, QStringLiteral("Referer"), headers.Referer);
    return withCookie ? WithLine(referred, QStringLiteral("Cookie"), headers.Cookie) : referred;
}

QString WithoutSecrets(const QString &request)
{
    QStringList lines = request.split(QStringLiteral("\r\n"));
    for (QString &line : lines) {
        if (line.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive)) {
            line = line.left(line.indexOf(u':') + 1) + u' ' + HeldBack;
        } else if (line.startsWith(QLatin1String("Authorization:"), Qt::CaseInsensitive) ||
                   line.startsWith(QLatin1String("Proxy-Authorization:"), Qt::CaseInsensitive)) {
            // The scheme says what was sent; the rest is the password, all but in the clear.
            const qsizetype colon = line.indexOf(u':');
            const QString scheme = line.mid(colon + 1).trimmed().section(u' ', 0, 0);
            line = line.left(colon + 1) + u' ' + scheme + u' ' + HeldBack;
        }
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace HttpRequest
