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

// The request with the line "name: value" before its closing blank line.
QString WithLine(const QString &request, const QString &name, const QString &value);

// 8-bit text: one byte per character.
QByteArray toWire(const QString &text);

} // namespace HttpRequest
