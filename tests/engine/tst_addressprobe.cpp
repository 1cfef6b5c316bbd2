#include "engine/AddressProbe.h"

#include "engine/Clock.h"
#include "engine/SessionFile.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AddressProbe::Outcome)

// What a new address must show before a stopped download goes on from it: the rules of one reply
// as a table, and the probe over loopback where the table cannot show it.
class TstAddressProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyRefusal_data();
    void replyRefusal();
    void carriedSum_data();
    void carriedSum();
    void nothingStoredAsksTwoBytes();
    void sessionInUse();
};

void TstAddressProbe::replyRefusal_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("eTag"); // the session's
    QTest::addColumn<QString>("lastModified");
    QTest::addColumn<QString>("refusal"); // empty: may be the same file

    const QString range = u"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 99-199/1000\r\n"
                          "Content-Length: 101"_s;
    const QString lm = u"Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT"_s;
    QTest::newRow("the same size, no validators") << range << QString() << QString() << QString();
    QTest::newRow("the same ETag")
        << range + u"\r\nETag: \"v1\""_s << u"\"v1\""_s << QString() << QString();
    QTest::newRow("a weak form of the same ETag")
        << range + u"\r\nETag: W/\"v1\""_s << u"\"v1\""_s << QString() << QString();
    QTest::newRow("an ETag on one side only")
        << range + u"\r\nETag: \"v2\""_s << QString() << QString() << QString();
    QTest::newRow("another ETag")
        << range + u"\r\nETag: \"v2\""_s << u"\"v1\""_s << QString()
        << u"The new address serves another file: ETag \"v2\" instead of \"v1\""_s;
    QTest::newRow("another Last-Modified")
        << range + u"\r\n"_s + lm << QString() << u"Mon, 30 Nov 2026 10:00:00 GMT"_s
        << u"The new address serves another file: Last-Modified Tue, 01 Dec 2026 10:00:00 GMT "
           "instead of Mon, 30 Nov 2026 10:00:00 GMT"_s;
    QTest::newRow("another size")
        << u"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 99-199/999\r\n"
           "Content-Length: 101"_s
        << QString() << QString()
        << u"The new address serves another file: size 999 instead of 1000"_s;
    QTest::newRow("no size")
        << u"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 99-199/*\r\n"
           "Content-Length: 101"_s
        << QString() << QString()
        << u"The new address serves another file: it states no size (the download's is 1000)"_s;
    QTest::newRow("the whole file to a range")
        << u"HTTP/1.1 200 OK\r\nContent-Length: 1000"_s << QString() << QString()
        << u"The new address cannot be used: it sends no byte ranges"_s;
    QTest::newRow("a range from elsewhere")
        << u"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 150-199/1000\r\n"
           "Content-Length: 50"_s
        << QString() << QString()
        << u"The new address cannot be used: Invalid reply: it starts past the requested byte"_s;
    QTest::newRow("no file there")
        << u"HTTP/1.1 404 Not Found\r\nContent-Length: 4"_s << QString() << QString()
        << u"The new address cannot be used: the server has no file at this URL (404 Not Found)"_s;
}

void TstAddressProbe::replyRefusal()
{
    QFETCH(QString, header);
    QFETCH(QString, eTag);
    QFETCH(QString, lastModified);
    QFETCH(QString, refusal);
    SessionInfo session;
    session.TotalSize = 1000;
    session.ETag = eTag;
    session.LastModified = lastModified;
    QCOMPARE(AddressProbe::ReplyRefusal(HttpReply::ReadReplyHeader(header), session, 100), refusal);
}

void TstAddressProbe::carriedSum_data()
{
    const QString sum = u"sha256="_s + QString(64, u'a');
    const QString other = u"sha256="_s + QString(64, u'b');
    QTest::addColumn<QString>("checksum"); // the session's own
    QTest::addColumn<QString>("oldUrl");
    QTest::addColumn<QString>("newUrl");
    QTest::addColumn<QString>("kept");  // FileSum::Text of what the session keeps
    QTest::addColumn<QString>("error"); // the start of the refusal
    QTest::newRow("none anywhere")
        << QString() << u"http://a/f"_s << u"http://b/f"_s << QString() << QString();
    QTest::newRow("the old URL's sum stays wanted")
        << QString() << u"http://a/f#"_s + sum << u"http://b/f?sig=2"_s << sum << QString();
    QTest::newRow("the session's own sum")
        << sum << u"http://a/f"_s << u"http://b/f"_s << sum << QString();
    QTest::newRow("the new URL names the same sum")
        << QString() << u"http://a/f#"_s + sum << u"http://b/f#"_s + sum << sum << QString();
    QTest::newRow("the new URL names a sum at last")
        << QString() << u"http://a/f"_s << u"http://b/f#"_s + sum << sum << QString();
    QTest::newRow("the new URL names another sum")
        << sum << u"http://a/f"_s << u"http://b/f#"_s + other << QString()
        << u"The new address names another sum"_s;
    QTest::newRow("a sum that cannot be read")
        << QString() << u"http://a/f"_s << u"http://b/f#sha256=xyz"_s << QString()
        << u"Invalid URL: "_s;
}

void TstAddressProbe::carriedSum()
{
    QFETCH(QString, checksum);
    QFETCH(QString, oldUrl);
    QFETCH(QString, newUrl);
    QFETCH(QString, kept);
    QFETCH(QString, error);
    SessionInfo session;
    session.Checksum = checksum;
    session.Url = oldUrl;
    const FileSum::Parsed carried = AddressProbe::CarriedSum(session, newUrl);
    QVERIFY2(error.isEmpty() ? carried.Error.isEmpty() : carried.Error.startsWith(error),
             qPrintable(carried.Error));
    if (error.isEmpty())
        QCOMPARE(FileSum::Text(carried.Value), kept);
}

namespace {

// A planned two-split session of a 100000-byte file whose parts hold `stored` bytes each.
QString stoppedSession(const QTemporaryDir &dir, const QString &url, qint64 stored,
                       const QByteArray &content)
{
    const QString local = dir.filePath(u"f.bin"_s);
    SessionInfo info;
    info.Url = url;
    info.LocalFile = local;
    info.TotalSize = content.size();
    info.SplitCount = 2;
    const qint64 half = content.size() / 2;
    SplitRecord first;
    first.Offset = 0;
    first.CurPos = stored + 1;
    first.EndMarker = half;
    SplitRecord second;
    second.Offset = half;
    second.CurPos = half + stored + 1;
    second.EndMarker = content.size();
    const QString session = dir.filePath(u"DownloadConf/HTTP_f.bin.conf"_s);
    QDir().mkpath(dir.filePath(u"DownloadConf"_s));
    if (!writeFile(local, content.left(stored)) ||
        !writeFile(local + u"_PART_2"_s, content.mid(half, stored)) ||
        !SessionFile::WriteSessionFile(session, info, SplitTable{first, second}, 0, u"today"_s))
        return QString();
    return session;
}

} // namespace

// Parts that hold nothing prove nothing: only the size and the version of the new address are
// compared, for which it is asked its first two bytes.
void TstAddressProbe::nothingStoredAsksTwoBytes()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(100000);
    QTemporaryDir dir;
    const QString session = stoppedSession(dir, u"http://127.0.0.1:1/old"_s, 0, server.content());
    QVERIFY(!session.isEmpty());
    AddressProbe probe(Clock::system());
    QSignalSpy finished(&probe, &AddressProbe::finished);
    probe.start(session, server.url(), DownloadSettings());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().at(0).value<AddressProbe::Outcome>(), AddressProbe::Outcome::Proven);
    QCOMPARE(server.requestCount(), 1);
    QVERIFY2(server.requests().first().contains("\r\nRange: bytes=0-1\r\n"),
             server.requests().first().constData());
    QVERIFY(readFile(session).contains("URL=" + server.url().toUtf8() + "\r\n"));
}

// A session another download holds is not touched, and its new address not asked.
void TstAddressProbe::sessionInUse()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(100000);
    QTemporaryDir dir;
    const QString session =
        stoppedSession(dir, u"http://127.0.0.1:1/old"_s, 5000, server.content());
    QVERIFY(!session.isEmpty());
    QLockFile running(session + u".lock"_s);
    QVERIFY(running.tryLock(0));
    const QByteArray before = readFile(session);
    AddressProbe probe(Clock::system());
    QSignalSpy finished(&probe, &AddressProbe::finished);
    probe.start(session, server.url(), DownloadSettings());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().at(0).value<AddressProbe::Outcome>(), AddressProbe::Outcome::Refused);
    QVERIFY2(
        finished.first().at(1).toString().startsWith(u"Session in use by a running download"_s),
        qPrintable(finished.first().at(1).toString()));
    QCOMPARE(server.requestCount(), 0);
    QCOMPARE(readFile(session), before);
}

QTEST_GUILESS_MAIN(TstAddressProbe)
#include "tst_addressprobe.moc"
