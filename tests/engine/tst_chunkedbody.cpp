/*
 * Tests the decoding of HTTP chunked bodies and the reading of the Transfer-Encoding header that
 * decides whether a body is chunked. Each wire text is fed to the decoder whole, byte by byte, and
 * cut in two at each place inside it, and must give the same body and state in the three ways.
 * Going means that more input is needed, Done that the end was found, and Broken that the text
 * breaks the format. A separate test holds the decoder to its limit on line length.
 */
#include "engine/ChunkedBody.h"

#include <QTest>

using namespace Qt::StringLiterals;

using ChunkedBody::Coding;
using ChunkedBody::Decoder;

// Needed for State and Kind to be columns of the data tables below.
Q_DECLARE_METATYPE(ChunkedBody::Decoder::State)
Q_DECLARE_METATYPE(ChunkedBody::Coding::Kind)

class TstChunkedBody : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data();
    void decode();
    void boundedLines();
    void codings_data();
    void codings();
};

void TstChunkedBody::decode_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Decoder::State>("state");
    const auto done = Decoder::State::Done;
    const auto going = Decoder::State::Going;
    const auto broken = Decoder::State::Broken;

    QTest::newRow("one chunk") << "5\r\nhello\r\n0\r\n\r\n"_ba
                               << "hello"_ba << done;
    QTest::newRow("two chunks") << "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"_ba
                                << "hello world"_ba << done;
    // "A" is 10 and "b" is 11, the lengths of the two pieces of data.
    QTest::newRow("hex in both cases") << "A\r\n0123456789\r\nb\r\nabcdefghijk\r\n0\r\n\r\n"_ba
                                       << "0123456789abcdefghijk"_ba << done;
    QTest::newRow("leading zeros") << "0005\r\nhello\r\n000\r\n\r\n"_ba
                                   << "hello"_ba << done;
    // The four bytes after the size are data although they look like line ends: inside a chunk the
    // count decides, not the content.
    QTest::newRow("CR LF inside the data") << "4\r\n\r\n\r\n\r\n0\r\n\r\n"_ba
                                           << "\r\n\r\n"_ba << done;
    // A space before the ";" is allowed, and a ";" inside the quotes changes nothing. Compare "5
    // x" below, where text follows the size without a ";" and is refused.
    QTest::newRow("extensions skipped")
        << "5;name=value\r\nhello\r\n1 ; a=\"x;y\"\r\n!\r\n0;last\r\n\r\n"_ba
        << "hello!"_ba << done;
    QTest::newRow("trailers skipped") << "5\r\nhello\r\n0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n"_ba
                                      << "hello"_ba << done;
    QTest::newRow("lines ending in LF alone") << "5\nhello\n0\nX: 1\n\n"_ba
                                              << "hello"_ba << done;
    QTest::newRow("empty body") << "0\r\n\r\n"_ba << QByteArray() << done;
    // The decoder is done at the empty line; what follows on the connection must not be added to
    // the body.
    QTest::newRow("bytes after the end are no body") << "1\r\na\r\n0\r\n\r\nHTTP/1.1 200"_ba
                                                     << "a"_ba << done;
    QTest::newRow("cut inside the data") << "5\r\nhel"_ba
                                         << "hel"_ba << going;
    QTest::newRow("cut before the last chunk") << "5\r\nhello\r\n"_ba
                                               << "hello"_ba << going;
    // The last chunk has come, but the trailer ends with an empty line, so without it the body is
    // not finished.
    QTest::newRow("cut inside the trailer") << "0\r\nX: 1\r\n"_ba << QByteArray() << going;
    // 7fffffffffffffff is the largest value of a signed 64-bit integer. It is accepted, and the
    // two bytes that follow come out as data while the rest is awaited. One more, in the next row,
    // is refused before any data.
    QTest::newRow("largest size") << "7fffffffffffffff\r\nab"_ba
                                  << "ab"_ba << going;
    QTest::newRow("size beyond 63 bits") << "8000000000000000\r\nab"_ba << QByteArray() << broken;
    QTest::newRow("size far beyond 64 bits")
        << "ffffffffffffffffffff\r\n"_ba << QByteArray() << broken;
    QTest::newRow("size not hexadecimal") << "x\r\nhello\r\n"_ba << QByteArray() << broken;
    QTest::newRow("size missing") << "\r\nhello\r\n"_ba << QByteArray() << broken;
    // A general number reader such as strtoll in base 16 would take both "-5" and "0x5"; a chunk
    // size is hex digits and nothing else.
    QTest::newRow("negative size") << "-5\r\nhello\r\n"_ba << QByteArray() << broken;
    QTest::newRow("size written 0x") << "0x5\r\nhello\r\n"_ba << QByteArray() << broken;
    QTest::newRow("text after the size") << "5 x\r\nhello\r\n"_ba << QByteArray() << broken;
    // Three bytes go out, then a line end is due and an "l" stands there. Data delivered before
    // the break stays in the output.
    QTest::newRow("data longer than its size") << "3\r\nhello\r\n0\r\n\r\n"_ba
                                               << "hel"_ba << broken;
    QTest::newRow("CR not followed by LF") << "5\r\nhello\rX0\r\n\r\n"_ba
                                           << "hello"_ba << broken;
    QTest::newRow("size line CR alone") << "5\rhello"_ba << QByteArray() << broken;
    QTest::newRow("trailer CR alone") << "0\r\nX: 1\rY"_ba << QByteArray() << broken;
}

// Whatever pieces the body arrives in, the same bytes come out and the same end is found.
void TstChunkedBody::decode()
{
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, body);
    QFETCH(Decoder::State, state);

    Decoder whole;
    QByteArray out;
    QCOMPARE(whole.feed(wire, out), state);
    QCOMPARE(out, body);
    // Counts body bytes, not wire bytes: for "one chunk" it is 5, although 15 bytes were fed.
    QCOMPARE(whole.decoded(), body.size());

    Decoder bytewise;
    QByteArray outBytewise;
    // The loop goes on feeding after Done or Broken, so both must be final: later bytes may change
    // neither the state nor the output.
    for (const char c : wire)
        bytewise.feed(QByteArrayView(&c, 1), outBytewise);
    QCOMPARE(bytewise.state(), state);
    QCOMPARE(outBytewise, body);

    // Cuts from 1 to size - 1, so neither piece is empty. This places a cut between a CR and its
    // LF and between two digits of a size.
    for (qsizetype cut = 1; cut < wire.size(); ++cut) {
        Decoder two;
        QByteArray outTwo;
        two.feed(QByteArrayView(wire).first(cut), outTwo);
        two.feed(QByteArrayView(wire).sliced(cut), outTwo);
        QVERIFY2(two.state() == state && outTwo == body, qPrintable(u"cut at %1"_s.arg(cut)));
    }
}

// A size line or a trailer without an end is not collected for ever.
void TstChunkedBody::boundedLines()
{
    const QByteArray filler(Decoder::MaxLineBytes, 'a');
    QByteArray out;
    Decoder extension;
    // The line has no end yet and is MaxLineBytes + 2 long, so the decoder has to give up while
    // collecting and not when the LF arrives.
    QCOMPARE(extension.feed("5;" + filler, out), Decoder::State::Broken);
    Decoder trailer;
    QCOMPARE(trailer.feed("0\r\nX: " + filler, out), Decoder::State::Broken);
    // Many short trailer lines count together.
    Decoder trailers;
    const QByteArray lastChunk = "0\r\n"_ba;
    QByteArray lines = lastChunk;
    // Adds lines of 6 bytes until their sum passes the bound. Each is short by itself, so a limit
    // per line would not stop them.
    while (lines.size() - lastChunk.size() <= Decoder::MaxLineBytes)
        lines += "X: 1\r\n";
    QCOMPARE(trailers.feed(lines, out), Decoder::State::Broken);
    // Just below the bound, the same is fine.
    Decoder shorter;
    // The size line comes to MaxLineBytes - 4 bytes: 2 for "1;", MaxLineBytes - 8 of filler and 2
    // for the line end.
    QCOMPARE(
        shorter.feed("1;" + filler.left(Decoder::MaxLineBytes - 8) + "\r\nz\r\n0\r\n\r\n", out),
        Decoder::State::Done);
    // All four decoders wrote to the same buffer, so a lone "z" also shows that the three broken
    // ones put nothing into it.
    QCOMPARE(out, "z"_ba);
}

void TstChunkedBody::codings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Coding::Kind>("kind");
    const auto identity = Coding::Kind::Identity;
    const auto chunked = Coding::Kind::Chunked;
    const auto refused = Coding::Kind::Refused;

    QTest::newRow("none") << QStringList{} << identity;
    QTest::newRow("chunked") << QStringList{u"Transfer-Encoding: chunked"_s} << chunked;
    QTest::newRow("letter case") << QStringList{u"transfer-encoding: Chunked"_s} << chunked;
    QTest::newRow("empty list items") << QStringList{u"Transfer-Encoding: , chunked,"_s} << chunked;
    // Undoing the chunks would leave gzip data, not the file, so the answer is refused.
    QTest::newRow("gzip under chunked")
        << QStringList{u"Transfer-Encoding: gzip, chunked"_s} << refused;
    QTest::newRow("gzip alone") << QStringList{u"Transfer-Encoding: gzip"_s} << refused;
    QTest::newRow("identityx") << QStringList{u"Transfer-Encoding: identityx"_s} << refused;
    // A missing header gives Identity, but the word itself is refused: chunked is the one coding
    // taken by name.
    QTest::newRow("identity") << QStringList{u"Transfer-Encoding: identity"_s} << refused;
    QTest::newRow("chunked twice")
        << QStringList{u"Transfer-Encoding: chunked, chunked"_s} << refused;
    // The lines count together as one list. A look at the last line alone would find "chunked" and
    // miss the gzip.
    QTest::newRow("over two lines")
        << QStringList{u"Transfer-Encoding: gzip"_s, u"Transfer-Encoding: chunked"_s} << refused;
    QTest::newRow("chunked with a word after it")
        << QStringList{u"Transfer-Encoding: chunkedx"_s} << refused;
    QTest::newRow("empty value") << QStringList{u"Transfer-Encoding:"_s} << refused;
    QTest::newRow("other headers only") << QStringList{u"Content-Encoding: gzip"_s} << identity;
}

void TstChunkedBody::codings()
{
    QFETCH(QStringList, lines);
    QFETCH(Coding::Kind, kind);
    // The first row holds the status line, split as a header would be; the header lines of the
    // test row follow it.
    HeaderTable table{{u"HTTP/1.1"_s, u"200 OK"_s}};
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(u':');
        table.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const Coding coding = ChunkedBody::CodingOf(table);
    QCOMPARE(coding.Result, kind);
    // A refusal has to name what was refused. Over two lines, the coding of the last one must be
    // in it as well.
    if (kind == Coding::Kind::Refused)
        QVERIFY(coding.Named.contains(lines.last().mid(lines.last().indexOf(u':') + 1).trimmed()));
}

// Feeding bytes and reading a table are plain calls without an event loop, so no application
// object is made.
QTEST_APPLESS_MAIN(TstChunkedBody)
#include "tst_chunkedbody.moc"
