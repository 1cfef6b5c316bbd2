#include "support/EngineHarness.h"
#include "support/Idle.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

namespace {

constexpr qint64 kQuarter = 25000;

} // namespace

// No connection holds a download: one that trickles while the others have finished gives its
// remainder to a free connection, on a clock the test moves and a server that sends the
// trickling reply a byte at a time.
class TstTakeover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tricklingConnectionTakenOver_data();
    void tricklingConnectionTakenOver();
};

void TstTakeover::tricklingConnectionTakenOver_data()
{
    QTest::addColumn<int>("slow"); // the trickling split
    QTest::addColumn<bool>("resplit");
    QTest::addColumn<int>("requests");
    QTest::newRow("re-splitting off") << 1 << false << 5;
    // A free connection halves the trickling remainder at the first tick (a stall is the
    // slowest of all); the half it keeps trickles on until it is taken over.
    QTest::newRow("re-splitting on") << 1 << true << 6;
    // The first split writes the local file itself and answered the first request.
    QTest::newRow("the first split") << 0 << false << 5;
}

void TstTakeover::tricklingConnectionTakenOver()
{
    QFETCH(int, slow);
    QFETCH(bool, resplit);
    QFETCH(int, requests);
    // The slow split's reply stops after 100 bytes and then sends one byte a second: never silent
    // for the 5 s time-out, and hours from its end.
    const auto server = TestHttpServer::serve(4 * kQuarter);
    QVERIFY(server);
    if (slow == 0)
        server->setBehaviourFor(1, Behaviour::heldAfter(100));
    else
        server->setBehaviourForRangeFrom(slow * kQuarter, Behaviour::heldAfter(100));
    EngineHarness h;
    h.engine->setConnectTimeout(5);
    changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.Resplit = resplit;
        s.TakeOverSlow = true;
    });
    const QString out = h.dataDir.filePath(u"out.bin"_s);
    h.start(server->url(), out);
    QVERIFY(QTest::qWaitFor(
        [&] { return h.events.filter(u"DownloadComplete("_s).size() == 3 && server->heldCount(); },
        20000));

    for (int second = 0; second < 30 && !h.ended; ++second) {
        h.clock.advance(1000);
        server->dribble(1);
        QVERIFY(Idle::settle());
    }
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == server->content());
    // Within the ten seconds it takes to judge a connection, and a tick.
    QVERIFY2(h.clock.now() <= 12000, qPrintable(QString::number(h.clock.now())));
    QCOMPARE(server->requestCount(), requests);
    const QString notice = u"Notice(%1,Part %1 came at "_s.arg(slow + 1);
    QCOMPARE(h.events.filter(notice).size(), 1);
    QCOMPARE(server->heldCount(), 0); // the trickling connection was closed
}

QTEST_GUILESS_MAIN(TstTakeover)
#include "tst_takeover.moc"
