#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The request text the engine sends: one GET, its lines exactly as written here. Texts on the
// wire are 8-bit, one byte per character.
namespace HttpRequest {

// The request text, every line ending in CR LF. An empty AgentID sends no User-Agent line;
// control characters (CR, LF, TAB, DEL, ...) are dropped from it, so that no agent text can add
// a header line.
QString getRequest(const QString &AbsUrl, const QString &CONTENT, qint64 startByte, qint64 EndByte,
                   const QString &AgentID);

// The request with an If-Range line before its closing blank line, when it asks for a range
// and value is not empty: the server then sends the range only of that version of the file.
QString WithIfRange(const QString &request, const QString &value);

// What a browser gave a link it handed over: the page the link was on, the browser's own
// user agent and the cookies it holds for the URL. The cookies are the user's secrets: held in
// memory for that one download, never saved, logged or shown.
struct LinkHeaders
{
    QString Referer;
    QString UserAgent; // empty: the engine's own agent
    QString Cookie;    // "name=value; other=value", as a Cookie line carries them
    bool operator==(const LinkHeaders &) const = default;
};

// A link handed over with what the browser gave it (its headers, the file name it suggested),
// which holds for that URL alone.
struct GivenLink
{
    QString Url;
    LinkHeaders Headers;
    QString SuggestedName;
    // The agent to send: the browser's, else the program's own.
    QString agent(const QString &own) const
    {
        return Headers.UserAgent.isEmpty() ? own : Headers.UserAgent;
    }
};

// The request with the line "name: value" before its closing blank line; control characters
// are dropped from value, and an empty value adds nothing.
QString WithLine(const QString &request, const QString &name, const QString &value);

// The request with a Referer line and, when withCookie, a Cookie line before its closing blank
// line, each only when it has a value. Control characters are dropped from both, as from the
// agent, so that neither can add a line of its own.
QString WithLinkHeaders(const QString &request, const LinkHeaders &headers, bool withCookie);

// The request as it may be logged or shown: the value of its Cookie line held back, and that of
// its Authorization and Proxy-Authorization lines but for the scheme ("Basic (held back)").
QString WithoutSecrets(const QString &request);
inline const QString HeldBack = QStringLiteral("(held back)");

// 8-bit text: one byte per character.
QByteArray toWire(const QString &text);

} // namespace HttpRequest
