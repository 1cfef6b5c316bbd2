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

QString WithLine(const QString &request, const QString &name, const QString &value)
{
    QString out = request;
    out.insert(out.size() - 2, name + QStringLiteral(": ") + value + crlf);
    return out;
}

QByteArray toWire(const QString &text)
{
    return text.toLatin1();
}

} // namespace HttpRequest
