#pragma once

#include "engine/SessionTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// How long a server that is busy (503) or asked too often (429) wants to be left alone.
namespace RetryAfter {

// The wait a Retry-After value asks for, in whole seconds: a count of seconds, or an HTTP
// date taken against the reply's own Date (the server's clock; nowUtc when the reply has none
// or it cannot be read), never below 0. Nothing when the value is neither: the usual back-off
// applies then. A count too large for 64 bits saturates.
std::optional<qint64> Seconds(QStringView value, QStringView replyDate, const QDateTime &nowUtc);

// The longest wait the engine sits out; a server that asks for more ends the run.
constexpr qint64 LongestWaitSeconds = 5 * 60;

// A wait as people say it: "45 s", "2 min 5 s", "1 h 30 min", "3 d 4 h".
QString InWords(qint64 seconds);

// What a reply asks of the engine before it tries again.
struct Answer
{
    bool Busy = false;  // 503 or 429: a wait, not a failure of the file
    qint64 WaitMs = -1; // the wait Retry-After asks for; -1: none given, the back-off applies
    // Not empty: the server asks for longer than LongestWaitSeconds, in words ("the server
    // asks to wait 2 h 5 min (503 Service Unavailable)"); the run ends.
    QString TooLong;
};

// statusText is the reply's reason as the status line gives it, its leading blank kept.
Answer ForReply(int statusCode, const QString &statusText, const HeaderTable &table,
                const QDateTime &nowUtc);

} // namespace RetryAfter
