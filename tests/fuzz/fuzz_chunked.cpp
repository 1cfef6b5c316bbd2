// The chunked body decoder and the transfer codings of a reply, on any bytes a server sends.
#include "engine/ChunkedBody.h"
#include "fuzz/FuzzCheck.h"

using ChunkedBody::Decoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray wire = Fuzz::bytes(data, size);

    Decoder whole;
    QByteArray body;
    const Decoder::State state = whole.feed(wire, body);
    // Body bytes are bytes of the input, never more, and the count kept is what was given.
    FUZZ_CHECK(body.size() <= wire.size());
    FUZZ_CHECK(whole.decoded() == body.size());
    FUZZ_CHECK(whole.state() == state);

    // Pieces of any size give the same body and the same end: cut where the input's first byte
    // says, and again byte by byte.
    const qsizetype cut = wire.isEmpty() ? 0 : qsizetype(quint8(wire.at(0))) % (wire.size() + 1);
    Decoder two;
    QByteArray twoBody;
    two.feed(QByteArrayView(wire).first(cut), twoBody);
    two.feed(QByteArrayView(wire).sliced(cut), twoBody);
    FUZZ_CHECK(two.state() == state && twoBody == body);
    Decoder bytewise;
    QByteArray bytewiseBody;
    for (const char c : wire)
        bytewise.feed(QByteArrayView(&c, 1), bytewiseBody);
    FUZZ_CHECK(bytewise.state() == state && bytewiseBody == body);

    // An end, once found, stays: more input adds nothing.
    if (state != Decoder::State::Going) {
        QByteArray more = body;
        FUZZ_CHECK(whole.feed(wire, more) == state && more == body);
    }

    // The input as Transfer-Encoding lines: only "chunked" alone is read.
    HeaderTable table{{QStringLiteral("HTTP/1.1"), QStringLiteral("200 OK")}};
    for (const QByteArray &line : wire.split('\n'))
        table.append({QStringLiteral("Transfer-Encoding"), QString::fromLatin1(line).trimmed()});
    const ChunkedBody::Coding coding = ChunkedBody::CodingOf(table);
    if (coding.Result == ChunkedBody::Coding::Kind::Chunked)
        FUZZ_CHECK(coding.Named.contains(QLatin1String("chunked"), Qt::CaseInsensitive));
    FUZZ_CHECK(coding.Result != ChunkedBody::Coding::Kind::Identity);
    return 0;
}
