#include "support/EngineHarness.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;
Q_DECLARE_METATYPE(TestHttpServer::Behaviour)

// The forms real servers answer in, from the test server: chunked bodies, interim replies,
// header lines ending in LF alone, empty files, and a later range answered with the whole file.
class TstReplyForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chunked_data();
    void chunked();
    void refusedCodings_data();
    void refusedCodings();
    void brokenChunksRetried_data();
    void brokenChunksRetried();
    void interim_data();
    void interim();
    void lfOnlyHeaders();
    void emptyFile_data();
    void emptyFile();
    void laterRangeAnsweredWhole();

private:
    // A download of the server's file into a file of the harness's folder.
    QString fetch(EngineHarness &h, TestHttpServer &server, int splits = 4);
};

QString TstReplyForms::fetch(EngineHarness &h, TestHttpServer &server, int splits)
{
    const QString out = h.dataDir.filePath(u"got.bin"_s);
    h.engine->setMaxSplit(splits);
    h.start(server.url(), out);
    return out;
}

void TstReplyForms::chunked_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<bool>("rangesHonoured");

    QTest::newRow("206 in chunks") << Behaviour::coded("chunked", 7000) << true;
    QTest::newRow("200 in chunks, size unknown") << Behaviour::coded("chunked", 7000) << false;
    Behaviour dressed = Behaviour::coded("chunked", 4096);
    dressed.chunkExtension = ";sig=\"a;b\"";
    dressed.trailerLines = {"X-Checksum: 1", "Expires: never"};
    QTest::newRow("extensions and trailers") << dressed << true;
    Behaviour withLength = Behaviour::coded("chunked", 5000);
    withLength.contentLength = true;
    QTest::newRow("chunked and Content-Length: the coding holds") << withLength << false;
    QTest::newRow("one chunk") << Behaviour::coded("Chunked") << false;
    Behaviour slow = Behaviour::coded("chunked", 1000);
    slow.chunkSize = 333; // the framing cut across the writes
    QTest::newRow("chunks cut across writes") << slow << true;
}

// A chunked body is decoded, never stored with its framing; with the total unknown the
// download runs over one connection and ends with the last chunk.
void TstReplyForms::chunked()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, rangesHonoured);
    auto server = TestHttpServer::serve(100000, behaviour);
    QVERIFY(server);
    TestHttpServer::Behaviour b = behaviour;
    b.rangeSupport = rangesHonoured;
    server->setDefaultBehaviour(b);
    EngineHarness h;
    const QString out = fetch(h, *server);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == server->content());
    QCOMPARE(h.engine->GetTotalSize(), 0); // reset once complete
    if (!rangesHonoured) {
        QCOMPARE(server->requestCount(), 1);
        QVERIFY(h.events.filter(u"EncounteredError"_s).isEmpty());
    } else {
        QCOMPARE(server->requestCount(), 4);
    }
}

void TstReplyForms::refusedCodings_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::newRow("gzip") << "gzip"_ba;
    QTest::newRow("gzip under chunked") << "gzip, chunked"_ba;
    QTest::newRow("identityx") << "identityx"_ba;
    QTest::newRow("chunked twice") << "chunked, chunked"_ba;
}

// A coding nobody asked for is refused: nothing stored, no retry, no resume offered.
void TstReplyForms::refusedCodings()
{
    QFETCH(QByteArray, coding);
    auto server = TestHttpServer::serve(50000, Behaviour::coded(coding, 1000));
    QVERIFY(server);
    EngineHarness h;
    const QString out = fetch(h, *server);
    QVERIFY(h.waitForEnd());
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), 1);
    const QStringList errors = h.events.filter(u"EncounteredError"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"Unsupported reply: transfer coding "_s +
                                     QString::fromLatin1(coding)),
             qPrintable(errors.first()));
    QCOMPARE(QFileInfo(out).size(), 0);
    QVERIFY(!h.events.contains(u"PartialInfoSaved(1)"_s));
}

void TstReplyForms::brokenChunksRetried_data()
{
    QTest::addColumn<QByteArray>("sizeLine");
    QTest::newRow("not hexadecimal") << "zz"_ba;
    QTest::newRow("beyond 63 bits") << "10000000000000000"_ba;
    QTest::newRow("negative") << "-1"_ba;
}

// A bad chunk size is a reply cut short: what came before it is kept, and the retry asks for
// the rest.
void TstReplyForms::brokenChunksRetried()
{
    QFETCH(QByteArray, sizeLine);
    auto server = TestHttpServer::serve(30000);
    QVERIFY(server);
    Behaviour broken = Behaviour::coded("chunked", 10000);
    broken.badChunkSize = sizeLine;
    server->setBehaviourFor(1, broken);
    server->setDefaultBehaviour(Behaviour::coded("chunked", 10000));
    EngineHarness h;
    const QString out = fetch(h, *server, 1);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == server->content());
    QCOMPARE(server->requestCount(), 2);
    qint64 first = -1;
    qint64 last = -1;
    QVERIFY(TestHttpServer::requestedRange(server->requests().at(1), first, last));
    QCOMPARE(first, 10000); // the first chunk was stored
}

void TstReplyForms::interim_data()
{
    QTest::addColumn<QList<QByteArray>>("interim");
    QTest::addColumn<int>("requests");
    QTest::newRow("100 Continue") << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n"} << 1;
    QTest::newRow("103 Early Hints")
        << QList<QByteArray>{"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"}
        << 1;
    QTest::newRow("100 then 103") << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n",
                                                       "HTTP/1.1 103 Early Hints\r\n\r\n"}
                                  << 1;
    QTest::newRow("LF alone") << QList<QByteArray>{"HTTP/1.1 100 Continue\n\n"} << 1;
    // Nobody asked to switch protocols: a broken reply, tried again.
    QTest::newRow("101 unasked")
        << QList<QByteArray>{"HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n"} << 2;
}

// Interim replies before the final one are skipped; the final one is the reply.
void TstReplyForms::interim()
{
    QFETCH(QList<QByteArray>, interim);
    QFETCH(int, requests);
    auto server = TestHttpServer::serve(20000);
    QVERIFY(server);
    Behaviour first;
    first.interim = interim;
    server->setBehaviourFor(1, first);
    EngineHarness h;
    const QString out = fetch(h, *server, 1);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == server->content());
    QCOMPARE(server->requestCount(), requests);
    QVERIFY2(h.replyHeaders.last().startsWith(u"HTTP/1.1 206 Partial Content"_s),
             qPrintable(h.replyHeaders.last()));
}

// Header lines ending in LF alone are read like CR LF ones: the size, the ranges, the splits.
void TstReplyForms::lfOnlyHeaders()
{
    Behaviour lf;
    lf.lfOnly = true;
    auto server = TestHttpServer::serve(120000, lf);
    QVERIFY(server);
    EngineHarness h;
    const QString out = fetch(h, *server);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == server->content());
    QCOMPARE(server->requestCount(), 4);
}

void TstReplyForms::emptyFile_data()
{
    QTest::addColumn<bool>("rangesHonoured");
    QTest::newRow("200 with no bytes") << false;
    QTest::newRow("416 with bytes */0") << true;
}

// An empty file is fetched as an empty file, complete, and nothing is offered for resuming.
void TstReplyForms::emptyFile()
{
    QFETCH(bool, rangesHonoured);
    Behaviour b;
    b.rangeSupport = rangesHonoured;
    auto server = TestHttpServer::serve(0, b);
    QVERIFY(server);
    EngineHarness h;
    const QString out = fetch(h, *server);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(!h.events.contains(u"PartialInfoSaved(1)"_s));
    QVERIFY(QFileInfo(out).isFile());
    QCOMPARE(QFileInfo(out).size(), 0);
    QCOMPARE(server->requestCount(), 1);
}

// Split 0's range is honoured, every later one answered with 200 and the whole file: that
// connection goes on alone, so the file crosses the network about once, not once per split.
void TstReplyForms::laterRangeAnsweredWhole()
{
    constexpr qint64 kSize = 6 * 1024 * 1024;
    constexpr qint64 kHeld = 64 * 1024;
    auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    // The first reply waits after its header, the later ones after a little of their body,
    // until the engine has chosen: nothing more crosses before that however busy the machine.
    server->setBehaviourFor(1, Behaviour::heldAfter(0));
    Behaviour whole = Behaviour::heldAfter(kHeld);
    whole.rangeSupport = false;
    server->setDefaultBehaviour(whole);
    EngineHarness h;
    const QString out = fetch(h, *server, 6);
    QVERIFY(QTest::qWaitFor([&] { return server->requestCount() == 6; }, 30000));
    // The chosen one waits at its hold; every other connection has been closed.
    QVERIFY(QTest::qWaitFor([&] { return server->heldCount() <= 1; }, 30000));
    server->release();
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s),
             qPrintable(h.milestones().join(u'|') + u'\n' + h.view.statuses.join(u'\n')));
    QVERIFY(readFile(out) == server->content());
    // The whole file once, the little the others had sent before they were closed, headers.
    QVERIFY2(server->bytesSent() < kSize + 6 * kHeld + 64 * 1024,
             qPrintable(QString::number(server->bytesSent())));
    for (int part = 2; part <= 6; ++part)
        QVERIFY(QFileInfo(out + u"_PART_%1"_s.arg(part)).size() == 0 ||
                !QFileInfo::exists(out + u"_PART_%1"_s.arg(part)));
}

QTEST_GUILESS_MAIN(TstReplyForms)
#include "tst_replyforms.moc"
