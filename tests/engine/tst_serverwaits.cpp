#include "support/EngineHarness.h"
#include "support/Idle.h"
#include "support/TestHttpServer.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Behaviour = TestHttpServer::Behaviour;

// A busy server (503) or one asked too often (429), on a clock the test moves: the engine
// waits as Retry-After says (seconds or a date), falls back to its back-off without one,
// counts each such reply as an attempt, and ends the run when the wait is longer than it sits
// out.
class TstServerWaits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void waitsAsAsked_data();
    void waitsAsAsked();
    void laterSplitWaits();
    void eachIsAnAttempt();
    void tooLongEndsTheRun_data();
    void tooLongEndsTheRun();
};

void TstServerWaits::waitsAsAsked_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter"); // empty: no such line
    QTest::addColumn<QByteArray>("date");       // the reply's Date line; empty: none
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("reason");

    QTest::newRow("503, seconds") << 503 << "7"_ba << QByteArray() << 7 << u"Service Unavailable"_s;
    QTest::newRow("429, seconds") << 429 << "3"_ba << QByteArray() << 3 << u"Too Many Requests"_s;
    QTest::newRow("503, an HTTP date")
        << 503 << "Sun, 06 Nov 1994 08:51:07 GMT"_ba
        << "Sun, 06 Nov 1994 08:49:37 GMT"_ba << 90 << u"Service Unavailable"_s;
    QTest::newRow("503, the most that is waited")
        << 503 << "300"_ba << QByteArray() << 300 << u"Service Unavailable"_s;
    // Without Retry-After, the back-off of any failed attempt: 1 s first.
    QTest::newRow("503 without Retry-After")
        << 503 << QByteArray() << QByteArray() << 1 << u"Service Unavailable"_s;
    QTest::newRow("429, unreadable Retry-After")
        << 429 << "soon"_ba << QByteArray() << 1 << u"Too Many Requests"_s;
}

void TstServerWaits::waitsAsAsked()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QByteArray, date);
    QFETCH(int, seconds);
    QFETCH(QString, reason);
    auto server = TestHttpServer::serve(20000);
    QVERIFY(server);
    Behaviour busy = Behaviour::busy(status, retryAfter);
    if (!date.isEmpty())
        busy.extraHeaderLines << "Date: " + date;
    server->setBehaviourFor(1, busy);
    EngineHarness h;
    h.engine->setMaxSplit(1);
    const QString out = h.dataDir.filePath(u"busy.bin"_s);
    h.start(server->url(), out);
    QVERIFY(QTest::qWaitFor([&] { return h.replyHeaders.size() == 1; }, 30000));
    QVERIFY(Idle::settle());
    QVERIFY2(h.view.statusesOf(0).contains(u"Retrying in %1 s.."_s.arg(seconds)),
             qPrintable(h.view.statusesOf(0).join(u'\n')));
    // A wait, not a failure: no error event, no plan, no byte of the busy page stored.
    QVERIFY2(h.events.filter(u"EncounteredError"_s).isEmpty(), qPrintable(h.events.join(u'|')));
    QCOMPARE(QFileInfo(out).size(), 0);
    h.clock.advance(qint64(seconds) * 1000 - 1);
    QVERIFY(Idle::settle());
    QCOMPARE(server->requestCount(), 1);
    h.clock.advance(1);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == server->content());
    QCOMPARE(server->requestCount(), 2);
    QVERIFY(h.replyHeaders.first().contains(reason));
}

// A server that limits connections turns a later split away for a while: that split waits and
// then fetches its range; the others go on meanwhile.
void TstServerWaits::laterSplitWaits()
{
    auto server = TestHttpServer::serve(4 * 50000);
    QVERIFY(server);
    server->setBehaviourFor(3, Behaviour::busy(503, "20"));
    EngineHarness h;
    const QString out = h.dataDir.filePath(u"later.bin"_s);
    h.start(server->url(), out);
    QVERIFY(QTest::qWaitFor([&] { return h.events.filter(u"DownloadComplete("_s).size() == 3; },
                            30000));
    QVERIFY(Idle::settle());
    QCOMPARE(server->requestCount(), 4);
    h.clock.advance(20000);
    QVERIFY(h.waitForEnd());
    QVERIFY2(h.events.contains(u"DownloadComplete(-1)"_s), qPrintable(h.milestones().join(u'|')));
    QVERIFY(readFile(out) == server->content());
    QCOMPARE(server->requestCount(), 5);
}

// Every busy reply uses up an attempt: a server that is always busy ends the split when they
// are gone, as a dead one would.
void TstServerWaits::eachIsAnAttempt()
{
    auto server = TestHttpServer::serve(20000, Behaviour::busy(503, "2"));
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxSplit(1);
    h.engine->setMaxConTry(4); // three attempts
    h.start(server->url(), h.dataDir.filePath(u"always.bin"_s));
    QVERIFY(h.waitForEnd());
    QCOMPARE(server->requestCount(), 3);
    QVERIFY(h.events.contains(u"Timeout(1)"_s));
    QVERIFY(h.events.contains(u"DownloadInComplete"_s));
    // A later try can find the server less busy: the download stays resumable.
    QVERIFY(h.events.contains(u"PartialInfoSaved(1)"_s));
}

void TstServerWaits::tooLongEndsTheRun_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QString>("words");
    QTest::newRow("a second too long") << "301"_ba << u"5 min 1 s"_s;
    QTest::newRow("hours") << "7500"_ba << u"2 h 5 min"_s;
    QTest::newRow("beyond 64 bits") << "99999999999999999999999"_ba << u"106751991167300 d 15 h"_s;
}

// A wait longer than five minutes is not sat out: the run ends and says how long the server
// asked for.
void TstServerWaits::tooLongEndsTheRun()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(QString, words);
    auto server = TestHttpServer::serve(20000, Behaviour::busy(503, retryAfter));
    QVERIFY(server);
    EngineHarness h;
    h.engine->setMaxSplit(1);
    h.start(server->url(), h.dataDir.filePath(u"long.bin"_s));
    QVERIFY(h.waitForEnd());
    QVERIFY(h.idle());
    QCOMPARE(server->requestCount(), 1);
    const QString text = u"the server asks to wait "_s + words + u" (503 Service Unavailable)"_s;
    QVERIFY2(h.events.filter(u"EncounteredError"_s).join(u'|').contains(text),
             qPrintable(h.events.join(u'|')));
    QVERIFY2(h.view.statusesOf(-1).join(u'\n').contains(text),
             qPrintable(h.view.statusesOf(-1).join(u'\n')));
    QVERIFY(h.events.contains(u"PartialInfoSaved(1)"_s));
}

QTEST_GUILESS_MAIN(TstServerWaits)
#include "tst_serverwaits.moc"
