#pragma once

#include "handover/HandoverMessage.h"
#include "handover/LinkOffer.h"

#include <QByteArray>

#include <functional>

// The browser host's side of native messaging: messages come as frames (handover/Frames.h)
// on standard input, answers go back the same way on standard output. A message is one link,
//   {"url": ..., "referrer": ..., "cookies": ..., "userAgent": ..., "fileName": ...}
// of which only "url" is required; the answer is {"ok": true} or {"ok": false, "error": ...}.
namespace HostSession {

// The longest message taken from the browser; a longer one ends the session.
constexpr qsizetype MaxMessageBytes = 1024 * 1024;

using Forward = std::function<HandoverMessage::Answer(const LinkOffer &)>;

// The answer to one message: bad JSON, a link that is no link and other schemes are refused
// here; a good link is forwarded and the window's answer returned.
HandoverMessage::Answer Handle(const QByteArray &message, const Forward &forward);

// Reads: fills `buffer` with up to `size` bytes; 0 at the end of the input, -1 on an error.
using Read = std::function<qint64(char *buffer, qint64 size)>;
// Writes all of `bytes`; false when it cannot.
using Write = std::function<bool(const QByteArray &bytes)>;

// Answers messages until the input ends (0) or cannot be read any more (1): a read error, an
// answer that cannot be written, or a message over the cap, which is answered first.
int Run(const Read &read, const Write &write, const Forward &forward);

} // namespace HostSession
