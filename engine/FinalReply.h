#pragma once

#include <QString>

// Replies that trying again cannot change, and the words both front ends say them in: the
// same text ends the panel's status, the window's log and vortaq-get's last line.
namespace FinalReply {

// The plain words for a status no retry or resume can change (401, 403, 404, 410); empty for
// every other status.
QString Words(int status);

// The words followed by the status line as the server sent it: "the server has no file at
// this URL (404 Not Found)". reasonPhrase is the status line's text after the code (blanks
// around it do not count). Empty for a status that is not final.
QString Said(int status, const QString &reasonPhrase);

// The status line's text as a refusal says it: in those words for a final status, as the
// server put it for any other.
QString Told(int status, const QString &reasonPhrase);

} // namespace FinalReply
