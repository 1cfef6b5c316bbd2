/*
 * These tests check the manual clock alone, then the system clock, then the engine's per-second
 * tick run through EngineHarness. The first ones arm timers and compare what fired with the time
 * that was advanced. The engine tests have a loopback server hold its reply part way, so the byte
 * counts are settled before the clock moves. Network work still runs through the event loop in
 * real time, so an engine test waits for the stored bytes first and calls advance() only after
 * that.
 */
#include "support/EngineHarness.h"
#include "support/Idle.h"
#include "support/ManualClock.h"
#include "support/TestHttpServer.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The clock seam: the engine's one-second tick, and with it the rates and the progress the
// view is given, run only as time moves; a test moves it by hand instead of waiting.
class TstClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manualClockFiresInOrder();
    void zeroWaitRunsFromTheEventLoop();
    void systemClock();
    void tickReportsEachSecond();
    void noTickWhilePaused();
};

void TstClock::manualClockFiresInOrder()
{
    ManualClock clock;
    QStringList fired;
    // Each callback records clock.now() at the moment it fires. An entry such as "early@300" after
    // advance(999) therefore shows that the clock stands at the timer's due time during the
    // callback, not at the end of the advance.
    const auto note = [&](const QString &name) {
        return [&fired, &clock, name] {
            fired << name + u'@' + QString::number(clock.now());
        };
    };
    const auto every = clock.makeTimer(Clock::Repeat::Every, note(u"tick"_s));
    const auto late = clock.makeTimer(Clock::Repeat::Once, note(u"late"_s));
    const auto early = clock.makeTimer(Clock::Repeat::Once, note(u"early"_s));
    auto cancelled = clock.makeTimer(Clock::Repeat::Once, note(u"cancelled"_s));
    auto gone = clock.makeTimer(Clock::Repeat::Once, note(u"gone"_s));
    every->start(1000);
    late->start(2500);
    early->start(300);
    cancelled->start(200);
    gone->start(200);
    // Both timers were due at 200, before any other. One is stopped and the other destroyed, so
    // neither may fire, and the count drops from five to three.
    cancelled->stop();
    gone.reset();
    QCOMPARE(clock.waitingTimers(), 3);

    clock.advance(999);
    QCOMPARE(fired, QStringList{u"early@300"_s});
    // 999 + 2001 = 3000, so this one call must run the repeating timer three times and fit the
    // 2500 timer between its second and third firing.
    clock.advance(2001);
    QCOMPARE(fired, (QStringList{u"early@300"_s, u"tick@1000"_s, u"tick@2000"_s, u"late@2500"_s,
                                 u"tick@3000"_s}));
    QCOMPARE(clock.now(), qint64(3000));
    QVERIFY(!late->isActive());
    QVERIFY(every->isActive());
    // Starting again waits afresh from now.
    late->start(100);
    // Armed at 3000 for 100, the timer is due at 3100. Two steps of 50 show that a wait carries
    // over from one advance to the next.
    clock.advance(50);
    QCOMPARE(fired.size(), 5);
    clock.advance(50);
    QCOMPARE(fired.last(), u"late@3100"_s);
    every->stop();
    QCOMPARE(clock.waitingTimers(), 0);
}

void TstClock::zeroWaitRunsFromTheEventLoop()
{
    ManualClock clock;
    int fired = 0;
    const auto now = clock.makeTimer(Clock::Repeat::Once, [&] { ++fired; });
    now->start(0);
    QVERIFY(now->isActive());
    QCOMPARE(clock.waitingTimers(), 0); // it waits for no time
    clock.advance(1000);
    QCOMPARE(fired, 0); // not time: the event loop runs it
    QVERIFY(Idle::settle());
    QCOMPARE(fired, 1);
    QVERIFY(!now->isActive());

    // A zero wait that is already pending must still be cancelled by stop(), so the count stays at
    // 1.
    now->start(0);
    now->stop();
    QVERIFY(Idle::settle());
    QCOMPARE(fired, 1);
}

void TstClock::systemClock()
{
    Clock &clock = Clock::system();
    const qint64 before = clock.now();
    int fired = 0;
    const auto timer = clock.makeTimer(Clock::Repeat::Once, [&] { ++fired; });
    timer->start(0);
    QVERIFY(timer->isActive());
    // Real time passes here, so 5000 ms is only an upper limit and the wait ends as soon as the
    // callback has run.
    QVERIFY(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    QVERIFY(!timer->isActive());
    QVERIFY(clock.now() >= before);
    timer->start(0);
    timer->stop();
    QVERIFY(Idle::settle());
    QCOMPARE(fired, 1);
}

void TstClock::tickReportsEachSecond()
{
    // Two splits of 50000 bytes, each held after 2048: every second's figures are known.
    const auto server = TestHttpServer::serve(100000, TestHttpServer::Behaviour::heldAfter(2048));
    QVERIFY(server);
    EngineHarness h;
    QCOMPARE(&h.engine->clock(), static_cast<Clock *>(&h.clock));
    h.engine->setMaxSplit(2);
    h.start(server->url(), h.dataDir.filePath(u"out.bin"_s));
    // Both splits must hold their 2048 bytes before time moves, or the first tick's figures would
    // depend on the network.
    QVERIFY(h.waitForStored(2, 2048));
    QVERIFY(Idle::settle());
    QCOMPARE(h.engine->Seconds(), qint64(0));
    QVERIFY(h.view.meters.isEmpty());
    QCOMPARE(h.engine->Splits().at(1).SecondBytes, qint64(2048));

    h.clock.advance(999);
    QVERIFY(h.view.meters.isEmpty());
    h.clock.advance(1);
    QCOMPARE(h.engine->Seconds(), qint64(1));
    QCOMPARE(h.view.meters.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(h.view.meters.at(i).index, i);
        QVERIFY(!h.view.meters.at(i).full);
        QCOMPARE(h.view.meters.at(i).secondBytes, qint64(2048));
        // What the view answered is the engine's now; the second's count starts again.
        const SplitRecord &split = h.engine->Splits().at(i);
        // 2048 bytes in one second give 2.0, so Rate counts units of 1024 bytes per second.
        QCOMPARE(split.Rate, 2.0f);
        QCOMPARE(split.Percent, float(100.0 * 2048 / 50000));
        QCOMPARE(split.SecondBytes, qint64(0));
    }
    QCOMPARE(h.view.doneTexts.last(), (QPair<qint64, qint64>{4096, 100000}));

    // Three more seconds with nothing arriving: three ticks, each with a rate of 0.
    h.clock.advance(3000);
    QCOMPARE(h.engine->Seconds(), qint64(4));
    // Two reports from the first tick plus three ticks of two splits each make 8.
    QCOMPARE(h.view.meters.size(), 8);
    QCOMPARE(h.view.meters.last().secondBytes, qint64(0));
    QCOMPARE(h.engine->Splits().at(0).Rate, 0.0f);

    server->release();
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    // The tick ends with the download.
    QVERIFY(h.idle());
    const qsizetype meters = h.view.meters.size();
    h.clock.advance(5000);
    QCOMPARE(h.view.meters.size(), meters);
}

void TstClock::noTickWhilePaused()
{
    const auto server = TestHttpServer::serve(6000, TestHttpServer::Behaviour::heldAfter(1000));
    QVERIFY(server);
    EngineHarness h;
    h.start(server->url(), h.dataDir.filePath(u"out.bin"_s));
    QVERIFY(h.waitForStored(1, 1000));
    h.clock.advance(1000);
    QCOMPARE(h.engine->Seconds(), qint64(1));
    h.engine->PauseNow();
    QVERIFY(h.idle());
    h.clock.advance(10000);
    QCOMPARE(h.engine->Seconds(), qint64(1));

    // The hold must be lifted before ResumeNow(), or the new request would be held after 1000
    // bytes too.
    server->setDefaultBehaviour(TestHttpServer::Behaviour());
    h.engine->ResumeNow();
    QCOMPARE(h.clock.waitingTimers(), 1); // the tick runs again
    QVERIFY(h.waitForEnd());
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
}

// Timers and sockets need an event loop, which the QCoreApplication made by this macro provides.
QTEST_GUILESS_MAIN(TstClock)
#include "tst_clock.moc"
