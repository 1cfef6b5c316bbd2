#include "support/EngineHarness.h"
#include "support/Idle.h"
#include "support/TestHttpServer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

namespace {

// Reads the request and never answers.
Behaviour silence()
{
    Behaviour b;
    b.stall = true;
    return b;
}

} // namespace

// ConnectTimeout against the test server's stalls, on a clock the test moves: a split that
// stalls once is tried again and the file completes; one that stalls every time ends
// incomplete after its attempts; no time-out fires before it is due, and 0 means none.
class TstTimeouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void stallOnce_data();
    void stallOnce();
    void stallsEveryTime();
    void notBeforeItIsDue();
    void handshakeNeverDone();
    void headerMustArriveWhole();
    void silentReplyWithoutLength();
    void zeroMeansNone();

private:
    // An engine on the harness's manual clock, with a 5-second time-out.
    std::unique_ptr<EngineHarness> harness()
    {
        auto h = std::make_unique<EngineHarness>();
        h->engine->setConnectTimeout(5);
        return h;
    }
    QString localFile() const { return m_dir->filePath(u"file.bin"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstTimeouts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstTimeouts::stallOnce_data()
{
    QTest::addColumn<int>("splits");
    QTest::addColumn<int>("stalled"); // the request that gets no answer
    QTest::addColumn<bool>("afterHeader");
    QTest::newRow("1 split, no reply") << 1 << 1 << false;
    QTest::newRow("1 split, silent after the header") << 1 << 1 << true;
    QTest::newRow("4 splits, a later one") << 4 << 3 << false;
}

void TstTimeouts::stallOnce()
{
    QFETCH(int, splits);
    QFETCH(int, stalled);
    QFETCH(bool, afterHeader);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(200 * 1024 + 3);
    Behaviour stall = silence();
    if (afterHeader) {
        stall.stall = false;
        stall.chunkSize = 1024;
        stall.pauseMs = 600000; // the header, then nothing while the test runs
    }
    server.setBehaviourFor(stalled, stall);

    auto h = harness();
    h->engine->setMaxSplit(splits);
    h->start(server.url(), localFile());
    // Every other split completes; the stalled one waits.
    QVERIFY(QTest::qWaitFor(
        [&] { return h->events.filter(u"DownloadComplete("_s).size() == splits - 1; }, 30000));
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == splits; }, 30000));
    QVERIFY(h->engine->IsActive());
    h->clock.advance(5000);
    QVERIFY(h->waitForEnd());
    QVERIFY2(h->events.contains(u"DownloadComplete(-1)"_s), qPrintable(h->milestones().join(u'|')));
    QVERIFY(readFile(localFile()) == server.content());
    QCOMPARE(server.requestCount(), splits + 1);
    QVERIFY2(h->view.statusesOf(-1).filter(u"Timed out: nothing received for 5 s"_s).size() == 1,
             qPrintable(h->view.statusesOf(-1).join(u'\n')));
}

void TstTimeouts::stallsEveryTime()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    server.setDefaultBehaviour(silence());

    auto h = harness();
    h->engine->setMaxConTry(4);
    const qint64 began = h->clock.now();
    h->start(server.url(), localFile());
    // The harness moves the clock on while nothing happens: each attempt is closed after 5 s
    // of silence and counts, the waits between them are 1 and 2 s, and the attempt that would
    // reach the most is refused, so three requests go out in 18 s of the clock, none waited.
    QVERIFY(h->waitForEnd(60000));
    QCOMPARE(h->clock.now() - began, 5000 + 1000 + 5000 + 2000 + 5000);
    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(h->milestones(),
             (QStringList{u"RequestSent(1)"_s, u"RequestSent(1)"_s, u"RequestSent(1)"_s,
                          u"Timeout(1)"_s, u"PartialInfoSaved(1)"_s, u"DownloadInComplete"_s}));
    QVERIFY(!h->engine->IsActive());
    // The session file holds the time-out.
    QVERIFY(readFile(h->savedSession).contains("COD_TIMEOUT=5"));
}

void TstTimeouts::notBeforeItIsDue()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    server.setBehaviourFor(1, silence());
    auto h = harness();
    h->start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 30000));
    h->clock.advance(4999);
    QVERIFY(Idle::settle());
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(h->engine->SplitConnected(0));
    QVERIFY(h->view.statusesOf(-1).filter(u"Timed out"_s).isEmpty());
    h->clock.advance(1);
    QVERIFY(h->waitForEnd());
    QVERIFY(readFile(localFile()) == server.content());
}

void TstTimeouts::handshakeNeverDone()
{
    // A server that takes the connection and never answers the TLS greeting: the connect
    // itself times out, and is tried again as a dropped one.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setDefaultBehaviour(silence());
    auto h = harness();
    h->engine->setMaxConTry(2);
    h->start(u"https://127.0.0.1:"_s + QString::number(server.port()) + u"/f"_s, localFile());
    QVERIFY(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 30000));
    h->clock.advance(5000);
    QVERIFY(h->waitForEnd());
    QVERIFY2(h->view.statusesOf(-1).filter(u"Timed out: not connected after 5 s[0]"_s).size() == 1,
             qPrintable(h->view.statusesOf(-1).join(u'\n')));
    QVERIFY(h->events.contains(u"Timeout(1)"_s));
    QVERIFY(h->sentRequests.isEmpty());
}

void TstTimeouts::headerMustArriveWhole()
{
    // A header that comes a byte a second never leaves the connection silent for 5 s; it must
    // still be whole within them.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    Behaviour trickle;
    trickle.holdInHeader = 10;
    server.setBehaviourFor(1, trickle);
    auto h = harness();
    h->start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return server.heldCount() == 1; }, 30000));
    for (int second = 0; second < 8 && server.requestCount() == 1; ++second) {
        h->clock.advance(1000);
        server.dribble(1);
        QVERIFY(Idle::settle());
    }
    QCOMPARE(server.requestCount(), 2);
    QVERIFY2(
        h->view.statusesOf(-1).filter(u"Timed out: no whole reply header after 5 s[0]"_s).size() ==
            1,
        qPrintable(h->view.statusesOf(-1).join(u'\n')));
    QVERIFY(h->waitForEnd());
    QVERIFY(readFile(localFile()) == server.content());
}

void TstTimeouts::silentReplyWithoutLength()
{
    // A 200 without a length on a connection that stays open and goes silent: each attempt
    // gets the same first bytes again, which are no progress.
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(10000);
    Behaviour silent;
    silent.rangeSupport = false;
    silent.contentLength = false;
    silent.holdAfter = 3000;
    server.setDefaultBehaviour(silent);
    auto h = harness();
    h->engine->setMaxConTry(4);
    h->start(server.url(), localFile());
    QVERIFY2(h->waitForEnd(60000), qPrintable(h->milestones().join(u'|')));
    // The first attempt stored 3000 bytes, its three retries nothing new: then they are used up.
    QCOMPARE(h->milestones().filter(u"RequestSent"_s).size(), 4);
    QVERIFY(h->events.contains(u"Timeout(1)"_s));
    QVERIFY(h->events.contains(u"DownloadInComplete"_s));
    QVERIFY(readFile(localFile()) == server.content().left(3000));
}

void TstTimeouts::zeroMeansNone()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setGeneratedContent(1000);
    server.setDefaultBehaviour(silence());
    auto h = harness();
    h->engine->setConnectTimeout(0);
    h->start(server.url(), localFile());
    QVERIFY(QTest::qWaitFor([&] { return server.requestCount() == 1; }, 30000));
    h->clock.advance(24 * 3600 * 1000);
    QVERIFY(Idle::settle());
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(h->engine->SplitConnected(0));
    QVERIFY(!h->ended);
}

QTEST_GUILESS_MAIN(TstTimeouts)
#include "tst_timeouts.moc"
