#include "engine/HttpReply.h"
#include "engine/SessionFile.h"
#include "platform/DataFolders.h"
#include "support/EngineHarness.h"
#include "support/FailDevice.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

Q_DECLARE_METATYPE(Behaviour)

namespace {

const QString kAgent = QStringLiteral("Vortaq/0.8 (compatible; MSIE 6.0; Windows 98)");

QString expectedRequest(quint16 port, const QString &range, const QString &agent = kAgent)
{
    QString r = QStringLiteral("GET /file.bin HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n").arg(port);
    if (!range.isEmpty())
        r += QStringLiteral("Range: bytes=") + range + QStringLiteral("\r\n");
    if (!agent.isEmpty())
        r += QStringLiteral("User-Agent: ") + agent + QStringLiteral("\r\n");
    return r + QStringLiteral("Accept: *.*, */*\r\n\r\n");
}

Behaviour dropping(qint64 after, Behaviour b = Behaviour())
{
    b.dropAfter = after;
    return b;
}

Behaviour withoutRanges(Behaviour b = Behaviour())
{
    b.rangeSupport = false;
    return b;
}

// A download that ends complete over one connection, however the server answers on the way.
struct Completing
{
    qint64 size = 5000;
    Behaviour all;                       // every request but those below
    QList<QPair<int, Behaviour>> byTurn; // the n-th request (1-based)
    QByteArray before;                   // what the local file held before; empty: nothing
    int requests = 1;
    QString secondRange;      // the range the second request asks for; empty: unchecked
    bool acceptRanges = true; // the reply says Accept-Ranges, so Resume points at that line
    QString sizeUnknown;      // the error event of a first reply that gives no size; empty: none
};

// A reply the engine must not store, and how it is reported.
struct Refused
{
    Behaviour reply;
    QStringList milestones; // the events without DataArrival and the layout ones
    QString statusOfAll;    // the overall status that names the refusal; empty: none
    QString statusOfPart;   // split 0's status that names it; empty: none
};

} // namespace

Q_DECLARE_METATYPE(Completing)
Q_DECLARE_METATYPE(Refused)

class TstDownloadEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void settings_data();
    void settings();
    void freshEngine();

    void requestOnTheWire_data();
    void requestOnTheWire();
    void threeChunks();
    void completes_data();
    void completes();
    void refused_data();
    void refused();
    void sizeBeyond32Bits();

    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void incompleteData();
    void unreachable_data();
    void unreachable();
    void acceptThenCloseIsBounded();
    void retryWaits_data();
    void retryWaits();
    void urlDecidesPort();
    void defaultLocalFile();
    void freeNames();
    void longName();
    void noRoom_data();
    void noRoom();

    void localFileCannotOpen();
    void writeFailsMidway();
    void dropWhileBusyAnsweredNo_data();
    void dropWhileBusyAnsweredNo();
    void stopWhenIdle();
    void redimBackOnOneSplit();
    void stopWhileStalled();
    void pauseAndResumeInPlace();

private:
    QString localFile(const QString &name = QStringLiteral("out.bin")) const
    {
        return QDir(m_dir->path()).filePath(name);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstDownloadEngine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// ---- settings ---------------------------------------------------------------------------

void TstDownloadEngine::settings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("refused");

    QTest::newRow("MaxSplit 0") << u"MaxSplit"_s << 0 << 4 << true;
    QTest::newRow("MaxSplit 7") << u"MaxSplit"_s << 7 << 4 << true;
    QTest::newRow("MaxSplit 6") << u"MaxSplit"_s << 6 << 6 << false;
    QTest::newRow("MaxSplit 1") << u"MaxSplit"_s << 1 << 1 << false;
    QTest::newRow("SplitMinSize 9") << u"SplitMinSize"_s << 9 << 10 << true;
    QTest::newRow("SplitMinSize -1") << u"SplitMinSize"_s << -1 << 10 << true;
    QTest::newRow("SplitMinSize 10") << u"SplitMinSize"_s << 10 << 10 << false;
    QTest::newRow("SplitMinSize 4096") << u"SplitMinSize"_s << 4096 << 4096 << false;
}

void TstDownloadEngine::settings()
{
    QFETCH(QString, setting);
    QFETCH(int, value);
    QFETCH(int, stored);
    QFETCH(bool, refused);
    EngineHarness h;
    if (setting == QLatin1String("MaxSplit")) {
        h.engine->setMaxSplit(value);
        QCOMPARE(int(h.engine->MaxSplit()), stored);
    } else {
        h.engine->setSplitMinSize(value);
        QCOMPARE(int(h.engine->SplitMinSize()), stored);
    }
    if (refused) {
        QCOMPARE(h.prompt.asked.size(), 1);
        QCOMPARE(h.prompt.asked.at(0).text, QStringLiteral("Invalid value..?"));
        QCOMPARE(h.prompt.asked.at(0).title, QString());
        QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Error);
    } else {
        QVERIFY(h.prompt.asked.isEmpty());
    }
}

void TstDownloadEngine::freshEngine()
{
    EngineHarness h;
    DownloadEngine &e = *h.engine;
    QCOMPARE(int(e.MaxSplit()), 4);
    QCOMPARE(e.SplitMinSize(), 10);
    QCOMPARE(int(e.MaxConTry()), 5);
    QCOMPARE(e.RemotePort(), 80);
    QCOMPARE(e.AgentID(), kAgent);
    QCOMPARE(e.GetDoneSize(), qint64(0));
    QCOMPARE(e.Session().User, QStringLiteral("anonymous"));
    const DownloadEngine plain;
    QCOMPARE(plain.DataDir(), DataFolders::engineDefaultDataDir());
    QCOMPARE(&plain.clock(), &Clock::system());
    QCOMPARE(e.status(), QStringLiteral("Completely stopped.."));
    QCOMPARE(h.view.urlLine, QStringLiteral("URL: ??"));
    QCOMPARE(h.view.sizeLine, QStringLiteral("File Size: ??"));
    QCOMPARE(h.view.localLine, QStringLiteral("Local File: ??"));
    QCOMPARE(h.view.statusesOf(0), QStringList{u"Not Connected.."_s});

    e.setAgentID(QStringLiteral("Other"));
    QCOMPARE(DownloadEngine::defAgent(), kAgent);

    // An index equal to the split count reaches nobody.
    const qsizetype before = h.view.statuses.size();
    e.ShowStatus(1, QStringLiteral("x"));
    QCOMPARE(h.view.statuses.size(), before);
    e.ShowStatus(0, QStringLiteral("y"));
    QCOMPARE(h.view.statuses.last(), QStringLiteral("0:y"));
    QCOMPARE(e.status(), QStringLiteral("Completely stopped.."));
}

// ---- transfers over loopback --------------------------------------------------------------

void TstDownloadEngine::requestOnTheWire_data()
{
    QTest::addColumn<bool>("setAgent");
    QTest::addColumn<QString>("agent");
    QTest::newRow("default agent") << false << kAgent;
    QTest::newRow("empty agent sends no User-Agent") << true << QString();
    QTest::newRow("own agent") << true << QStringLiteral("Tester/1.0");
}

void TstDownloadEngine::requestOnTheWire()
{
    QFETCH(bool, setAgent);
    QFETCH(QString, agent);
    const auto server = TestHttpServer::serve(1000);
    QVERIFY(server);
    EngineHarness h;
    if (setAgent)
        h.engine->setAgentID(agent);
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());

    const QString expected = expectedRequest(server->port(), QStringLiteral("0-"), agent);
    QCOMPARE(server->requests(), QList<QByteArray>{expected.toLatin1()});
    QCOMPARE(h.sentRequests, QStringList{expected});
    QCOMPARE(readFile(localFile()), server->content());
}

void TstDownloadEngine::threeChunks()
{
    // The header with the first 1700 bytes, then 1700 and 1600, each sent once the engine
    // has taken the one before.
    const auto server = TestHttpServer::serve(5000, Behaviour::stepped(1700));
    QVERIFY(server);
    server->setLastModified("Sun, 06 Nov 1994 08:49:37 GMT");
    EngineHarness h;
    qint64 curPosAtEnd = 0;
    QObject::connect(h.engine.get(), &DownloadEngine::DownloadComplete, h.engine.get(),
                     [&](qint16 part) {
                         if (part == 1)
                             curPosAtEnd = h.engine->Splits().at(0).CurPos;
                     });
    h.start(server->url(), localFile());
    QVERIFY(h.view.statusesOf(-1).contains(QStringLiteral("Starting session..")));
    for (int piece = 1; piece < 3; ++piece) {
        QTRY_COMPARE(h.arrivals.size(), piece);
        server->release();
    }
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), server->content());
    // One split: three arrivals and three packets, split 0 ending past its last byte.
    QCOMPARE(h.events.count(u"DataArrival(1)"_s), 3);
    QCOMPARE(h.arrivals, (QList<qint64>{h.replyHeaders.first().size() + 4 + 1700, 1700, 1600}));
    QCOMPARE(h.view.statusesOf(-1).filter(QStringLiteral("Transfering")),
             (QStringList{u"Transfering packet No: 1 .."_s, u"Transfering packet No: 2 .."_s,
                          u"Transfering packet No: 3 .."_s}));
    QCOMPARE(curPosAtEnd, qint64(5001));
    QCOMPARE(h.milestones(),
             (QStringList{u"RequestSent(1)"_s, u"ReplyCame(1)"_s, u"DownloadComplete(1)"_s,
                          u"PartialInfoSaved(0)"_s, u"DownloadComplete(-1)"_s}));
    // A one-split download is neither joined nor stamped: no word of it, the file's time is
    // its own.
    QVERIFY2(h.prompt.asked.isEmpty(), qPrintable(h.prompt.texts().join(u'|')));
    QVERIFY(h.view.statusesOf(-1).filter(QStringLiteral("Assembling")).isEmpty());
    QVERIFY(QFileInfo(localFile()).lastModified().date().year() > 1994);

    const QString connectText =
        QStringLiteral("Connect->127.0.0.1:%1 (1 of 5)").arg(server->port());
    const QStringList split0 = h.view.statusesOf(0);
    QVERIFY(split0.contains(connectText));
    QVERIFY(split0.indexOf(connectText) < split0.indexOf(u"Connection established.."_s));
    QVERIFY(split0.indexOf(u"Connection established.."_s) < split0.indexOf(u" Partial Content"_s));
    QVERIFY(split0.indexOf(u" Partial Content"_s) < split0.indexOf(u"Download Complete."_s));
    QVERIFY(h.replyHeaders.first().startsWith(QStringLiteral("HTTP/1.1 206 Partial Content\r\n")));
    QVERIFY(h.replyHeaders.first().contains(QStringLiteral("Content-Range: bytes 0-4999/5000")));
    QVERIFY(!h.replyHeaders.first().endsWith(QStringLiteral("\r\n")));

    // Back to idle, saying it completed, with the local file named and nothing else kept.
    QCOMPARE(h.engine->status(), QStringLiteral("Download Complete."));
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->GetTotalSize(), qint64(0));
    QCOMPARE(h.engine->LocalFilePath(), localFile());
    QVERIFY(h.idle());
}

void TstDownloadEngine::completes_data()
{
    QTest::addColumn<Completing>("row");
    Completing header;
    header.size = 3000;
    header.all = Behaviour::chunked(1000, 30);
    header.all.headerPieces = 6;
    QTest::newRow("header over several writes") << header;

    Completing length;
    length.size = 20000;
    length.all = withoutRanges(Behaviour::chunked(4096, 5));
    length.acceptRanges = false;
    QTest::newRow("ranges ignored, 200 with Content-Length") << length;

    Completing atClose = length;
    atClose.all.contentLength = false;
    atClose.all.closeAfterReply = true;
    atClose.sizeUnknown = u"EncounteredError(1,200, OK)"_s; // the close tells the size
    QTest::newRow("ranges ignored, 200 that ends at the close") << atClose;

    Completing silent;
    silent.all.acceptRanges = false;
    silent.acceptRanges = false;
    QTest::newRow("ranges honoured without Accept-Ranges") << silent;

    Completing drop;
    drop.byTurn = {{1, dropping(1000)}};
    drop.requests = 2;
    drop.secondRange = u"1000-"_s;
    QTest::newRow("dropped, then the rest") << drop;

    // The second reply starts again at byte 0 without saying so: its first 1500 bytes must
    // not be stored at position 1501.
    Completing restart;
    restart.size = 6000;
    restart.all = withoutRanges();
    restart.byTurn = {{1, dropping(1500, withoutRanges())}};
    restart.requests = 2;
    restart.secondRange = u"1500-"_s;
    restart.acceptRanges = false;
    QTest::newRow("dropped, then the whole file again") << restart;

    Completing older;
    older.before = QByteArray(12000, 'Z');
    QTest::newRow("an older, longer file is cut") << older;
}

void TstDownloadEngine::completes()
{
    QFETCH(Completing, row);
    const auto server = TestHttpServer::serve(row.size, row.all);
    QVERIFY(server);
    for (const auto &[turn, behaviour] : std::as_const(row.byTurn))
        server->setBehaviourFor(turn, behaviour);
    if (!row.before.isEmpty())
        QVERIFY(writeFile(localFile(), row.before));
    EngineHarness h;
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), server->content());
    QCOMPARE(server->requestCount(), row.requests); // no refetch of what was stored
    if (!row.secondRange.isEmpty())
        QCOMPARE(QString::fromLatin1(server->requests().at(1)),
                 expectedRequest(server->port(), row.secondRange));
    QStringList expected;
    for (int n = 0; n < row.requests; ++n) {
        expected << u"RequestSent(1)"_s << u"ReplyCame(1)"_s;
        if (n == 0 && !row.sizeUnknown.isEmpty())
            expected << row.sizeUnknown;
    }
    expected << u"DownloadComplete(1)"_s << u"PartialInfoSaved(0)"_s << u"DownloadComplete(-1)"_s;
    QCOMPARE(h.milestones(), expected);
    // The whole-file line ends on the whole file, not on the last tick's figure.
    QVERIFY(!h.view.doneTexts.isEmpty());
    QCOMPARE(h.view.doneTexts.last(), qMakePair(qint64(row.size), qint64(row.size)));
    // The count starts again once data flowed: every attempt is "1 of 5".
    const QString first = QStringLiteral("Connect->127.0.0.1:%1 (1 of 5)").arg(server->port());
    QCOMPARE(h.view.statusesOf(0).count(first), row.requests);
    // Resume names the line of the last reply that says ranges are accepted, or is 0.
    const int line = HttpReply::GetHTTP_VarIndex(HttpReply::ParseHeaderLines(h.replyHeaders.last()),
                                                 u"Accept-Ranges"_s, 1);
    QCOMPARE(line >= 0, row.acceptRanges);
    QCOMPARE(int(h.engine->Session().Resume), line + 1);
    QVERIFY(h.idle());
}

void TstDownloadEngine::refused_data()
{
    QTest::addColumn<Refused>("row");
    const QString sent = u"RequestSent(1)"_s;
    const QString came = u"ReplyCame(1)"_s;
    const QStringList end{u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s};
    // What no retry or resume changes ends without a session to resume.
    const QStringList endForGood{u"DownloadInComplete"_s};
    // The first reply of a download that gives no size is reported as such before its own
    // refusal.
    const auto error = [](int code, const QString &text) {
        return QStringLiteral("EncounteredError(1,%1,%2)").arg(code).arg(text);
    };

    Behaviour notFound;
    notFound.status = 404;
    notFound.useBody = true;
    notFound.body = "<html>no such file</html>";
    const QString noFile = u"the server has no file at this URL (404 Not Found)"_s;
    QTest::newRow("error page") << Refused{notFound,
                                           QStringList{sent, came, error(404, noFile)} + endForGood,
                                           u"Completely stopped.. "_s + noFile, u" Not Found"_s};
    // A URL too long for the server stays too long: reported, and not offered for resuming.
    Behaviour tooLong;
    tooLong.status = 414;
    tooLong.reason = "URI Too Long";
    tooLong.useBody = true;
    QTest::newRow("URL too long") << Refused{
        tooLong, QStringList{sent, came, error(414, u" URI Too Long"_s)} + endForGood, QString(),
        u" URI Too Long"_s};

    const QString notHttp = u"Invalid reply: not an HTTP reply header"_s;
    QTest::newRow("not HTTP") << Refused{Behaviour::raw("<html>hello</html>\r\n\r\n", "0123456789"),
                                         QStringList{sent, error(0, notHttp)} + endForGood,
                                         notHttp + u"[0]"_s, QString()};
    const QString badRange = u"Invalid Content-Range: bytes x-y/z"_s;
    QTest::newRow("malformed Content-Range") << Refused{
        Behaviour::raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes x-y/z\r\n\r\n",
                       "0123456789"),
        QStringList{sent, came, error(206, u" Partial Content"_s), error(206, badRange)} +
            endForGood,
        badRange + u"[0]"_s, QString()};
    const QString noRange = u"Invalid reply: partial content without Content-Range"_s;
    QTest::newRow("206 without Content-Range") << Refused{
        Behaviour::raw("HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n", "0123456789"),
        QStringList{sent, came, error(206, u" Partial Content"_s), error(206, noRange)} +
            endForGood,
        noRange + u"[0]"_s, QString()};
    const QString past = u"Invalid reply: it starts past the requested byte"_s;
    QTest::newRow("starts past the asked byte") << Refused{
        Behaviour::raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-19/20\r\n\r\n",
                       "0123456789"),
        QStringList{sent, came, error(206, past)} + endForGood, past + u"[0]"_s, QString()};
    const QString coding = u"Unsupported reply: transfer coding gzip"_s;
    QTest::newRow("a coding nobody asked for") << Refused{
        Behaviour::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", "0123456789"),
        QStringList{sent, came, error(200, u" OK"_s), error(200, coding)} + endForGood,
        coding + u"[0]"_s, QString()};

    QByteArray pad = "HTTP/1.1 200 OK\r\n";
    while (pad.size() < 70000)
        pad += "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    Behaviour endless = Behaviour::raw(pad, QByteArray()); // the header never ends
    endless.chunkSize = 8192;
    endless.closeAfterReply = false;
    const QString large = u"Reply header too large (over 64 KB)"_s;
    QTest::newRow("header too large") << Refused{
        endless, QStringList{sent, error(0, large)} + endForGood, large + u"[0]"_s, QString()};
}

void TstDownloadEngine::refused()
{
    QFETCH(Refused, row);
    const auto server = TestHttpServer::serve(0, row.reply);
    QVERIFY(server);
    QVERIFY(writeFile(localFile(), "kept"));
    EngineHarness h;
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), QByteArray("kept"));
    QCOMPARE(server->requestCount(), 1); // the same answer would come again: no retry
    QCOMPARE(h.milestones(), row.milestones);
    if (!row.statusOfAll.isEmpty())
        QVERIFY(h.view.statusesOf(-1).contains(row.statusOfAll));
    if (!row.statusOfPart.isEmpty())
        QVERIFY(h.view.statusesOf(0).contains(row.statusOfPart));
    QVERIFY(!h.view.statusesOf(0).contains(u"Download Complete."_s));
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), 1);
}

void TstDownloadEngine::sizeBeyond32Bits()
{
    const auto server =
        TestHttpServer::serve(0, Behaviour::raw("HTTP/1.1 206 Partial Content\r\n"
                                                "Content-Range: bytes 0-5999999999/6000000000\r\n"
                                                "Content-Length: 6000000000\r\n\r\n",
                                                TestHttpServer::pattern(0, 4000)));
    QVERIFY(server);
    EngineHarness h;
    h.prompt.fallbackAnswer = true;
    h.engine->setMaxSplit(1); // the one range covers the whole size
    h.start(server->url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->GetDoneSize() == 4000; }, 20000));
    QCOMPARE(h.engine->GetTotalSize(), qint64(6000000000));
    QCOMPARE(h.engine->Splits().at(0).EndMarker, qint64(6000000000));
    QCOMPARE(h.view.sizeLine, QStringLiteral("File Size: 6000000000 Bytes"));
    QVERIFY(!h.events.join(u'|').contains(u"EncounteredError"_s));
    h.engine->StopDownload();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(readFile(localFile()), TestHttpServer::pattern(0, 4000));
}

// ---- starting, retries, refusals ------------------------------------------------------------

void TstDownloadEngine::controlCharactersRefused_data()
{
    QTest::addColumn<QString>("tail");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nX-Injected: 1");
    QTest::newRow("LF") << QStringLiteral("a\nb");
    QTest::newRow("TAB") << QStringLiteral("a\tb");
    QTest::newRow("byte 1") << QStringLiteral("a") + QChar(1);
    QTest::newRow("DEL") << QStringLiteral("a") + QChar(127);
}

void TstDownloadEngine::controlCharactersRefused()
{
    QFETCH(QString, tail);
    const auto server = TestHttpServer::serve(100);
    QVERIFY(server);
    EngineHarness h;
    h.start(server->url(QStringLiteral("/") + tail), localFile());
    QVERIFY(h.idle());
    QCOMPARE(server->connectionCount(), 0);
    QVERIFY(h.sentRequests.isEmpty());
    QCOMPARE(h.prompt.texts(), QStringList{u"Invalid URL: it holds control characters.."_s});
    QCOMPARE(h.prompt.asked.at(0).title, QStringLiteral("Aborting.."));
    QCOMPARE(h.engine->State(), 0);
}

void TstDownloadEngine::incompleteData()
{
    EngineHarness h;
    h.engine->setUrlAddress(QStringLiteral("??"));
    h.engine->StartDownload();
    QCOMPARE(h.prompt.texts(), QStringList{u"Incomplete data for download.."_s});
    QCOMPARE(h.prompt.asked.at(0).title, QStringLiteral("Aborting.."));
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Warning);
    QCOMPARE(h.engine->State(), 0);
    QVERIFY(h.sentRequests.isEmpty());
}

void TstDownloadEngine::unreachable_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason"); // why the last attempt failed
    const quint16 closed = TestHttpServer::closedPort();
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/f").arg(closed)
                                 << QStringLiteral("127.0.0.1:%1").arg(closed)
                                 << u"Connection refused"_s;
    QTest::newRow("name that does not resolve")
        << QStringLiteral("http://nonexistent.invalid/f") << QStringLiteral("nonexistent.invalid")
        << u"Host not found"_s;
    QTest::newRow("port beyond 16 bits")
        << QStringLiteral("http://127.0.0.1:70000/f") << QStringLiteral("127.0.0.1:70000")
        << u"Invalid port: 70000"_s;
}

void TstDownloadEngine::unreachable()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(QString, reason);
    EngineHarness h;
    h.start(url, localFile());
    QVERIFY(h.waitForEnd());

    // Each failed attempt waits twice as long as the one before; the fifth would be refused,
    // so the time-out comes without a wait.
    QStringList expected;
    for (int n = 1; n <= 4; ++n) {
        expected << QStringLiteral("Connect->%1 (%2 of 5)").arg(host).arg(n);
        if (n < 4)
            expected << QStringLiteral("Retrying in %1 s..").arg(1 << (n - 1));
    }
    // The attempts are used up, and the last one's failure is said beside it.
    expected << u"Timeout occured.... ("_s + reason + u')';
    QStringList split0 = h.view.statusesOf(0);
    split0.removeAll(QStringLiteral("Not Connected..")); // the idle text from construction
    QCOMPARE(split0, expected);
    QCOMPARE(h.milestones(),
             (QStringList{u"Timeout(1)"_s, u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->status(), u"Completely stopped.. "_s + reason);
    QCOMPARE(h.engine->EndReason(), reason);
    QVERIFY(!h.engine->EndedForGood()); // the host may come up: it is offered for resuming
    // Each failed attempt was reported with its split index.
    QCOMPARE(h.view.statusesOf(-1).filter(QRegularExpression(u"\\[0\\]$"_s)).size(), 4);
}

void TstDownloadEngine::acceptThenCloseIsBounded()
{
    // A server that takes the connection and closes it without a word must not be asked
    // again for ever.
    Behaviour b;
    b.closeWithoutReply = true;
    const auto server = TestHttpServer::serve(0, b);
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxConTry(3);
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());
    QCOMPARE(server->requestCount(), 2);
    QCOMPARE(h.milestones(), (QStringList{u"RequestSent(1)"_s, u"RequestSent(1)"_s, u"Timeout(1)"_s,
                                          u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), 2);
}

// A server that is down for a while: attempts at 0, 1, 3 and 7 s of the test's clock, each
// wait said in the split's status; a stored byte starts the count afresh.
void TstDownloadEngine::retryWaits_data()
{
    QTest::addColumn<Behaviour>("failing");
    QTest::addColumn<QList<qint64>>("waits");
    QTest::addColumn<bool>("planned");
    Behaviour refuse;
    refuse.closeWithoutReply = true;
    QTest::newRow("accepts and drops") << refuse << QList<qint64>{1000, 2000, 4000} << false;
    // Bytes stored by every attempt: each failure is the first in a row again.
    QTest::newRow("drops after some bytes")
        << dropping(100) << QList<qint64>{1000, 1000, 1000} << true;
}

void TstDownloadEngine::retryWaits()
{
    QFETCH(Behaviour, failing);
    QFETCH(QList<qint64>, waits);
    QFETCH(bool, planned);
    const auto server = TestHttpServer::serve(5000);
    QVERIFY(server);
    for (int n = 1; n <= waits.size(); ++n)
        server->setBehaviourFor(n, failing);
    EngineHarness h;
    h.start(server->url(), localFile());
    for (int n = 1; n <= waits.size(); ++n) {
        QVERIFY(Idle::settle());
        QCOMPARE(server->connectionCount(), n);
        const qint64 wait = waits.at(n - 1);
        QCOMPARE(h.view.statusesOf(0).last(),
                 QStringLiteral("Retrying in %1 s..").arg(wait / 1000));
        // The end of the split wrote the session, once a plan existed, as far as it came.
        SessionInfo info;
        SplitTable splits;
        const bool saved =
            SessionFile::ReadSessionFile(h.engine->GetConfFileName(), info, splits, nullptr) == 0;
        QCOMPARE(saved, planned);
        if (saved)
            QCOMPARE(splits.at(0).CurPos, h.engine->Splits().at(0).CurPos);
        h.clock.advance(wait - 1);
        QVERIFY(Idle::settle());
        QCOMPARE(server->connectionCount(), n); // not a moment early
        h.clock.advance(1);
    }
    QVERIFY(h.waitForEnd());
    QCOMPARE(server->connectionCount(), int(waits.size()) + 1);
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(readFile(localFile()), server->content());
}

void TstDownloadEngine::urlDecidesPort()
{
    const auto server = TestHttpServer::serve(100);
    QVERIFY(server);
    EngineHarness h;
    h.engine->setRemotePort(TestHttpServer::closedPort());
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.engine->RemotePort(), qint32(server->port()));
    QCOMPARE(readFile(localFile()), server->content());
}

void TstDownloadEngine::defaultLocalFile()
{
    const auto server = TestHttpServer::serve(300);
    QVERIFY(server);
    EngineHarness h;
    h.engine->setDataDir(m_dir->path() + QStringLiteral("/data/"));
    QCOMPARE(h.engine->DownloadByURL(server->url(QStringLiteral("/dl/file.zip"))), 0);
    QVERIFY(h.waitForEnd());
    const QString expected = m_dir->path() + QStringLiteral("/data/tmpDownloads/file.zip");
    QCOMPARE(h.engine->LocalFilePath(), expected);
    QCOMPARE(readFile(expected), server->content());
}

// Nothing of another download is overwritten: a second download of the same URL without a
// named file takes a free name, and a named one whose session name another download holds
// takes a free session name.
void TstDownloadEngine::freeNames()
{
    const auto server = TestHttpServer::serve(300);
    QVERIFY(server);
    const QString folder = m_dir->path() + QStringLiteral("/data/");
    const QString url = server->url(QStringLiteral("/dl/file.zip"));
    QStringList locals;
    for (int n = 0; n < 2; ++n) {
        EngineHarness h;
        h.engine->setDataDir(folder);
        h.engine->DownloadByURL(url);
        QVERIFY(h.waitForEnd());
        locals << h.engine->LocalFilePath();
    }
    QCOMPARE(locals, (QStringList{folder + u"tmpDownloads/file.zip"_s,
                                  folder + u"tmpDownloads/file(2).zip"_s}));
    QVERIFY(writeFile(locals.at(0), "kept"));
    {
        EngineHarness h;
        h.engine->setDataDir(folder);
        h.engine->DownloadByURL(url);
        QVERIFY(h.waitForEnd());
        QCOMPARE(h.engine->LocalFilePath(), folder + u"tmpDownloads/file(3).zip"_s);
    }
    QCOMPARE(readFile(locals.at(0)), QByteArray("kept"));

    // Two named files of one name in other folders: two session files.
    QVERIFY(QDir(m_dir->path()).mkpath(u"a"_s));
    QVERIFY(QDir(m_dir->path()).mkpath(u"b"_s));
    QStringList sessions;
    for (const QString &sub : {u"a"_s, u"b"_s}) {
        EngineHarness h;
        h.engine->setDataDir(folder);
        h.start(server->url(), localFile(sub + u"/x.bin"_s));
        QVERIFY(h.waitForEnd());
        sessions << h.savedSession;
        QCOMPARE(readFile(localFile(sub + u"/x.bin"_s)), server->content());
    }
    QCOMPARE(sessions, (QStringList{folder + u"DownloadConf/HTTP_x.bin.conf"_s,
                                    folder + u"DownloadConf/HTTP_x.bin(2).conf"_s}));
    SessionInfo info;
    SplitTable splits;
    QCOMPARE(SessionFile::ReadSessionFile(sessions.at(0), info, splits, nullptr), 0);
    QCOMPARE(info.LocalFile, localFile(u"a/x.bin"_s));
}

// A 250-byte name: the file keeps it, its parts and its session get names that fit, and a
// four-split download completes.
void TstDownloadEngine::longName()
{
    const auto server = TestHttpServer::serve(100000);
    QVERIFY(server);
    const QString name = QString(246, u'n') + u".bin"_s;
    EngineHarness h;
    h.engine->setDataDir(m_dir->path() + QStringLiteral("/data/"));
    h.engine->DownloadByURL(server->url(u"/"_s + name));
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(server->requestCount(), 4);
    QCOMPARE(QFileInfo(h.engine->LocalFilePath()).fileName(), name);
    QCOMPARE(readFile(h.engine->LocalFilePath()), server->content());
    QVERIFY(QFileInfo::exists(h.savedSession));
    QVERIFY(h.savedSession.contains(u'~'));
}

// A size the file system cannot hold is refused before the first byte, saying so; the session
// stays for a resume once there is room.
void TstDownloadEngine::noRoom_data()
{
    QTest::addColumn<qint64>("claimed");
    QTest::newRow("2^63 - 1 bytes") << std::numeric_limits<qint64>::max();
    QTemporaryDir probe;
    const qint64 free = QStorageInfo(probe.path()).bytesAvailable();
    QTest::newRow("a mebibyte more than the free space") << free + 1048576;
}

void TstDownloadEngine::noRoom()
{
    QFETCH(qint64, claimed);
    const QByteArray header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-99/" +
                              QByteArray::number(claimed) + "\r\nContent-Length: 100\r\n\r\n";
    const auto server = TestHttpServer::serve(0, Behaviour::raw(header, QByteArray(100, 'x')));
    QVERIFY(server);
    EngineHarness h;
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());
    const QStringList errors = h.events.filter(u"EncounteredError(1,61,"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(
        errors.first().contains(u"Not enough free space for "_s + localFile() + u": it needs "_s),
        qPrintable(errors.first()));
    QCOMPARE(QFileInfo(localFile()).size(), qint64(0)); // not a byte stored
    QCOMPARE(server->requestCount(), 1);                // no other split asked
    QCOMPARE(h.events.last(), u"DownloadInComplete"_s);
    QVERIFY(h.events.contains(u"PartialInfoSaved(1)"_s));
}

// ---- local file failures and host calls ---------------------------------------------------------

void TstDownloadEngine::localFileCannotOpen()
{
    const auto server = TestHttpServer::serve(1000);
    QVERIFY(server);
    QVERIFY(writeFile(localFile(u"plain"_s), "x"));
    const QString target = localFile(u"plain"_s) + QStringLiteral("/out.bin"); // parent is a file
    EngineHarness h;
    h.start(server->url(), target);
    QVERIFY(h.waitForEnd());

    QCOMPARE(server->connectionCount(), 1); // tried once, not again into the same failure
    QCOMPARE(server->requestCount(), 0);    // nothing asked for that could not be stored
    const QStringList errors = h.events.filter(u"EncounteredError(1,"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(u"Cannot open local file "_s + target));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    const QStringList said = h.view.statusesOf(-1).filter(u"Cannot open local file"_s);
    QCOMPARE(said.filter(QRegularExpression(u"^Cannot open local file"_s)).size(), 1);
    // The download ends on that failure, said after the Part's own words.
    QVERIFY2(
        h.engine->status().startsWith(u"Completely stopped.. Cannot open local file "_s + target),
        qPrintable(h.engine->status()));
    QVERIFY(h.idle());
    QCOMPARE(server->connectionCount(), 1);
}

void TstDownloadEngine::writeFailsMidway()
{
    const auto server = TestHttpServer::serve(50000, Behaviour::chunked(4000, 5));
    QVERIFY(server);
    EngineHarness h([](EngineView *v, UserPrompt *p, Clock *c) {
        return new DownloadEngine(v, p, nullptr, c, [](const QString &path) {
            return std::make_unique<FailingFile>(path, 10000);
        });
    });
    h.engine->setMaxSplit(1); // one connection, so the file holds the failed split alone
    h.start(server->url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(server->requestCount(), 1);
    // The positions say what is really on disk, and that is the file's start.
    QCOMPARE(h.engine->Splits().at(0).CurPos, qint64(10001));
    QCOMPARE(h.engine->GetDoneSize(), qint64(10000));
    QCOMPARE(readFile(localFile()), server->content().left(10000));
    const QStringList errors = h.events.filter(u"EncounteredError(1,"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"No space left on device"_s), qPrintable(errors.first()));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QVERIFY(!h.events.contains(u"DownloadComplete(1)"_s));
}

void TstDownloadEngine::dropWhileBusyAnsweredNo_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("DownloadByURL") << u"DownloadByURL"_s;
    QTest::newRow("StartDownload") << u"StartDownload"_s;
    QTest::newRow("StopDownload") << u"StopDownload"_s;
}

void TstDownloadEngine::dropWhileBusyAnsweredNo()
{
    QFETCH(QString, command);
    const auto server = TestHttpServer::serve(1000, Behaviour::stalled());
    QVERIFY(server);
    EngineHarness h;
    h.start(server->url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->Busy(); }, 10000));
    const QStringList eventsBefore = h.events;
    const QStringList statusesBefore = h.view.statuses;

    // Asked, and answered No: everything goes on as it was, nothing is saved.
    h.prompt.answers = {false};
    if (command == u"DownloadByURL"_s)
        QCOMPARE(h.engine->DownloadByURL(server->url(QStringLiteral("/other"))), 0);
    else if (command == u"StartDownload"_s)
        h.engine->StartDownload();
    else
        h.engine->StopDownload();
    QCOMPARE(h.prompt.asked.size(), 1);
    QCOMPARE(h.prompt.asked.at(0).text, QStringLiteral("Disconnect current session.."));
    QCOMPARE(h.prompt.asked.at(0).title, QStringLiteral("Drop Session..?"));
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Warning);
    QVERIFY(h.prompt.asked.at(0).question);
    QCOMPARE(h.engine->UrlAddress(), server->url());
    QCOMPARE(h.engine->LocalFilePath(), localFile());
    QVERIFY(h.engine->Busy());
    QCOMPARE(h.engine->State(), 7);
    QCOMPARE(h.engine->RemoteHostIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(h.events, eventsBefore);
    QCOMPARE(h.view.statuses, statusesBefore);

    h.prompt.answers = {true};
    h.engine->StopDownload();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->State(), 0);
}

void TstDownloadEngine::stopWhenIdle()
{
    EngineHarness h;
    h.engine->setUrlAddress(u"http://127.0.0.1:%1/idle.bin"_s.arg(TestHttpServer::closedPort()));
    h.engine->setLocalFilePath(localFile(u"idle.bin"_s));
    h.view.statuses.clear();
    h.engine->StopDownload();
    // Nothing to drop, so nothing is asked; the session of the current values is saved and the
    // engine reset.
    QVERIFY(h.prompt.asked.isEmpty());
    QCOMPARE(h.events, (QStringList{u"PartialInfoSaved(0)"_s, u"SlideUP"_s}));
    QVERIFY(QFileInfo::exists(h.savedSession));
    SessionInfo info;
    SplitTable splits;
    QCOMPARE(SessionFile::ReadSessionFile(h.savedSession, info, splits, nullptr), 0);
    QCOMPARE(info.LocalFile, localFile(u"idle.bin"_s));
    QCOMPARE(h.view.statuses.last(), u"-1:Completely stopped.."_s);
    QVERIFY(!h.engine->Busy());
    QVERIFY(h.idle());
}

void TstDownloadEngine::redimBackOnOneSplit()
{
    EngineHarness h;
    h.view.rows.clear();
    h.view.statuses.clear();
    h.engine->RedimBack();
    // No row to remove: row 0 reads "?? MB" again, the panel lays out and hears SlideUP.
    QCOMPARE(h.view.rows, (QStringList{u"size 0 ?? MB"_s, u"layout"_s}));
    QCOMPARE(h.events, QStringList{u"SlideUP"_s});
    QVERIFY(h.view.statuses.isEmpty());
    QCOMPARE(h.engine->Session().SplitCount, qint16(1));
}

void TstDownloadEngine::stopWhileStalled()
{
    const auto server = TestHttpServer::serve(1000, Behaviour::stalled());
    QVERIFY(server);
    EngineHarness h;
    h.prompt.fallbackAnswer = true;
    h.start(server->url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return server->requestCount() == 1; }, 10000));
    h.engine->StopDownload();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->status(), QStringLiteral("Completely stopped.."));
    // Nothing comes back later: no retry was left behind.
    QVERIFY(h.idle());
    QCOMPARE(server->connectionCount(), 1);
    QVERIFY(!h.ended);
}

void TstDownloadEngine::pauseAndResumeInPlace()
{
    const auto server = TestHttpServer::serve(6000);
    QVERIFY(server);
    server->setBehaviourFor(1, Behaviour::heldAfter(1000));
    EngineHarness h;
    h.engine->PauseNow(); // idle: nothing happens
    QVERIFY(h.events.isEmpty());
    h.start(server->url(), localFile());
    QVERIFY(h.waitForStored(1, 1000));
    // Busy: ResumeNow does nothing, not even a new attempt on split 0.
    const QStringList split0 = h.view.statusesOf(0);
    h.engine->ResumeNow();
    QCOMPARE(h.view.statusesOf(0), split0);
    QCOMPARE(h.engine->State(), 7);
    h.engine->PauseNow();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->Splits().at(0).CurPos, qint64(1001));
    QCOMPARE(h.engine->GetTotalSize(), qint64(6000));
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), 1); // nothing reconnects by itself

    h.engine->ResumeNow();
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(server->requestCount(), 2);
    // The plan stays: split 0 asks for the rest of its own range, bounded, and for the 1000
    // bytes it holds again, to prove them the server's.
    QVERIFY2(server->requests().at(1).contains("Range: bytes=0-5999\r\n"),
             server->requests().at(1).constData());
    QCOMPARE(readFile(localFile()), server->content());
}

QTEST_GUILESS_MAIN(TstDownloadEngine)
#include "tst_downloadengine.moc"
