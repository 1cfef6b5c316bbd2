#include "engine/ReplyChecks.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

using namespace ReplyChecks;

namespace {

HttpReply::ReplyHeader reply(const QString &text)
{
    return HttpReply::ReadReplyHeader(text);
}

const QString k206 = u"HTTP/1.1 206 Partial Content\r\n"_s;
const QString k200 = u"HTTP/1.1 200 OK\r\n"_s;

} // namespace

Q_DECLARE_METATYPE(ReplyChecks::Verdict)
Q_DECLARE_METATYPE(ReplyChecks::Meaning::Kind)

class TstReplyChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void size_data();
    void size();
    void accept_data();
    void accept();
    void cutBody_data();
    void cutBody();
    void version_data();
    void version();
    void takesTheFirstVersionOnly();
    void judge_data();
    void judge();
    void wholeFile_data();
    void wholeFile();
};

void TstReplyChecks::size_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<qint64>("stated"); // StatedTotal
    QTest::addColumn<qint64>("total");  // FileSizeOf
    QTest::addColumn<bool>("known");

    QTest::newRow("206 with its total")
        << k206 + u"Content-Range: bytes 0-99/1000"_s << qint64(1000) << qint64(1000) << true;
    QTest::newRow("206 with an unknown total")
        << k206 + u"Content-Range: bytes 0-99/*"_s << qint64(-1) << qint64(0) << false;
    QTest::newRow("206 with a malformed range")
        << k206 + u"Content-Range: bytes x-y/z"_s << qint64(-1) << qint64(0) << false;
    QTest::newRow("200 that carries a range")
        << k200 + u"Content-Range: bytes 0-99/1000\r\nContent-Length: 100"_s << qint64(1000)
        << qint64(1000) << true;
    QTest::newRow("200 ignoring the range: its length")
        << k200 + u"Content-Length: 5000"_s << qint64(5000) << qint64(5000) << true;
    QTest::newRow("200 of an empty file")
        << k200 + u"Content-Length: 0"_s << qint64(0) << qint64(0) << true;
    QTest::newRow("200 without a length") << k200 << qint64(-1) << qint64(0) << false;
    QTest::newRow("200 chunked, length ignored")
        << k200 + u"Transfer-Encoding: chunked\r\nContent-Length: 5000"_s << qint64(-1) << qint64(0)
        << false;
    QTest::newRow("error page: its length is its own")
        << u"HTTP/1.1 404 Not Found\r\nContent-Length: 300"_s << qint64(-1) << qint64(0) << false;
    QTest::newRow("416 with the total") << u"HTTP/1.1 416 Range Not Satisfiable\r\n"
                                           "Content-Range: bytes */1000"_s
                                        << qint64(-1) << qint64(0) << false;
}

void TstReplyChecks::size()
{
    QFETCH(QString, header);
    QFETCH(qint64, stated);
    QFETCH(qint64, total);
    QFETCH(bool, known);
    const HttpReply::ReplyHeader r = reply(header);
    QCOMPARE(StatedTotal(r), stated);
    const FileSize size = FileSizeOf(r);
    QCOMPARE(size.Total, total);
    QCOMPARE(size.Known, known);
    // Another file only when a size is stated and differs from the known one.
    QCOMPARE(StatesOtherFile(r, 1000), stated >= 0 && stated != 1000);
    QVERIFY(!StatesOtherFile(r, stated));
}

void TstReplyChecks::accept_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<qint64>("curPos");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bodyPos");
    QTest::addColumn<qint64>("bodyLeft");

    const QString range = u"Content-Range: bytes 100-199/1000"_s;
    QTest::newRow("the range asked for")
        << k206 + range << qint64(101) << Verdict::Store << QString() << qint64(101) << qint64(100);
    QTest::newRow("starting before the split's position: the overlap is dropped later")
        << k206 + range << qint64(150) << Verdict::Store << QString() << qint64(101) << qint64(100);
    QTest::newRow("starting after the split's position")
        << k206 + range << qint64(50) << Verdict::StartsPastRequest
        << u"Invalid reply: it starts past the requested byte"_s << qint64(101) << qint64(100);
    QTest::newRow("200 with a length: the file from its start")
        << k200 + u"Content-Length: 500"_s << qint64(300) << Verdict::Store << QString()
        << qint64(1) << qint64(500);
    QTest::newRow("200 without a length: it ends at the close")
        << k200 << qint64(1) << Verdict::Store << QString() << qint64(1) << qint64(-1);
    QTest::newRow("200 that carries a range")
        << k200 + u"Content-Range: bytes 0-99/1000"_s << qint64(1) << Verdict::Store << QString()
        << qint64(1) << qint64(100);
    QTest::newRow("error page") << u"HTTP/1.1 404 Not Found\r\nContent-Length: 5"_s << qint64(1)
                                << Verdict::ErrorStatus << QString() << qint64(1) << qint64(-1);
    QTest::newRow("redirect") << u"HTTP/1.1 302 Found\r\nLocation: /x"_s << qint64(1)
                              << Verdict::ErrorStatus << QString() << qint64(1) << qint64(-1);
    // Chunked: decoded; without a range it ends with its last chunk, not at a length.
    QTest::newRow("200 chunked") << k200 + u"Transfer-Encoding: chunked"_s << qint64(1)
                                 << Verdict::Store << QString() << qint64(1) << qint64(-1);
    QTest::newRow("200 chunked, its length counts nothing")
        << k200 + u"Transfer-Encoding: chunked\r\nContent-Length: 5000"_s << qint64(1)
        << Verdict::Store << QString() << qint64(1) << qint64(-1);
    QTest::newRow("200 chunked, a bad length too")
        << k200 + u"Transfer-Encoding: chunked\r\nContent-Length: -5"_s << qint64(1)
        << Verdict::Store << QString() << qint64(1) << qint64(-1);
    QTest::newRow("206 chunked with a good range")
        << k206 + range + u"\r\nTransfer-Encoding: Chunked"_s << qint64(101) << Verdict::Store
        << QString() << qint64(101) << qint64(100);
    // Any other coding would store bytes nobody can read.
    QTest::newRow("gzip") << k200 + u"Transfer-Encoding: gzip"_s << qint64(1)
                          << Verdict::UnsupportedCoding
                          << u"Unsupported reply: transfer coding gzip"_s << qint64(1)
                          << qint64(-1);
    QTest::newRow("gzip under chunked")
        << k206 + range + u"\r\nTransfer-Encoding: gzip, chunked"_s << qint64(101)
        << Verdict::UnsupportedCoding << u"Unsupported reply: transfer coding gzip, chunked"_s
        << qint64(1) << qint64(-1);
    QTest::newRow("identityx") << k200 + u"Transfer-Encoding: identityx"_s << qint64(1)
                               << Verdict::UnsupportedCoding
                               << u"Unsupported reply: transfer coding identityx"_s << qint64(1)
                               << qint64(-1);
    // A range from byte 0 of a file without bytes: nothing of the reply is stored.
    QTest::newRow("416 bytes */0: an empty file")
        << u"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0\r\n"
           "Content-Length: 20"_s
        << qint64(1) << Verdict::Store << QString() << qint64(1) << qint64(0);
    QTest::newRow("416 bytes */0 past byte 0: an error")
        << u"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0"_s << qint64(5)
        << Verdict::ErrorStatus << QString() << qint64(1) << qint64(-1);
    QTest::newRow("416 bytes */5000: an error")
        << u"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000"_s << qint64(1)
        << Verdict::ErrorStatus << QString() << qint64(1) << qint64(-1);
    QTest::newRow("malformed range")
        << k206 + u"Content-Range: bytes x-y/z"_s << qint64(1) << Verdict::BadContentRange
        << u"Invalid Content-Range: bytes x-y/z"_s << qint64(1) << qint64(-1);
    QTest::newRow("last before first")
        << k206 + u"Content-Range: bytes 10-5/100"_s << qint64(1) << Verdict::BadContentRange
        << u"Invalid Content-Range: bytes 10-5/100"_s << qint64(1) << qint64(-1);
    QTest::newRow("206 without a range")
        << k206 + u"Content-Length: 10"_s << qint64(1) << Verdict::PartialNoRange
        << u"Invalid reply: partial content without Content-Range"_s << qint64(1) << qint64(-1);
    // Read as no length, a negative one made the body run until the close, called complete.
    QTest::newRow("negative length")
        << k200 + u"Content-Length: -5"_s << qint64(1) << Verdict::BadContentLength
        << u"Invalid Content-Length: -5"_s << qint64(1) << qint64(-1);
    QTest::newRow("length of letters")
        << k200 + u"Content-Length: many"_s << qint64(1) << Verdict::BadContentLength
        << u"Invalid Content-Length: many"_s << qint64(1) << qint64(-1);
    QTest::newRow("good range, lengths that differ")
        << k206 + range + u"\r\nContent-Length: 100\r\nContent-Length: 7"_s << qint64(101)
        << Verdict::BadContentLength << u"Invalid Content-Length: 100"_s << qint64(1) << qint64(-1);
    QTest::newRow("error page with a bad length")
        << u"HTTP/1.1 404 Not Found\r\nContent-Length: -1"_s << qint64(1) << Verdict::ErrorStatus
        << QString() << qint64(1) << qint64(-1);
}

void TstReplyChecks::accept()
{
    QFETCH(QString, header);
    QFETCH(qint64, curPos);
    QFETCH(Verdict, verdict);
    QFETCH(QString, text);
    QFETCH(qint64, bodyPos);
    QFETCH(qint64, bodyLeft);
    const Acceptance a = Accept(reply(header), curPos);
    QCOMPARE(a.Result, verdict);
    QCOMPARE(a.Text, text);
    QCOMPARE(a.Body.BodyPos, bodyPos);
    QCOMPARE(a.Body.BodyLeft, bodyLeft);
}

void TstReplyChecks::cutBody_data()
{
    QTest::addColumn<qint64>("bodyPos");
    QTest::addColumn<qint64>("bodyLeft");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("curPos");
    QTest::addColumn<qint64>("lastPos");
    QTest::addColumn<qint64>("drop");
    QTest::addColumn<qint64>("keep");
    QTest::addColumn<qint64>("nextPos");
    QTest::addColumn<qint64>("nextLeft");

    QTest::newRow("all of it") << qint64(1) << qint64(100) << qint64(100) << qint64(1) << qint64(0)
                               << qint64(0) << qint64(100) << qint64(101) << qint64(0);
    QTest::newRow("more than the reply owes")
        << qint64(1) << qint64(100) << qint64(150) << qint64(1) << qint64(0) << qint64(0)
        << qint64(100) << qint64(101) << qint64(0);
    QTest::newRow("the reply owes nothing more")
        << qint64(101) << qint64(0) << qint64(50) << qint64(101) << qint64(0) << qint64(0)
        << qint64(0) << qint64(101) << qint64(0);
    QTest::newRow("stored already: from the file's start again")
        << qint64(1) << qint64(-1) << qint64(1000) << qint64(1501) << qint64(6000) << qint64(1000)
        << qint64(0) << qint64(1001) << qint64(-1);
    QTest::newRow("reaching the split's position")
        << qint64(1001) << qint64(-1) << qint64(1000) << qint64(1501) << qint64(6000) << qint64(500)
        << qint64(500) << qint64(2001) << qint64(-1);
    QTest::newRow("past the range: the next split's bytes")
        << qint64(1) << qint64(-1) << qint64(1000) << qint64(1) << qint64(600) << qint64(0)
        << qint64(600) << qint64(1001) << qint64(-1);
    QTest::newRow("the range is full")
        << qint64(601) << qint64(-1) << qint64(10) << qint64(601) << qint64(600) << qint64(0)
        << qint64(0) << qint64(611) << qint64(-1);
}

void TstReplyChecks::cutBody()
{
    QFETCH(qint64, bodyPos);
    QFETCH(qint64, bodyLeft);
    QFETCH(qint64, size);
    QFETCH(qint64, curPos);
    QFETCH(qint64, lastPos);
    QFETCH(qint64, drop);
    QFETCH(qint64, keep);
    QFETCH(qint64, nextPos);
    QFETCH(qint64, nextLeft);
    Placement placement{bodyPos, bodyLeft};
    const BodyCut cut = CutBody(placement, size, curPos, lastPos);
    QCOMPARE(cut.Drop, drop);
    QCOMPARE(cut.Keep, keep);
    QCOMPARE(placement.BodyPos, nextPos);
    QCOMPARE(placement.BodyLeft, nextLeft);
}

// Validators: whether a reply comes from another version than the stored one, whether it proves
// the stored one, and the If-Range a resume sends for the stored one.
void TstReplyChecks::version_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("eTag");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("proven");
    QTest::addColumn<QString>("ifRange");
    const QString d1 = u"Sun, 06 Nov 1994 08:49:37 GMT"_s;
    const QString d2 = u"Mon, 07 Nov 1994 08:49:37 GMT"_s;
    QTest::newRow("same tag") << k206 + u"ETag: \"a\""_s << u"\"a\""_s << QString() << false << true
                              << u"\"a\""_s;
    QTest::newRow("other tag") << k206 + u"ETag: \"b\""_s << u"\"a\""_s << QString() << true
                               << false << u"\"a\""_s;
    QTest::newRow("tag decides over the date") << k206 + u"ETag: \"a\"\r\nLast-Modified: "_s + d2
                                               << u"\"a\""_s << d1 << false << true << u"\"a\""_s;
    QTest::newRow("weak and strong form of one tag")
        << k206 + u"ETag: W/\"a\""_s << u"\"a\""_s << QString() << false << true << u"\"a\""_s;
    QTest::newRow("weak tag: If-Range takes the date")
        << k206 + u"ETag: W/\"a\""_s << u"W/\"a\""_s << d1 << false << true << d1;
    QTest::newRow("other date") << k200 + u"Last-Modified: "_s + d2 << QString() << d1 << true
                                << false << d1;
    QTest::newRow("reply without validators")
        << k206 << u"\"a\""_s << d1 << false << false << u"\"a\""_s;
    QTest::newRow("nothing stored")
        << k206 + u"ETag: \"b\""_s << QString() << QString() << false << false << QString();
    QTest::newRow("error page speaks for no version")
        << u"HTTP/1.1 404 Not Found\r\nETag: \"x\""_s << u"\"a\""_s << QString() << false << false
        << u"\"a\""_s;
    QTest::newRow("a stored tag that would break the request is not sent")
        << k206 << u"\"a\"\r\nX: y"_s << QString() << false << false << QString();
}

void TstReplyChecks::version()
{
    QFETCH(QString, header);
    QFETCH(QString, eTag);
    QFETCH(QString, date);
    QFETCH(bool, changed);
    QFETCH(bool, proven);
    QFETCH(QString, ifRange);
    QCOMPARE(ChangedVersion(reply(header), eTag, date), changed);
    QCOMPARE(ProvesSameVersion(reply(header), eTag, date), proven);
    QCOMPARE(IfRangeValue(eTag, date), ifRange);
}

void TstReplyChecks::takesTheFirstVersionOnly()
{
    const QString d1 = u"Sun, 06 Nov 1994 08:49:37 GMT"_s;
    const HttpReply::ReplyHeader first = reply(k206 + u"ETag: \"a\"\r\nLast-Modified: "_s + d1);
    QString eTag;
    QString date;
    TakeValidators(reply(u"HTTP/1.1 404 Not Found\r\nETag: \"x\""_s), eTag, date);
    QVERIFY(eTag.isEmpty() && date.isEmpty()); // an error page speaks for no version
    TakeValidators(first, eTag, date);
    QCOMPARE(eTag, u"\"a\""_s);
    QCOMPARE(date, d1);
    // Known, it stays: another version must be told apart, not taken.
    TakeValidators(reply(k206 + u"ETag: \"b\""_s), eTag, date);
    QCOMPARE(eTag, u"\"a\""_s);
    QString onlyDate = d1;
    QString noTag;
    TakeValidators(first, noTag, onlyDate);
    QVERIFY(noTag.isEmpty());
}

void TstReplyChecks::judge_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("split");  // 0: the one whose first reply plans, at byte 0; a later
                                     // one is at byte 500
    QTest::addColumn<int>("splits"); // 0: nothing planned yet; else planned, of 1000 bytes
    QTest::addColumn<Meaning::Kind>("kind");
    QTest::addColumn<QString>("flags"); // R reported, N names, W whole file, F form refused,
                                        // X no retry can help, G ends for good
    QTest::addColumn<qint64>("waitMs"); // of a Wait
    QTest::addColumn<QString>("text");

    using K = Meaning::Kind;
    const QString len = u"Content-Length: 1000"_s;
    QTest::newRow("redirect") << u"HTTP/1.1 302 Found\r\nLocation: /x"_s << 0 << 0 << K::Redirect
                              << QString() << qint64(-1) << QString();
    QTest::newRow("503 asking 10 s") << u"HTTP/1.1 503 Busy\r\nRetry-After: 10"_s << 2 << 4
                                     << K::Wait << QString() << qint64(10000) << QString();
    QTest::newRow("429 asking nothing: the back-off")
        << u"HTTP/1.1 429 Too Many Requests"_s << 0 << 0 << K::Wait << QString() << qint64(-1)
        << QString();
    // Past the longest wait the run ends, resumable: the server may be free later.
    QTest::newRow("503 asking over 5 minutes")
        << u"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 301"_s << 0 << 0 << K::Refuse
        << QString() << qint64(-1)
        << u"the server asks to wait 5 min 1 s (503 Service Unavailable)"_s;
    QTest::newRow("401") << u"HTTP/1.1 401 Unauthorized"_s << 0 << 0 << K::Refuse << u"X"_s
                         << qint64(-1)
                         << u"the server asks for a user name and password (401 Unauthorized)"_s;
    QTest::newRow("another size than planned")
        << k206 + u"Content-Range: bytes 0-99/2000"_s << 1 << 4 << K::OtherFile << QString()
        << qint64(-1) << QString();
    QTest::newRow("another version than stored")
        << k206 + u"Content-Range: bytes 0-99/1000\r\nETag: \"b\""_s << 1 << 4 << K::OtherFile
        << QString() << qint64(-1) << QString();
    QTest::newRow("first reply with a size")
        << k200 + len << 0 << 0 << K::Reply << u"N"_s << qint64(-1) << QString();
    QTest::newRow("first reply without a size: it ends at the close")
        << k200 << 0 << 0 << K::Reply << u"RN"_s << qint64(-1) << QString();
    QTest::newRow("first reply chunked: its last chunk ends it")
        << k200 + u"Transfer-Encoding: chunked"_s << 0 << 0 << K::Reply << u"N"_s << qint64(-1)
        << QString();
    QTest::newRow("a coding nobody asked for") << k200 + u"Transfer-Encoding: gzip"_s << 0 << 0
                                               << K::Reply << u"RFX"_s << qint64(-1) << QString();
    QTest::newRow("404 to the first")
        << u"HTTP/1.1 404 Not Found"_s << 0 << 0 << K::Reply << u"RG"_s << qint64(-1) << QString();
    QTest::newRow("404 to a later split")
        << u"HTTP/1.1 404 Not Found"_s << 3 << 4 << K::Reply << u"RG"_s << qint64(-1) << QString();
    QTest::newRow("500: a later try may pass") << u"HTTP/1.1 500 Internal Server Error"_s << 3 << 4
                                               << K::Reply << u"R"_s << qint64(-1) << QString();
    QTest::newRow("414") << u"HTTP/1.1 414 URI Too Long"_s << 0 << 0 << K::Reply << u"RXG"_s
                         << qint64(-1) << QString();
    QTest::newRow("a later range answered with the whole file")
        << k200 + len << 5 << 6 << K::Reply << u"W"_s << qint64(-1) << QString();
    QTest::newRow("one split: the whole file is what it asked")
        << k200 + len << 0 << 1 << K::Reply << u"N"_s << qint64(-1) << QString();
    QTest::newRow("a later range as asked")
        << k206 + u"Content-Range: bytes 500-999/1000"_s << 3 << 4 << K::Reply << QString()
        << qint64(-1) << QString();
    QTest::newRow("empty file: 416 with bytes */0")
        << u"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */0"_s << 0 << 0 << K::Reply
        << u"N"_s << qint64(-1) << QString();
}

void TstReplyChecks::judge()
{
    QFETCH(QString, header);
    QFETCH(int, split);
    QFETCH(int, splits);
    QFETCH(Meaning::Kind, kind);
    QFETCH(QString, flags);
    QFETCH(qint64, waitMs);
    QFETCH(QString, text);
    const Known known{split,           splits > 0,           splits > 0, splits > 0 ? 1000 : 0,
                      qMax(splits, 1), split == 0 ? 1 : 501, u"\"a\""_s, QString()};
    const Meaning m =
        Judge(reply(header), known, QDateTime(QDate(2026, 12, 25), QTime(12, 0), QTimeZone::utc()));
    QCOMPARE(m.What, kind);
    QCOMPARE(m.Text, text);
    if (kind == Meaning::Kind::Wait)
        QCOMPARE(m.WaitMs, waitMs);
    if (kind != Meaning::Kind::Reply && kind != Meaning::Kind::Refuse)
        return;
    QString got;
    if (m.Reported)
        got += u'R';
    if (m.Names)
        got += u'N';
    if (m.WholeFile)
        got += u'W';
    if (m.FormRefused)
        got += u'F';
    if (!m.RetryCanHelp)
        got += u'X';
    if (m.EndsForGood)
        got += u'G';
    QCOMPARE(got, flags);
}

void TstReplyChecks::wholeFile_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<bool>("whole");
    QTest::newRow("200") << k200 << true;
    QTest::newRow("206") << k206 << false;
    QTest::newRow("200 with a Content-Range")
        << k200 + u"Content-Range: bytes 10-19/100"_s << false;
    QTest::newRow("an error page") << u"HTTP/1.1 404 Not Found\r\nContent-Length: 5"_s << false;
}

void TstReplyChecks::wholeFile()
{
    QFETCH(QString, header);
    QFETCH(bool, whole);
    QCOMPARE(IsWholeFile(reply(header)), whole);
}

QTEST_APPLESS_MAIN(TstReplyChecks)
#include "tst_replychecks.moc"
