/*
 * Checks how a raw HTTP reply is taken apart, without a socket: fixed texts and bytes go in and
 * the results are compared. ScanReplyHeader looks for the header of the final reply in the bytes
 * received so far; ReadReplyHeader turns header text into a table of fields plus status, range and
 * length. ParseHeaderLines, the lookups and ParseContentRange are also tested alone, on smaller
 * input. Much of the data concerns the difference between a value that is absent, one that is
 * malformed and one that has yet to arrive. No test keeps state for another, so each can run
 * alone.
 */
#include "engine/HttpReply.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace HttpReply;

// Because a class with Q_OBJECT is defined in a .cpp, the generated tst_httpreply.moc has to be
// included at the end of the file; without it the program does not link.
class TstHttpReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot ending in _data first and then runs its partner once per row. A
    // renamed test must keep the two names in step, or QFETCH finds no data.
    void headerLines_data();
    void headerLines();
    void lookups();
    void invalidResponse_data();
    void invalidResponse();
    void scan_data();
    void scan();
    void scanCutAtEveryPosition();
    void scanSizeCap();
    void interimRepliesBounded();
    void contentRange_data();
    void contentRange();
    void replyHeader();
    void contentLength_data();
    void contentLength();
    void statusLineWithColon();
};

// Names and values are parallel lists with one entry per expected field, so a row also fixes how
// many fields come out and in which order.
void TstHttpReply::headerLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("colon") << u"Content-Range: bytes 1-2/3"_s << QStringList{u"Content-Range"_s}
                           << QStringList{u"bytes 1-2/3"_s};
    // With no colon in the line, the first blank divides it. With neither, as in the next row, the
    // whole line is the name and the value is empty.
    QTest::newRow("blank divides")
        << u"X-Flag yes"_s << QStringList{u"X-Flag"_s} << QStringList{u"yes"_s};
    QTest::newRow("one word") << u"Lonely"_s << QStringList{u"Lonely"_s} << QStringList{u""_s};
    QTest::newRow("blank lines skipped")
        << u"A: 1\r\n\r\n   \r\nB:2"_s << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"1"_s, u"2"_s};
    // The value keeps its later colon: the line splits after "Date", and "10:00" stays whole.
    QTest::newRow("first colon wins")
        << u"Date: Tue, 10:00"_s << QStringList{u"Date"_s} << QStringList{u"Tue, 10:00"_s};
    QTest::newRow("lines ending in LF alone")
        << u"A: 1\nB: 2\r\nC: 3"_s << QStringList{u"A"_s, u"B"_s, u"C"_s}
        << QStringList{u"1"_s, u"2"_s, u"3"_s};
}

void TstHttpReply::headerLines()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QString, text);
    const HeaderTable table = ParseHeaderLines(text);
    QStringList gotNames;
    QStringList gotValues;
    for (const HeaderField &f : table) {
        gotNames << f.Name;
        gotValues << f.Value;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotValues, values);
}

void TstHttpReply::lookups()
{
    const HeaderTable table =
        ParseHeaderLines(QStringLiteral("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-1/2"));
    QCOMPARE(GetHTTP_Var(table, QStringLiteral("content-range"), 1), QStringLiteral("bytes 0-1/2"));
    // The status line is entry 0 and Content-Range entry 1. GetHTTP_Var does not search onwards:
    // asked at 0 it gives an empty string. GetHTTP_VarIndex does: starting from 0 it answers 1,
    // and it gives -1 when no entry has the name.
    QCOMPARE(GetHTTP_Var(table, QStringLiteral("content-range"), 0), QString());
    QCOMPARE(GetHTTP_VarIndex(table, QStringLiteral("Content-Range"), 0), 1);
    QCOMPARE(GetHTTP_VarIndex(table, QStringLiteral("Accept-Ranges"), 1), -1);
}

// The upper bound lies between 299 and 300, so a redirect counts as invalid here just as a 404
// does.
void TstHttpReply::invalidResponse_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("200") << u"HTTP/1.1 200 OK"_s << false;
    QTest::newRow("299") << u"HTTP/1.1 299 Odd"_s << false;
    QTest::newRow("300") << u"HTTP/1.1 300 Multiple"_s << true;
    QTest::newRow("404") << u"HTTP/1.1 404 Not Found"_s << true;
    // No reason text follows, so the code has to be read up to the end of the line.
    QTest::newRow("code alone") << u"HTTP/1.1 500"_s << true;
}

void TstHttpReply::invalidResponse()
{
    QFETCH(bool, invalid);
    QFETCH(QString, status);
    QCOMPARE(InvalidResponse(ReadReplyHeader(status).Table), invalid);
}

void TstHttpReply::scan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("headerStart");
    QTest::addColumn<int>("headerLength");
    QTest::addColumn<int>("bodyStart");

    // The columns are int and QFETCH must name the same type, hence the casts of sizes and enum
    // values. The header is 28 + 2 + 33 = 63 bytes, so the body starts at 67, after the four bytes
    // CR LF CR LF.
    const QByteArray header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/1000";
    const int h = int(header.size());
    const int complete = int(HeaderScan::Complete);
    const int incomplete = int(HeaderScan::Incomplete);
    QTest::newRow("header and body")
        << header + "\r\n\r\n" + QByteArray(100, 'x') << complete << 0 << h << h + 4;
    QTest::newRow("header alone") << header + "\r\n\r\n" << complete << 0 << h << h + 4;
    QTest::newRow("no blank line yet") << header + "\r\n" << incomplete << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << incomplete << 0 << 0 << 0;
    // These three bytes may still grow into a protocol name, so the scan waits. The "<html>" row
    // below cannot, and is refused without waiting for a blank line.
    QTest::newRow("status line start") << QByteArray("HTT") << incomplete << 0 << 0 << 0;
    QTest::newRow("leading blank line")
        << QByteArray("\r\n\r\nHTTP/1.1 200 OK\r\n\r\n") << int(HeaderScan::Bad) << 0 << 0 << 0;
    QTest::newRow("not a reply") << QByteArray("<html>hello</html>") << int(HeaderScan::Bad) << 0
                                 << 0 << 0;
    QTest::newRow("lower-case protocol")
        << QByteArray("http/1.1 200 OK\r\n\r\n") << complete << 0 << 15 << 19;
    // Never found, such a header made the download fail.
    QTest::newRow("lines ending in LF alone")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 3\n\nabc") << complete << 0 << 33 << 35;
    // Line ends may be mixed, so the gap before the body is not always four bytes. Here the header
    // is 15 + 1 + 4 = 20 bytes and LF CR LF takes three, which puts the body at 23.
    QTest::newRow("LF alone, then CR LF")
        << QByteArray("HTTP/1.1 200 OK\nA: b\n\r\nabc") << complete << 0 << 20 << 23;
    QTest::newRow("CR LF, then LF alone")
        << QByteArray("HTTP/1.1 200 OK\r\nA: b\r\n\nabc") << complete << 0 << 21 << 24;
    // Taken for the reply, these ended the download.
    const QByteArray next = "HTTP/1.1 200 OK\r\n\r\nabc";
    const QByteArray hundred = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n";
    // With c = 25 and e = 57, the final header after both interim replies starts at 82, is 15
    // bytes long, and its body starts at 82 + 19 = 101. Offsets count from the first byte
    // received, not from the final reply.
    const int c = int(hundred.size());
    const int e = int(hints.size());
    QTest::newRow("100 Continue skipped") << hundred + next << complete << c << 15 << c + 19;
    QTest::newRow("103 Early Hints skipped") << hints + next << complete << e << 15 << e + 19;
    QTest::newRow("100 then 103") << hundred + hints + next << complete << c + e << 15
                                  << c + e + 19;
    QTest::newRow("100, the final reply still to come")
        << hundred + "HTTP/1.1 2" << incomplete << 0 << 0 << 0;
    QTest::newRow("100, then no reply")
        << hundred + "<html>" << int(HeaderScan::Bad) << 0 << 0 << 0;
    // 101 is a 1xx code too, but it is not skipped like 100 and 103: the scan reports it as
    // Switching even though a complete 200 reply follows.
    QTest::newRow("101 unasked") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n\r\n") + next
                                 << int(HeaderScan::Switching) << 0 << 0 << 0;
}

void TstHttpReply::scan()
{
    QFETCH(int, result);
    QFETCH(int, headerStart);
    QFETCH(int, headerLength);
    QFETCH(int, bodyStart);
    QFETCH(QByteArray, bytes);
    const HeaderCut cut = ScanReplyHeader(bytes);
    QCOMPARE(int(cut.Result), result);
    // Offsets are compared for a complete header only; the zeros in the other rows just fill their
    // columns.
    if (cut.Result == HeaderScan::Complete) {
        QCOMPARE(int(cut.HeaderStart), headerStart);
        QCOMPARE(int(cut.HeaderLength), headerLength);
        QCOMPARE(int(cut.BodyStart), bodyStart);
    }
}

void TstHttpReply::scanCutAtEveryPosition()
{
    // However the reply is cut into arrivals, the header is complete exactly once its blank
    // line is in, and then it is the same header with the same body after it.
    const QByteArray header =
        "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nLast-Modified: Tue, 15 Nov 1994 08:12:31 GMT";
    const QByteArray reply = header + "\r\n\r\nABCDEFG";
    const qsizetype blankEnd = header.size() + 4;
    // The upper end is inclusive, so the first pass scans no bytes and the last the whole reply.
    // At cut == blankEnd the body is still empty; three bytes later it must be ABC.
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        const HeaderCut scan = ScanReplyHeader(reply.left(cut));
        if (cut < blankEnd) {
            // All cuts share one test row, so the message has to name the cut that failed.
            QVERIFY2(scan.Result == HeaderScan::Incomplete, qPrintable(QString::number(cut)));
        } else {
            QVERIFY2(scan.Result == HeaderScan::Complete, qPrintable(QString::number(cut)));
            QCOMPARE(scan.HeaderLength, header.size());
            QCOMPARE(reply.left(cut).mid(scan.BodyStart),
                     QByteArray("ABCDEFG").left(cut - blankEnd));
        }
    }
}

void TstHttpReply::scanSizeCap()
{
    QByteArray header = "HTTP/1.1 200 OK\r\n";
    while (header.size() < MaxHeaderBytes - 4)
        header += "X: y\r\n";
    header.truncate(MaxHeaderBytes - 4);
    // Exactly at the limit, blank line included: still a header.
    QCOMPARE(ScanReplyHeader(header + "\r\n\r\n").Result, HeaderScan::Complete);
    // One byte more and the header is refused, with or without its end in sight.
    QCOMPARE(ScanReplyHeader(header + "z\r\n\r\n").Result, HeaderScan::Bad);
    QByteArray endless = header;
    // This makes MaxHeaderBytes + 96 bytes without a blank line, which no later arrival could
    // bring back under the limit: Bad. One byte below the limit the end may still come, so the
    // answer there is Incomplete.
    endless += QByteArray(100, 'x');
    QCOMPARE(ScanReplyHeader(endless).Result, HeaderScan::Bad);
    QCOMPARE(ScanReplyHeader(endless.left(MaxHeaderBytes - 1)).Result, HeaderScan::Incomplete);
}

void TstHttpReply::interimRepliesBounded()
{
    // Interim replies count towards the bound: a server that sends them without end is cut
    // off, not collected.
    QByteArray flood;
    // Every piece is a complete 25-byte reply, so the refusal can come only from their total. At
    // half the bound the scan still waits for a final reply.
    while (flood.size() < MaxHeaderBytes)
        flood += "HTTP/1.1 100 Continue\r\n\r\n";
    QCOMPARE(ScanReplyHeader(flood).Result, HeaderScan::Bad);
    QCOMPARE(ScanReplyHeader(flood.left(MaxHeaderBytes / 2)).Result, HeaderScan::Incomplete);
}

void TstHttpReply::contentRange_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<qint64>("total");

    QTest::newRow("usual") << u"bytes 100-199/1000"_s << true << qint64(100) << qint64(199)
                           << qint64(1000);
    QTest::newRow("letter case, blanks")
        << u"BYTES  0-0/1"_s << true << qint64(0) << qint64(0) << qint64(1);
    // An asterisk means that the total is not known. The range is valid all the same and Total is
    // 0, so code that uses Total must not take that 0 for a file size.
    QTest::newRow("unknown total")
        << u"bytes 0-0/*"_s << true << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("beyond 32 bits")
        << u"bytes 4294967296-6000000000/6000000001"_s << true << qint64(4294967296)
        << qint64(6000000000) << qint64(6000000001);
    QTest::newRow("no total") << u"bytes 0-99"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("no dash") << u"bytes 99/100"_s << false << qint64(0) << qint64(0) << qint64(0);
    // The form a 416 reply carries: a total, but no first and last byte to store anything at.
    QTest::newRow("unsatisfied") << u"bytes */100"_s << false << qint64(0) << qint64(0)
                                 << qint64(0);
    QTest::newRow("not numbers") << u"bytes x-y/z"_s << false << qint64(0) << qint64(0)
                                 << qint64(0);
    QTest::newRow("last before first")
        << u"bytes 9-3/100"_s << false << qint64(0) << qint64(0) << qint64(0);
    // Positions count from 0, so a file of 99 bytes ends at 98. The total must be at least last +
    // 1.
    QTest::newRow("total not past last")
        << u"bytes 0-99/99"_s << false << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("beyond 64 bits")
        << u"bytes 0-1/99999999999999999999"_s << false << qint64(0) << qint64(0) << qint64(0);
    // The count of bytes and the position after the last must fit 64 bits.
    QTest::newRow("last byte at the top of 64 bits")
        << u"bytes 0-9223372036854775807/*"_s << false << qint64(0) << qint64(0) << qint64(0);
    // The total is one more than the last byte and the range holds a single byte, yet the value is
    // refused: a last byte of 2^63 - 2 is already too high. The next row accepts 2^63 - 3, so the
    // two together pin the limit.
    QTest::newRow("last byte one below the top")
        << u"bytes 9223372036854775806-9223372036854775806/9223372036854775807"_s << false
        << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("largest last byte")
        << u"bytes 0-9223372036854775805/9223372036854775807"_s << true << qint64(0)
        << qint64(9223372036854775805) << qint64(9223372036854775807);
}

void TstHttpReply::contentRange()
{
    QFETCH(bool, valid);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(qint64, total);
    QFETCH(QString, value);
    const ContentRange range = ParseContentRange(value);
    // Present is expected in every row, the malformed ones included: it tells that there was a
    // value, and Valid that it could be read. The numbers are compared only when Valid.
    QVERIFY(range.Present);
    QCOMPARE(range.Valid, valid);
    if (range.Valid) {
        QCOMPARE(range.First, first);
        QCOMPARE(range.Last, last);
        QCOMPARE(range.Total, total);
    }
}

void TstHttpReply::replyHeader()
{
    const ReplyHeader reply = ReadReplyHeader(
        QStringLiteral("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/1000\r\n"
                       "Content-Length: 100\r\nTransfer-Encoding: Chunked"));
    QCOMPARE(reply.StatusCode, qint16(206));
    // StatusText keeps the blank that follows the code, while the table's value for the same line
    // starts at the code itself.
    QCOMPARE(reply.StatusText, QStringLiteral(" Partial Content"));
    QCOMPARE(reply.Table.at(0).Name, QStringLiteral("HTTP/1.1"));
    QCOMPARE(reply.Table.at(0).Value, QStringLiteral("206 Partial Content"));
    QVERIFY(reply.Range.Valid);
    QCOMPARE(reply.Range.First, qint64(100));
    QCOMPARE(reply.Range.Total, qint64(1000));
    QCOMPARE(reply.ContentLength, qint64(100));
    // The value was sent as "Chunked", so its letter case must not matter.
    QVERIFY(reply.chunked());

    const ReplyHeader plain = ReadReplyHeader(QStringLiteral("HTTP/1.1 200 OK"));
    QVERIFY(!plain.Range.Present);
    QCOMPARE(plain.ContentLength, qint64(-1));
    QCOMPARE(plain.StatusText, QStringLiteral(" OK"));
}

// A length of -1 has two meanings: with bad false there was no Content-Length, with bad true there
// was one that could not be used. Code that reads ContentLength must look at ContentLengthBad as
// well.
void TstHttpReply::contentLength_data()
{
    QTest::addColumn<QString>("lines"); // header lines after the status line
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("bad");

    QTest::newRow("plain count") << u"Content-Length: 100"_s << qint64(100) << false;
    QTest::newRow("zero") << u"Content-Length: 0"_s << qint64(0) << false;
    QTest::newRow("absent") << u"X-Other: 1"_s << qint64(-1) << false;
    QTest::newRow("any letter case") << u"content-length:  42 "_s << qint64(42) << false;
    // Repeats that agree count as one number, whether they stand in one line or in two. A list
    // with an empty item, as in "5," below, is refused.
    QTest::newRow("the same value listed twice") << u"Content-Length: 5, 5"_s << qint64(5) << false;
    QTest::newRow("two lines that agree")
        << u"Content-Length: 7\r\nContent-Length: 7"_s << qint64(7) << false;
    QTest::newRow("64 bits") << u"Content-Length: 9223372036854775807"_s
                             << qint64(9223372036854775807) << false;
    // Each of these was read as absent, so the body ran "until close" and was called complete.
    QTest::newRow("negative") << u"Content-Length: -5"_s << qint64(-1) << true;
    QTest::newRow("plus sign") << u"Content-Length: +5"_s << qint64(-1) << true;
    QTest::newRow("letters") << u"Content-Length: abc"_s << qint64(-1) << true;
    QTest::newRow("empty") << u"Content-Length:"_s << qint64(-1) << true;
    QTest::newRow("digits then letters") << u"Content-Length: 12x"_s << qint64(-1) << true;
    QTest::newRow("hexadecimal") << u"Content-Length: 0x10"_s << qint64(-1) << true;
    QTest::newRow("fraction") << u"Content-Length: 1.5"_s << qint64(-1) << true;
    QTest::newRow("two numbers") << u"Content-Length: 4 2"_s << qint64(-1) << true;
    // One more than 2^63 - 1, the value that the "64 bits" row accepts.
    QTest::newRow("beyond 64 bits")
        << u"Content-Length: 9223372036854775808"_s << qint64(-1) << true;
    QTest::newRow("listed values differ") << u"Content-Length: 5, 6"_s << qint64(-1) << true;
    QTest::newRow("empty list item") << u"Content-Length: 5,"_s << qint64(-1) << true;
    QTest::newRow("two lines that differ")
        << u"Content-Length: 5\r\nContent-Length: 500"_s << qint64(-1) << true;
    // A good first line does not settle the length: the later line is read too, and it turns the
    // result into -1, not 5.
    QTest::newRow("a bad line after a good one")
        << u"Content-Length: 5\r\ncontent-length: -5"_s << qint64(-1) << true;
}

void TstHttpReply::contentLength()
{
    QFETCH(QString, lines);
    QFETCH(qint64, length);
    QFETCH(bool, bad);
    // The status line goes first because entry 0 of the table is read as the status; the row's own
    // lines follow it.
    const ReplyHeader reply = ReadReplyHeader(u"HTTP/1.1 200 OK\r\n"_s + lines);
    QCOMPARE(reply.ContentLength, length);
    QCOMPARE(reply.ContentLengthBad, bad);
}

void TstHttpReply::statusLineWithColon()
{
    // The status line is divided at its first blank even when its reason holds a colon.
    const ReplyHeader reply = ReadReplyHeader(QStringLiteral("HTTP/1.1 503 Busy: retry later"));
    // Split at its colon like a header field, the line would have the name "HTTP/1.1 503 Busy",
    // and the code would be lost.
    QCOMPARE(reply.StatusCode, qint16(503));
    QCOMPARE(reply.StatusText, QStringLiteral(" Busy: retry later"));
}

// No application object is created: the tests only call functions on text and bytes and need no
// event loop.
QTEST_APPLESS_MAIN(TstHttpReply)
#include "tst_httpreply.moc"
