// The reply-header scanner, the header reader and Content-Range, fed what a server could send.
#include "engine/HttpRequest.h"
#include "fuzz/FuzzCheck.h"

using namespace HttpRequest;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = Fuzz::bytes(data, size);
    // One byte per character both ways, so nothing a server sends is lost or altered.
    FUZZ_CHECK(toWire(fromWire(received)) == received);

    const HeaderCut cut = ScanReplyHeader(received);
    if (cut.Result == HeaderScan::Complete) {
        FUZZ_CHECK(cut.BodyStart == cut.HeaderLength + 4);
        FUZZ_CHECK(cut.BodyStart <= received.size());
        FUZZ_CHECK(cut.BodyStart <= MaxHeaderBytes);
        FUZZ_CHECK(received.mid(cut.HeaderLength, 4) == "\r\n\r\n");
        FUZZ_CHECK(!received.left(cut.HeaderLength).contains("\r\n\r\n"));
        // A header that arrives in pieces is waited for, whatever piece ends a read.
        for (const qsizetype piece : {cut.BodyStart - 1, cut.BodyStart / 2, qsizetype(1)}) {
            if (piece > 0)
                FUZZ_CHECK(ScanReplyHeader(received.left(piece)).Result == HeaderScan::Incomplete);
        }
    } else if (cut.Result == HeaderScan::Incomplete) {
        FUZZ_CHECK(received.size() < MaxHeaderBytes);
    }

    const qsizetype headerLength =
        cut.Result == HeaderScan::Complete ? cut.HeaderLength : received.size();
    const ReplyHeader reply = ReadReplyHeader(fromWire(received.left(headerLength)));
    FUZZ_CHECK(!reply.Table.isEmpty());
    FUZZ_CHECK(reply.StatusCode >= 0 && reply.StatusCode <= 999);
    FUZZ_CHECK(reply.ContentLength >= -1);
    if (reply.Range.Present)
        checkRange(reply.Range);
    InvalidResponse(reply.Table);

    // The same bytes as the value of a Content-Range line.
    checkRange(ParseContentRange(fromWire(received)));
    return 0;
}
