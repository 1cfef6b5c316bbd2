#pragma once

#include "handover/HandoverMessage.h"

#include <QDeadlineTimer>
#include <QString>

// The sending end of the hand-over, for a second start of the window and for the browser
// host: it blocks until the window has answered or the deadline has passed. Neither has an
// event loop to return to while it waits.
namespace HandoverClient {

enum class Status
{
    Answered, // the window took the message and answered (the answer may be a refusal)
    NoWindow, // nothing listens at the socket: no window runs, or a crashed one left it
    Failed,   // a window listens but did not answer in time, or the answer was cut off
};

struct Result
{
    Status status = Status::Failed;
    HandoverMessage::Answer answer; // when Answered
    QString error;                  // when NoWindow or Failed
};

// Sends one "add-links" message (its JSON, unframed) to the socket at `path`.
Result Send(const QString &path, const QByteArray &message, QDeadlineTimer deadline);

} // namespace HandoverClient
