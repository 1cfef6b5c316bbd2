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
    QString out = request;
    out.insert(out.size() - 2, QStringLiteral("If-Range: ") + value + crlf);
    return out;
}

QByteArray toWire(const QString &text)
{
    return text.toLatin1();
}

namespace {

// "Name: value" + CR LF before the request's closing blank line; nothing for an empty value.
QString withLine(const QString &request, const QString &name, QString value)
{
    value.removeIf(Url::IsControlChar);
    if (value.isEmpty() || !request.endsWith(QLatin1String("\r\n\r\n")))
        return request;
    return request.left(request.size() - 2) + name + QStringLiteral(": ") + value +
           QStringLiteral("\r\n\r\n");
}

} // namespace

QString WithLinkHeaders(const QString &request, const LinkHeaders &headers, bool withCookie)
{
    const QString referred = withLine(request, QStringLiteral("Referer"), headers.Referer);
    return withCookie ? withLine(referred, QStringLiteral("Cookie"), headers.Cookie) : referred;
}

QString WithoutSecrets(const QString &request)
{
    QStringList lines = request.split(QStringLiteral("\r\n"));
    for (QString &line : lines) {
        if (line.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive))
            line = line.left(line.indexOf(u':') + 1) + u' ' + HeldBackCookie;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace HttpRequest
