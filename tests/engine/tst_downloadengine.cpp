#include "engine/EngineHarness.h"
#include "platform/DataFolders.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

namespace {

const QString kAgent = QStringLiteral("Vortaq/0.8 (compatible; MSIE 6.0; Windows 98)");

// Fails after a set number of bytes, as a full disk does.
class FailingFile final : public QFile
{
public:
    FailingFile(const QString &path, qint64 budget) : QFile(path), m_budget(budget) {}

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        // Like the file system: what fits is written, and the shortfall comes with an error.
        const qint64 n = m_budget > 0 ? QFile::writeData(data, qMin(len, m_budget)) : -1;
        if (n > 0)
            m_budget -= n;
        if (n < len)
            setErrorString(QStringLiteral("No space left on device"));
        return n;
    }

private:
    qint64 m_budget;
};

class FailingDiskEngine final : public DownloadEngine
{
public:
    FailingDiskEngine(EngineView *view, UserPrompt *prompt, qint64 budget)
        : DownloadEngine(view, prompt), m_budget(budget)
    {}

protected:
    QFile *newPartFile(const QString &path) override { return new FailingFile(path, m_budget); }

private:
    qint64 m_budget;
};

QString expectedRequest(quint16 port, const QString &range, const QString &agent = kAgent)
{
    QString r = QStringLiteral("GET /file.bin HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n").arg(port);
    if (!range.isEmpty())
        r += QStringLiteral("Range: bytes=") + range + QStringLiteral("\r\n");
    if (!agent.isEmpty())
        r += QStringLiteral("User-Agent: ") + agent + QStringLiteral("\r\n");
    return r + QStringLiteral("Accept: *.*, */*\r\n\r\n");
}

} // namespace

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
    void headerOverSeveralWrites();
    void serverIgnoresRanges_data();
    void serverIgnoresRanges();
    void retryResumesAfterDrop();
    void retryFromServerIgnoringRanges();
    void errorReplyNotStored();
    void refusedReplies_data();
    void refusedReplies();
    void headerTooLarge();
    void sizeBeyond32Bits();
    void olderLongerFileIsCut();

    void controlCharactersRefused_data();
    void controlCharactersRefused();
    void incompleteData();
    void unreachable_data();
    void unreachable();
    void acceptThenCloseIsBounded();
    void urlDecidesPort();
    void defaultLocalFile();

    void localFileCannotOpen();
    void writeFailsMidway();
    void dropWhileBusyAnsweredNo();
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
    QCOMPARE(e.AgentID, kAgent);
    QCOMPARE(e.GetDoneSize(), qint64(0));
    QCOMPARE(e.Session().User, QStringLiteral("anonymous"));
    const DownloadEngine plain;
    QCOMPARE(plain.DataDir(), DataFolders::engineDefaultDataDir());
    QCOMPARE(e.status(), QStringLiteral("Completely stopped.."));
    QCOMPARE(h.view.urlLine, QStringLiteral("URL: ??"));
    QCOMPARE(h.view.sizeLine, QStringLiteral("File Size: ??"));
    QCOMPARE(h.view.localLine, QStringLiteral("Local File: ??"));
    QCOMPARE(h.view.statusesOf(0), QStringList{u"Not Connected.."_s});

    e.AgentID = QStringLiteral("Other");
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
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    EngineHarness h;
    if (setAgent)
        h.engine->AgentID = agent;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    const QString expected = expectedRequest(server.port(), QStringLiteral("0-"), agent);
    QCOMPARE(server.requests(), QList<QByteArray>{expected.toLatin1()});
    QCOMPARE(h.sentRequests, QStringList{expected});
    QCOMPARE(readFile(localFile()), server.content());
}

void TstDownloadEngine::threeChunks()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(5000);
    Behaviour b;
    b.chunkSize = 1700;
    b.pauseMs = 40;
    server.setDefaultBehaviour(b);

    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.view.statusesOf(-1).contains(QStringLiteral("Starting session..")));
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), server.content());
    QCOMPARE(h.milestones(),
             (QStringList{u"RequestSent(1)"_s, u"ReplyCame(1)"_s, u"DownloadComplete(1)"_s,
                          u"PartialInfoSaved(0)"_s, u"DownloadComplete(-1)"_s}));
    // Every arrival was counted as a packet; the header and body bytes all arrived.
    const QStringList transfer = h.view.statusesOf(-1).filter(QStringLiteral("Transfering"));
    QCOMPARE(transfer.size(), h.arrivals.size());
    QCOMPARE(transfer.last(),
             QStringLiteral("Transfering packet No: %1 ..").arg(h.arrivals.size()));
    QVERIFY(h.arrivals.size() >= 1);

    const QString connectText = QStringLiteral("Connect->127.0.0.1:%1 (1 of 5)").arg(server.port());
    const QStringList split0 = h.view.statusesOf(0);
    QVERIFY(split0.contains(connectText));
    QVERIFY(split0.indexOf(connectText) < split0.indexOf(u"Connection established.."_s));
    QVERIFY(split0.indexOf(u"Connection established.."_s) < split0.indexOf(u" Partial Content"_s));
    QVERIFY(split0.indexOf(u" Partial Content"_s) < split0.indexOf(u"Download Complete."_s));
    QVERIFY(h.replyHeaders.first().startsWith(QStringLiteral("HTTP/1.1 206 Partial Content\r\n")));
    QVERIFY(h.replyHeaders.first().contains(QStringLiteral("Content-Range: bytes 0-4999/5000")));
    QVERIFY(!h.replyHeaders.first().endsWith(QStringLiteral("\r\n")));

    // Back to idle, with the local file named and nothing else kept.
    QCOMPARE(h.engine->status(), QStringLiteral("Completely stopped.."));
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->GetTotalSize(), qint64(0));
    QCOMPARE(h.engine->LocalFilePath(), localFile());
}

void TstDownloadEngine::headerOverSeveralWrites()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(3000);
    Behaviour b;
    b.headerPieces = 6;
    b.pauseMs = 30;
    b.chunkSize = 1000;
    server.setDefaultBehaviour(b);
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());
    QCOMPARE(readFile(localFile()), server.content());
    QCOMPARE(h.replyHeaders.size(), 1);
    QVERIFY(h.replyHeaders.first().startsWith(QStringLiteral("HTTP/1.1 206 Partial Content\r\n")));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(server.requestCount(), 1);
}

void TstDownloadEngine::serverIgnoresRanges_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("acceptRanges");
    QTest::newRow("200 with Content-Length") << true << false;
    QTest::newRow("200 without Content-Length, ends at close") << false << false;
}

void TstDownloadEngine::serverIgnoresRanges()
{
    QFETCH(bool, contentLength);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(20000);
    Behaviour b;
    b.rangeSupport = false;
    b.contentLength = contentLength;
    b.closeAfterReply = !contentLength;
    b.chunkSize = 4096;
    b.pauseMs = 5;
    server.setDefaultBehaviour(b);
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), server.content());
    QCOMPARE(server.requestCount(), 1); // no refetch of the first chunk
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(!h.events.contains(u"DownloadInComplete"_s));
    QCOMPARE(h.engine->Session().Resume, quint8(0));
}

void TstDownloadEngine::retryResumesAfterDrop()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(5000);
    Behaviour drop;
    drop.dropAfter = 1000;
    server.setBehaviourFor(1, drop);
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), server.content());
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(QString::fromLatin1(server.requests().at(1)),
             expectedRequest(server.port(), QStringLiteral("1000-")));
    // The count starts again once data flowed: the second attempt is u"1 of 5"_s again.
    const QString first = QStringLiteral("Connect->127.0.0.1:%1 (1 of 5)").arg(server.port());
    QCOMPARE(h.view.statusesOf(0).count(first), 2);
    QCOMPARE(h.milestones(),
             (QStringList{u"RequestSent(1)"_s, u"ReplyCame(1)"_s, u"RequestSent(1)"_s,
                          u"ReplyCame(1)"_s, u"DownloadComplete(1)"_s, u"PartialInfoSaved(0)"_s,
                          u"DownloadComplete(-1)"_s}));
}

void TstDownloadEngine::retryFromServerIgnoringRanges()
{
    // The second reply starts again at byte 0 without saying so: its first 1500 bytes must not
    // be stored at position 1501.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(6000);
    Behaviour b;
    b.rangeSupport = false;
    Behaviour drop = b;
    drop.dropAfter = 1500;
    server.setDefaultBehaviour(b);
    server.setBehaviourFor(1, drop);
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(server.requestCount(), 2);
    QVERIFY(server.requests().at(1).contains("Range: bytes=1500-\r\n"));
    QCOMPARE(readFile(localFile()), server.content());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
}

void TstDownloadEngine::errorReplyNotStored()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Behaviour b;
    b.status = 404;
    b.useBody = true;
    b.body = "<html>no such file</html>";
    server.setDefaultBehaviour(b);
    QVERIFY(writeFile(localFile(), "earlier data"));
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), QByteArray("earlier data"));
    QCOMPARE(server.requestCount(), 1); // the same answer would come again: no retry
    QCOMPARE(h.milestones(), (QStringList{u"RequestSent(1)"_s, u"ReplyCame(1)"_s,
                                          u"EncounteredError(1,404, Not Found)"_s,
                                          u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    QVERIFY(h.view.statusesOf(0).contains(u" Not Found"_s));
    QVERIFY(!h.view.statusesOf(0).contains(u"Download Complete."_s));
}

void TstDownloadEngine::refusedReplies_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("error");

    QTest::newRow("not HTTP") << QByteArray("<html>hello</html>\r\n\r\n")
                              << u"Invalid reply: not an HTTP reply header"_s;
    QTest::newRow("malformed Content-Range")
        << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes x-y/z\r\n\r\n")
        << u"Invalid Content-Range: bytes x-y/z"_s;
    QTest::newRow("206 without Content-Range")
        << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Length: 10\r\n\r\n")
        << u"Invalid reply: partial content without Content-Range"_s;
    QTest::newRow("starts past the asked byte")
        << QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-19/20\r\n\r\n")
        << u"Invalid reply: it starts past the requested byte"_s;
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                             << u"Unsupported reply: chunked transfer coding"_s;
}

void TstDownloadEngine::refusedReplies()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, error);
    TestHttpServer server;
    QVERIFY(server.listen());
    Behaviour b;
    b.rawHeader = header;
    b.useBody = true;
    b.body = "0123456789";
    b.closeAfterReply = true;
    server.setDefaultBehaviour(b);
    QVERIFY(writeFile(localFile(), "kept"));
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(readFile(localFile()), QByteArray("kept"));
    QCOMPARE(server.requestCount(), 1);
    QVERIFY2(h.events.filter(u"EncounteredError(1,"_s).join(u'|').contains(error),
             qPrintable(h.events.join(u'|')));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QVERIFY(h.view.statusesOf(-1).contains(error + QStringLiteral("[0]")));
}

void TstDownloadEngine::headerTooLarge()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    QByteArray header = "HTTP/1.1 200 OK\r\n";
    while (header.size() < 70000)
        header += "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
    Behaviour b;
    b.rawHeader = header; // never ends
    b.useBody = true;
    b.stall = false;
    b.chunkSize = 8192;
    server.setDefaultBehaviour(b);
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(h.events.contains(u"EncounteredError(1,0,Reply header too large (over 64 KB))"_s));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QCOMPARE(QFileInfo(localFile()).size(), qint64(0));
    QVERIFY(h.replyHeaders.isEmpty());
}

void TstDownloadEngine::sizeBeyond32Bits()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    Behaviour b;
    b.rawHeader = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-5999999999/6000000000\r\n"
                  "Content-Length: 6000000000\r\n\r\n";
    b.useBody = true;
    b.body = TestHttpServer::pattern(0, 4000);
    server.setDefaultBehaviour(b);
    EngineHarness h;
    h.prompt.fallbackAnswer = true;
    h.engine->setMaxSplit(1); // the one range covers the whole size
    h.start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->GetDoneSize() == 4000; }, 20000));
    QCOMPARE(h.engine->GetTotalSize(), qint64(6000000000));
    QCOMPARE(h.engine->Splits().at(0).EndMarker, qint64(6000000000));
    QCOMPARE(h.view.sizeLine, QStringLiteral("File Size: 6000000000 Bytes"));
    QVERIFY(!h.events.join(u'|').contains(u"EncounteredError"_s));
    h.engine->StopDownload();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(readFile(localFile()), b.body);
}

void TstDownloadEngine::olderLongerFileIsCut()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(5000);
    QVERIFY(writeFile(localFile(), QByteArray(12000, 'Z')));
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(readFile(localFile()), server.content());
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
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(100);
    EngineHarness h;
    h.start(server.url(QStringLiteral("/") + tail), localFile());
    QTest::qWait(100);
    QCOMPARE(server.connectionCount(), 0);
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
    const quint16 closed = TestHttpServer::closedPort();
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/f").arg(closed)
                                 << QStringLiteral("127.0.0.1:%1").arg(closed);
    QTest::newRow("name that does not resolve")
        << QStringLiteral("http://nonexistent.invalid/f") << QStringLiteral("nonexistent.invalid");
    QTest::newRow("port beyond 16 bits")
        << QStringLiteral("http://127.0.0.1:70000/f") << QStringLiteral("127.0.0.1:70000");
}

void TstDownloadEngine::unreachable()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    EngineHarness h;
    h.start(url, localFile());
    QVERIFY(h.waitForEnd());

    QStringList expected;
    for (int n = 1; n <= 4; ++n)
        expected << QStringLiteral("Connect->%1 (%2 of 5)").arg(host).arg(n);
    expected << QStringLiteral("Timeout occured....");
    QStringList split0 = h.view.statusesOf(0);
    split0.removeAll(QStringLiteral("Not Connected..")); // the idle text from construction
    QCOMPARE(split0, expected);
    QCOMPARE(h.milestones(),
             (QStringList{u"Timeout(1)"_s, u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->status(), QStringLiteral("Completely stopped.."));
    // Each failed attempt was reported with its split index.
    QCOMPARE(h.view.statusesOf(-1).filter(QRegularExpression(u"\\[0\\]$"_s)).size(), 4);
}

void TstDownloadEngine::acceptThenCloseIsBounded()
{
    // A server that takes the connection and closes it without a word must not be asked
    // again for ever.
    TestHttpServer server;
    QVERIFY(server.listen());
    Behaviour b;
    b.closeWithoutReply = true;
    server.setDefaultBehaviour(b);
    EngineHarness h;
    h.engine->setMaxConTry(3);
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(h.milestones(), (QStringList{u"RequestSent(1)"_s, u"RequestSent(1)"_s, u"Timeout(1)"_s,
                                          u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
}

void TstDownloadEngine::urlDecidesPort()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(100);
    EngineHarness h;
    h.engine->setRemotePort(TestHttpServer::closedPort());
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());
    QCOMPARE(h.engine->RemotePort(), qint32(server.port()));
    QCOMPARE(readFile(localFile()), server.content());
}

void TstDownloadEngine::defaultLocalFile()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(300);
    EngineHarness h;
    h.engine->setDataDir(m_dir->path() + QStringLiteral("/data/"));
    QCOMPARE(h.engine->DownloadByURL(server.url(QStringLiteral("/dl/file.zip"))), 0);
    QVERIFY(h.waitForEnd());
    const QString expected = m_dir->path() + QStringLiteral("/data/tmpDownloads/file.zip");
    QCOMPARE(h.engine->LocalFilePath(), expected);
    QCOMPARE(readFile(expected), server.content());
}

// ---- local file failures and host calls ---------------------------------------------------------

void TstDownloadEngine::localFileCannotOpen()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    QVERIFY(writeFile(localFile(u"plain"_s), "x"));
    const QString target = localFile(u"plain"_s) + QStringLiteral("/out.bin"); // parent is a file
    EngineHarness h;
    h.start(server.url(), target);
    QVERIFY(h.waitForEnd());

    QCOMPARE(server.connectionCount(), 1); // tried once, not again into the same failure
    QCOMPARE(server.requestCount(), 0);    // nothing asked for that could not be stored
    const QStringList errors = h.events.filter(u"EncounteredError(1,"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().contains(u"Cannot open local file "_s + target));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QVERIFY(h.view.statusesOf(-1).filter(u"Cannot open local file"_s).size() == 1);
}

void TstDownloadEngine::writeFailsMidway()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(50000);
    Behaviour b;
    b.chunkSize = 4000;
    b.pauseMs = 5;
    server.setDefaultBehaviour(b);
    EngineHarness h(
        [](EngineView *v, UserPrompt *p) { return new FailingDiskEngine(v, p, 10000); });
    h.engine->setMaxSplit(1); // one connection, so the file holds the failed split alone
    h.start(server.url(), localFile());
    QVERIFY(h.waitForEnd());

    QCOMPARE(server.requestCount(), 1);
    // The positions say what is really on disk, and that is the file's start.
    QCOMPARE(h.engine->Splits().at(0).CurPos, qint64(10001));
    QCOMPARE(h.engine->GetDoneSize(), qint64(10000));
    QCOMPARE(readFile(localFile()), server.content().left(10000));
    const QStringList errors = h.events.filter(u"EncounteredError(1,"_s);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(u"No space left on device"_s), qPrintable(errors.first()));
    QCOMPARE(h.events.last(), QStringLiteral("DownloadInComplete"));
    QVERIFY(!h.events.contains(u"DownloadComplete(1)"_s));
}

void TstDownloadEngine::dropWhileBusyAnsweredNo()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    EngineHarness h;
    h.start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->Busy(); }, 10000));

    h.prompt.answers = {false};
    QCOMPARE(h.engine->DownloadByURL(server.url(QStringLiteral("/other"))), 0);
    QCOMPARE(h.prompt.asked.size(), 1);
    QCOMPARE(h.prompt.asked.at(0).text, QStringLiteral("Disconnect current session.."));
    QCOMPARE(h.prompt.asked.at(0).title, QStringLiteral("Drop Session..?"));
    QCOMPARE(h.prompt.asked.at(0).icon, UserPrompt::Icon::Warning);
    QCOMPARE(h.engine->UrlAddress(), server.url());
    QCOMPARE(h.engine->LocalFilePath(), localFile());
    QCOMPARE(h.engine->State(), 7);
    QCOMPARE(h.engine->RemoteHostIP(), QStringLiteral("127.0.0.1"));

    h.prompt.answers = {true};
    h.engine->StopDownload();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->State(), 0);
}

void TstDownloadEngine::stopWhileStalled()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    Behaviour stall;
    stall.stall = true;
    server.setDefaultBehaviour(stall);
    EngineHarness h;
    h.prompt.fallbackAnswer = true;
    h.start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 10000));
    h.engine->StopDownload();
    QVERIFY(!h.engine->Busy());
    QCOMPARE(h.engine->status(), QStringLiteral("Completely stopped.."));
    // Nothing comes back later: no retry was left behind.
    QTest::qWait(200);
    QCOMPARE(server.connectionCount(), 1);
    QVERIFY(!h.ended);
}

void TstDownloadEngine::pauseAndResumeInPlace()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(6000);
    Behaviour slow;
    slow.chunkSize = 1000;
    slow.pauseMs = 200;
    server.setBehaviourFor(1, slow);
    EngineHarness h;
    h.engine->PauseNow(); // idle: nothing happens
    QVERIFY(h.events.isEmpty());
    h.start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return h.engine->GetDoneSize() >= 1000; }, 20000));
    h.engine->PauseNow();
    QVERIFY(!h.engine->Busy());
    const qint64 kept = h.engine->Splits().at(0).CurPos;
    QVERIFY(kept > 1 && kept <= 6000);
    QCOMPARE(h.engine->GetTotalSize(), qint64(6000));

    h.engine->ResumeNow();
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QCOMPARE(server.requestCount(), 2);
    // The plan stays: split 0 asks for the rest of its own range, bounded.
    QVERIFY2(server.requests().at(1).contains(
                 QStringLiteral("Range: bytes=%1-5999\r\n").arg(kept - 1).toLatin1()),
             server.requests().at(1).constData());
    QCOMPARE(readFile(localFile()), server.content());
}

QTEST_GUILESS_MAIN(TstDownloadEngine)
#include "tst_downloadengine.moc"
