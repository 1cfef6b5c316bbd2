// The reply-header scanner, the header reader and Content-Range, fed what a server could send,
// and the reply checks that decide which of its body bytes a split stores where.
#include "engine/HttpReply.h"
#include "engine/HttpRequest.h"
#include "engine/ReplyChecks.h"
#include "fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

using namespace HttpReply;
using namespace HttpRequest;
using namespace ReplyChecks;

namespace {

void checkRange(const ContentRange &range)
{
    FUZZ_CHECK(range.Present);
    if (!range.Valid)
        return;
    FUZZ_CHECK(range.First >= 0);
    FUZZ_CHECK(range.First <= range.Last);
    FUZZ_CHECK(range.Total == 0 || range.Total > range.Last);
}

constexpr qint64 MaxPos = std::numeric_limits<qint64>::max();

// What the engine does with a reply for a split whose next byte is at curPos: accept it or
// not, then store the body chunk by chunk, each byte only at its own position.
void checkReply(const ReplyHeader &reply, FuzzedDataProvider &choices)
{
    const qint64 stated = StatedTotal(reply);
    FUZZ_CHECK(stated >= -1);
    FUZZ_CHECK(stated < 0 || IsSuccess(reply));
    const FileSize size = FileSizeOf(reply);
    FUZZ_CHECK(size.Total >= 0 && (size.Known || size.Total == 0));
    StatesOtherFile(reply, choices.ConsumeIntegral<qint64>());

    qint64 curPos = choices.ConsumeIntegralInRange<qint64>(1, MaxPos);
    const qint64 lastPos =
        choices.ConsumeBool() ? 0 : choices.ConsumeIntegralInRange<qint64>(curPos - 1, MaxPos);
    const Acceptance acceptance = Accept(reply, curPos);
    const bool silent =
        acceptance.Result == Verdict::Store || acceptance.Result == Verdict::ErrorStatus;
    FUZZ_CHECK(acceptance.Text.isEmpty() == silent);
    // An empty file's 416 to the first byte is the whole of it, taken; any other error is one.
    const bool emptyFile = reply.EmptyFile && curPos == 1;
    FUZZ_CHECK((acceptance.Result == Verdict::ErrorStatus) == (!IsSuccess(reply) && !emptyFile));
    FUZZ_CHECK(!emptyFile ||
               (acceptance.Result == Verdict::Store && acceptance.Body.BodyLeft == 0));
    // A length that is no count of bytes never lets a body be stored as if it ran to the close;
    // a chunked body ends at its last chunk, whatever the length says.
    FUZZ_CHECK(!reply.ContentLengthBad || reply.chunked() || emptyFile ||
               acceptance.Result != Verdict::Store);
    FUZZ_CHECK(!reply.chunked() || acceptance.Result != Verdict::Store || emptyFile ||
               acceptance.Body.EndsAtLastChunk);
    if (acceptance.Result != Verdict::Store)
        return;
    FUZZ_CHECK(acceptance.Body.BodyPos >= 1 && acceptance.Body.BodyPos <= curPos);
    FUZZ_CHECK(acceptance.Body.BodyLeft >= -1);

    Placement placement = acceptance.Body;
    for (int chunk = 0; chunk < 8 && choices.remaining_bytes() > 0; ++chunk) {
        const qint64 bytes = choices.ConsumeIntegralInRange<qint64>(0, 1 << 20);
        const Placement before = placement;
        const BodyCut cut = CutBody(placement, bytes, curPos, lastPos);
        FUZZ_CHECK(cut.Drop >= 0 && cut.Keep >= 0 && cut.Drop + cut.Keep <= bytes);
        if (before.BodyLeft >= 0) {
            FUZZ_CHECK(cut.Drop + cut.Keep <= before.BodyLeft);
            FUZZ_CHECK(placement.BodyLeft >= 0 && placement.BodyLeft <= before.BodyLeft);
        }
        FUZZ_CHECK(placement.BodyPos >= before.BodyPos);
        if (cut.Keep > 0) {
            // The first kept byte is the one the split needs next, the last within its range.
            FUZZ_CHECK(before.BodyPos + cut.Drop == curPos);
            FUZZ_CHECK(lastPos == 0 || cut.Keep - 1 <= lastPos - curPos);
            // The position after them is the split's next one, still a 64-bit number.
            FUZZ_CHECK(cut.Keep <= MaxPos - curPos);
            curPos += cut.Keep;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = Fuzz::bytes(data, size);
    // One byte per character both ways, so nothing a server sends is lost or altered.
    FUZZ_CHECK(toWire(fromWire(received)) == received);

    const HeaderCut cut = ScanReplyHeader(received);
    if (cut.Result == HeaderScan::Complete) {
        const qsizetype textEnd = cut.HeaderStart + cut.HeaderLength;
        FUZZ_CHECK(cut.HeaderStart >= 0 && textEnd < cut.BodyStart);
        FUZZ_CHECK(cut.BodyStart <= received.size());
        FUZZ_CHECK(cut.BodyStart <= MaxHeaderBytes);
        // The final header ends in a blank line, its lines in CR LF or LF alone, and has none
        // before it.
        const QByteArray blank = received.mid(textEnd, cut.BodyStart - textEnd);
        FUZZ_CHECK(blank == "\r\n\r\n" || blank == "\r\n\n" || blank == "\n\r\n" ||
                   blank == "\n\n");
        const QByteArray text = received.mid(cut.HeaderStart, cut.HeaderLength);
        FUZZ_CHECK(!text.contains("\n\n") && !text.contains("\n\r\n"));
        FUZZ_CHECK(text.left(5).toUpper() == "HTTP/");
        // What came before it were interim replies, each a header of its own.
        if (cut.HeaderStart > 0)
            FUZZ_CHECK(ScanReplyHeader(received.left(cut.HeaderStart)).Result ==
                       HeaderScan::Incomplete);
        // A header that arrives in pieces is waited for, whatever piece ends a read.
        for (const qsizetype piece : {cut.BodyStart - 1, cut.BodyStart / 2, qsizetype(1)}) {
            if (piece > 0)
                FUZZ_CHECK(ScanReplyHeader(received.left(piece)).Result == HeaderScan::Incomplete);
        }
    } else if (cut.Result == HeaderScan::Incomplete) {
        FUZZ_CHECK(received.size() < MaxHeaderBytes);
    }

    const QByteArray headerText = cut.Result == HeaderScan::Complete
                                      ? received.mid(cut.HeaderStart, cut.HeaderLength)
                                      : received;
    const ReplyHeader reply = ReadReplyHeader(fromWire(headerText));
    FUZZ_CHECK(!reply.Table.isEmpty());
    FUZZ_CHECK(reply.StatusCode >= 0 && reply.StatusCode <= 999);
    FUZZ_CHECK(reply.ContentLength >= -1);
    FUZZ_CHECK(!reply.ContentLengthBad || reply.ContentLength == -1);
    if (reply.Range.Present)
        checkRange(reply.Range);
    InvalidResponse(reply.Table);

    // The body after the blank line chooses where the split stands and how the body arrives.
    const qsizetype bodyStart = cut.Result == HeaderScan::Complete ? cut.BodyStart : 0;
    FuzzedDataProvider choices(data + bodyStart, size - size_t(bodyStart));
    checkReply(reply, choices);

    // The same bytes as the value of a Content-Range line.
    checkRange(ParseContentRange(fromWire(received)));
    return 0;
}
