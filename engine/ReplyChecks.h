#pragma once

#include "engine/HttpReply.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What a reply header allows: the size it states for the file, whether its body may be
// stored for a split, and where each of its bytes belongs. Pure functions, so every case is
// a row of a table test rather than a server script.
namespace ReplyChecks {

// A 2xx reply: only such a reply speaks for the file; an error page's length is its own.
bool IsSuccess(const HttpReply::ReplyHeader &reply);

// A status that a later try of the same request gets again: 401 and 407 (credentials
// needed), 414 (a URL too long). A 404 of one range may be a server's passing trouble.
bool RetryCannotHelp(int statusCode);

// A reply's status as the error event tells it: its reason (" Not Found"), and for an error
// an HTTP proxy sent in the server's place (proxy: its address, empty when there is none)
// "(through proxy HOST:PORT)".
QString StatusWords(const HttpReply::ReplyHeader &reply, const QString &proxy);

// The words for a reply that asks for credentials (401, 407); empty for any other.
QString CredentialsAsked(const HttpReply::ReplyHeader &reply);

// The size a 2xx reply states for the whole file: the Content-Range total, or the length of a
// 200 reply that ignored the range (it sends the whole file). -1 when it states none.
qint64 StatedTotal(const HttpReply::ReplyHeader &reply);

// The file's size as split 0's first reply gives it. Known is also true for a size of 0 read
// from a length; a reply that gives no size leaves it false and Total 0.
struct FileSize
{
    qint64 Total = 0;
    bool Known = false;
};
FileSize FileSizeOf(const HttpReply::ReplyHeader &reply);

// Once the size is known, a reply that states another one comes from another file: none of
// its bytes may join those of the version already stored.
bool StatesOtherFile(const HttpReply::ReplyHeader &reply, qint64 knownTotal);

// The server's validators of the file a 2xx reply speaks for: ETag and Last-Modified.
struct Validators
{
    QString ETag;
    QString LastModified;
};
Validators ValidatorsOf(const HttpReply::ReplyHeader &reply);
// The version the parts are about to hold, so that a later reply or a resume can tell another
// version at the same size: a 2xx reply's validators, taken while none is known; known ones stay.
void TakeValidators(const HttpReply::ReplyHeader &reply, QString &eTag, QString &lastModified);

// A 2xx reply whose validators differ from the known ones (each compared only when both
// sides have it) comes from another version of the file, even at the same size.
bool ChangedVersion(const HttpReply::ReplyHeader &reply, const QString &knownETag,
                    const QString &knownLastModified);

// A 2xx reply with the whole file in its body: a 200 without Content-Range.
bool IsWholeFile(const HttpReply::ReplyHeader &reply);

// A 2xx reply whose validators match the known ones: an ETag on both sides and the same (a
// weak one names the same version as its strong form), or else a Last-Modified on both sides
// and the same. Nothing on one side proves nothing.
bool ProvesSameVersion(const HttpReply::ReplyHeader &reply, const QString &knownETag,
                       const QString &knownLastModified);

// The If-Range value that lets a server send the range only while the file is the stored
// version: a strong ETag, else the Last-Modified date; empty when neither can be sent.
QString IfRangeValue(const QString &eTag, const QString &lastModified);

// Where the body of an accepted reply lands in the file, and how much of it is still owed.
struct Placement
{
    qint64 BodyPos = 1;   // file position (from 1) of the next body byte to arrive
    qint64 BodyLeft = -1; // body bytes the reply still owes; -1: it ends when the peer closes
    // A chunked body: its last chunk ends it, and a close before that cuts it short.
    bool EndsAtLastChunk = false;
};

enum class Verdict
{
    Store,             // the body is this file's bytes from Placement.BodyPos on
    ErrorStatus,       // not a 2xx reply: an error page is no part of the file
    UnsupportedCoding, // a transfer coding nobody asked for (anything but chunked)
    BadContentLength,  // a Content-Length that is no count of bytes (negative, letters, ...)
    BadContentRange,   // a Content-Range that does not read cleanly
    PartialNoRange,    // a partial reply that does not say which bytes it carries
    StartsPastRequest, // it starts after the byte the split needs next
};

struct Acceptance
{
    Verdict Result = Verdict::Store;
    QString Text; // the refusal as the user reads it; empty for Store and ErrorStatus
    Placement Body;
};

// Whether the body of a reply may be stored for a split whose next byte is at curPos. Only
// bytes whose position is known are ever stored, and only at that position.
Acceptance Accept(const HttpReply::ReplyHeader &reply, qint64 curPos);

// What the engine knows of the file when a split's reply header comes.
struct Known
{
    int Split = 0;          // the split's index: 0 is the one whose first reply plans
    bool Planned = false;   // the split plan exists
    bool SizeKnown = false; // a reply told the size, 0 included
    qint64 Total = 0;       // the file's size, 0 while unknown
    int Splits = 1;         // splits in use
    qint64 CurPos = 1;      // the split's next position
    QString ETag;           // of the version the parts hold
    QString LastModified;
    bool TailDue = false; // a resumed split whose stored tail is to be proven again
};

// What a split's reply header means: one pure reading of every case, so that each is a row of
// a table test and the engine takes one branch per kind.
struct Meaning
{
    enum class Kind
    {
        Redirect,  // the file is elsewhere: follow the Location
        Wait,      // a busy server (503, 429): try again after WaitMs (-1: the back-off)
        Refuse,    // give the split up, in Text: nothing planned, nothing more asked
        OtherFile, // another file or version than the one the parts hold: start over
        StartOver, // the whole file to a resumed split, maybe another version: from byte 0
        Reply,     // the reply goes on: Accepted tells what becomes of its body
    };
    Kind What = Kind::Reply;
    QString Text;
    qint64 WaitMs = -1;
    // False when a later try would get the same answer (401, 407, 414, an unsupported reply):
    // nothing is offered for resuming.
    bool RetryCanHelp = true;
    Acceptance Accepted;
    // Reply with an error status: a final one (FinalReply), or one no later try changes; the
    // download then ends for good.
    bool EndsForGood = false;
    // Reply: refused for its form (a coding nobody asked for, a range that cannot be read), so
    // no plan is made and no other split asked: they would be refused too.
    bool FormRefused = false;
    // Reply: a range of a planned file answered with 200 and the whole file, which then goes
    // on alone over this connection.
    bool WholeFile = false;
    // Reply: told as EncounteredError (an error status; for split 0 also a size left unknown
    // with no end to read it by).
    bool Reported = false;
    // Reply: the first reply of split 0 that can name a file nobody named.
    bool Names = false;
};
// nowUtc reads a Retry-After date when the reply has no Date of its own.
Meaning Judge(const HttpReply::ReplyHeader &reply, const Known &known, const QDateTime &nowUtc);

// Of the next `size` body bytes of an accepted reply, the split stores Keep bytes after
// skipping Drop: bytes beyond what the reply owes are no file data, bytes before curPos were
// stored already (a server that ignores the range sends the file from its start), and bytes
// past lastPos belong to the next split, which fetches them itself. lastPos 0: no bound.
// Moves the placement past the whole chunk.
struct BodyCut
{
    qint64 Drop = 0;
    qint64 Keep = 0;
};
BodyCut CutBody(Placement &placement, qint64 size, qint64 curPos, qint64 lastPos);

} // namespace ReplyChecks
