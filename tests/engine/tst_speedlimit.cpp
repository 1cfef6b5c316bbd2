#include "support/EngineHarness.h"
#include "support/ManualClock.h"

#include "engine/RateGate.h"
#include "engine/SpeedLimit.h"
#include "engine/TokenBucket.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One step of a bucket's life: at `at` ms, `take` bytes are read (0: none); then what it holds
// and the wait for `waitFor` bytes are as given.
struct Step
{
    qint64 at = 0;
    qint64 take = 0;
    qint64 available = 0;
    qint64 waitFor = 0;
    qint64 waitMs = 0;
};

// A connection that always has more to read than it may: it reads what its gates allow, when it
// is woken and whenever the test gives it a chance, and keeps count.
class Reader
{
public:
    Reader(QList<std::shared_ptr<RateGate>> gates, QList<int> *order, int name)
        : m_order(order), m_name(name)
    {
        for (const auto &gate : gates)
            m_gates.add(gate, [this] {
                ++wakes;
                read();
            });
    }
    void read()
    {
        const qint64 allowed = m_gates.allow(want);
        if (allowed <= 0 || held)
            return;
        m_gates.took(allowed);
        bytes += allowed;
        if (m_order)
            m_order->append(m_name);
    }
    void leave() { m_gates.clear(); }

    qint64 want = 64 * 1024;
    qint64 bytes = 0;
    int wakes = 0;
    bool held = false; // woken, it reads nothing (held up elsewhere)

private:
    RateGates m_gates;
    QList<int> *m_order;
    int m_name;
};

// Moves the clock on in small steps for `ms`, letting the readers try whenever they like, as
// data arriving would.
void run(ManualClock &clock, QList<Reader *> readers, qint64 ms)
{
    for (qint64 t = 0; t < ms; t += 5) {
        clock.advance(5);
        QCoreApplication::processEvents();
        for (Reader *reader : readers)
            reader->read();
    }
}

// A gate on the test's clock with two readers, a before b.
struct TwoReaders
{
    explicit TwoReaders(qint64 rate) { gate->setRate(rate); }
    ManualClock clock;
    std::shared_ptr<RateGate> gate = std::make_shared<RateGate>(clock);
    Reader a{{gate}, nullptr, 0};
    Reader b{{gate}, nullptr, 1};
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

// The speed limit: the bucket's arithmetic on numbers, the gate that readers share on the test's
// clock, and the texts a user writes and reads.
class TstSpeedLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bucket_data();
    void bucket();
    void capacityAndQuantum_data();
    void capacityAndQuantum();
    void bucketHoldsTheRate_data();
    void bucketHoldsTheRate();

    void noLimitLetsAllThrough();
    void refusedReaderIsWokenWhenItMayRead();
    void turnsGoInOrder();
    void readerThatDoesNotReadLosesItsTurn();
    void leavingPassesTheTurn();
    void limitLiftedWakesEveryone();
    void gatesInTurnHoldBothLimits();

    void downloadReadsAtItsLimit_data();
    void downloadReadsAtItsLimit();
    void limitChangedWhileRunning();

    void parse_data();
    void parse();
    void shown_data();
    void shown();
};

// ---- the bucket --------------------------------------------------------------------------

void TstSpeedLimit::bucket_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QList<Step>>("steps");
    QTest::newRow("empty at the start") << qint64(1000) << QList<Step>{{0, 0, 0, 50, 50}};
    QTest::newRow("fills at the rate") << qint64(1000) << QList<Step>{{100, 0, 100, 100, 0}};
    QTest::newRow("never above its capacity")
        << qint64(1000) << QList<Step>{{10000, 0, 250, 250, 0}, {20000, 0, 250, 250, 0}};
    QTest::newRow("what is read is gone")
        << qint64(1000) << QList<Step>{{200, 150, 50, 100, 50}, {250, 0, 100, 100, 0}};
    // Three bytes a second, looked at every 100 ms: each look adds 0.3 bytes, none of it lost.
    QTest::newRow("fractions add up") << qint64(3)
                                      << QList<Step>{{100, 0, 0, 1, 234},
                                                     {200, 0, 0, 1, 134},
                                                     {300, 0, 0, 1, 34},
                                                     {400, 0, 1, 1, 0},
                                                     {1000, 0, 1, 1, 0}};
    QTest::newRow("a wait rounds up") << qint64(3) << QList<Step>{{0, 0, 0, 1, 334}};
    QTest::newRow("a wait for more than it holds is one for all it holds")
        << qint64(1000) << QList<Step>{{0, 0, 0, 5000, 250}};
    QTest::newRow("read beyond what it held is owed")
        << qint64(1000) << QList<Step>{{100, 300, 0, 100, 300}, {400, 0, 100, 100, 0}};
    QTest::newRow("a clock that went back adds nothing")
        << qint64(1000) << QList<Step>{{100, 100, 0, 10, 10}, {50, 0, 0, 10, 10}};
    QTest::newRow("the fastest rate does not overflow")
        << TokenBucket::MaxRate
        << QList<Step>{{qint64(1) << 40, 0, TokenBucket::MaxRate / 4, 1, 0}};
}

void TstSpeedLimit::bucket()
{
    QFETCH(qint64, rate);
    QFETCH(QList<Step>, steps);
    TokenBucket::Bucket b = TokenBucket::Start(rate, 0);
    for (const Step &step : std::as_const(steps)) {
        if (step.take > 0)
            b = TokenBucket::Taken(b, step.take, step.at);
        else
            b = TokenBucket::Filled(b, step.at);
        QCOMPARE(TokenBucket::Available(b, step.at), step.available);
        QCOMPARE(TokenBucket::WaitMs(b, step.waitFor, step.at), step.waitMs);
    }
}

void TstSpeedLimit::capacityAndQuantum_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("quantum");
    QTest::newRow("1 byte a second") << qint64(1) << qint64(1) << qint64(1);
    QTest::newRow("100 KB/s") << qint64(102400) << qint64(25600) << qint64(5120);
    QTest::newRow("none given is one byte") << qint64(0) << qint64(1) << qint64(1);
    QTest::newRow("beyond the fastest")
        << TokenBucket::MaxRate * 2 << TokenBucket::MaxRate / 4 << TokenBucket::MaxRate / 20;
}

void TstSpeedLimit::capacityAndQuantum()
{
    QFETCH(qint64, rate);
    QFETCH(qint64, capacity);
    QFETCH(qint64, quantum);
    QCOMPARE(TokenBucket::Capacity(rate), capacity);
    QCOMPARE(TokenBucket::Quantum(rate), quantum);
}

void TstSpeedLimit::bucketHoldsTheRate_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("want"); // each read
    QTest::newRow("100 KB/s, reads of 256 KiB") << qint64(102400) << qint64(256 * 1024);
    QTest::newRow("1 MB/s, reads of 16 KiB") << qint64(1048576) << qint64(16 * 1024);
    QTest::newRow("10 bytes a second") << qint64(10) << qint64(4096);
}

// A reader that reads whenever the bucket lets it, over ten seconds of the clock: within one
// capacity of the rate, which is within 5 per cent.
void TstSpeedLimit::bucketHoldsTheRate()
{
    QFETCH(qint64, rate);
    QFETCH(qint64, want);
    TokenBucket::Bucket b = TokenBucket::Start(rate, 0);
    qint64 now = 0;
    qint64 read = 0;
    while (now < 10000) {
        const qint64 wait = TokenBucket::WaitMs(b, qMin(want, TokenBucket::Quantum(rate)), now);
        if (wait > 0) {
            now += wait;
            continue;
        }
        const qint64 n = qMin(want, TokenBucket::Available(b, now));
        b = TokenBucket::Taken(b, n, now);
        read += n;
    }
    QVERIFY2(read <= rate * 10 + TokenBucket::Capacity(rate), qPrintable(QString::number(read)));
    QVERIFY2(read >= rate * 10 - 2 * TokenBucket::Quantum(rate), qPrintable(QString::number(read)));
    QVERIFY(qAbs(read - rate * 10) <= rate * 10 / 20);
}

// ---- the gate ----------------------------------------------------------------------------

void TstSpeedLimit::noLimitLetsAllThrough()
{
    ManualClock clock;
    auto gate = std::make_shared<RateGate>(clock);
    Reader a({gate}, nullptr, 0);
    a.read();
    QCOMPARE(a.bytes, a.want);
    QVERIFY(gate->waiting().isEmpty());
    QCOMPARE(clock.waitingTimers(), 0);
    a.leave();
}

void TstSpeedLimit::refusedReaderIsWokenWhenItMayRead()
{
    ManualClock clock;
    auto gate = std::make_shared<RateGate>(clock);
    gate->setRate(20000); // a quantum of 1000 bytes, 50 ms of the rate
    Reader a({gate}, nullptr, 0);
    a.read();
    QCOMPARE(a.bytes, 0);
    QCOMPARE(gate->waiting(), QList<quint64>{1});
    clock.advance(49);
    QCOMPARE(a.wakes, 0);
    clock.advance(1);
    QCOMPARE(a.wakes, 1);
    QCOMPARE(a.bytes, 1000);
    QVERIFY(gate->waiting().isEmpty());
    QCOMPARE(clock.waitingTimers(), 0); // nobody waits: nothing is timed
    a.leave();
}

void TstSpeedLimit::turnsGoInOrder()
{
    ManualClock clock;
    auto gate = std::make_shared<RateGate>(clock);
    gate->setRate(20000);
    QList<int> order;
    Reader a({gate}, &order, 0);
    Reader b({gate}, &order, 1);
    Reader c({gate}, &order, 2);
    for (int turn = 0; turn < 3; ++turn) {
        // Each asks again at once after its turn, as one with data left would.
        a.read();
        b.read();
        c.read();
        clock.advance(50);
        QCoreApplication::processEvents();
        clock.advance(50);
        QCoreApplication::processEvents();
        clock.advance(50);
        QCoreApplication::processEvents();
    }
    QCOMPARE(order.mid(0, 6), (QList<int>{0, 1, 2, 0, 1, 2}));
    QCOMPARE(a.bytes, b.bytes);
    QCOMPARE(b.bytes, c.bytes);
    a.leave();
    b.leave();
    c.leave();
}

void TstSpeedLimit::readerThatDoesNotReadLosesItsTurn()
{
    TwoReaders t(20000);
    auto &[clock, gate, a, b] = t;
    a.held = true;
    a.read();
    b.read();
    QCOMPARE(gate->waiting().size(), 2);
    clock.advance(50); // a's turn: it reads nothing and goes
    QCOMPARE(a.wakes, 1);
    QCOMPARE(a.bytes, 0);
    QCoreApplication::processEvents(); // b's turn follows at once: the bucket holds enough
    QCOMPARE(b.wakes, 1);
    QCOMPARE(b.bytes, 1000);
    QVERIFY(gate->waiting().isEmpty());
}

void TstSpeedLimit::leavingPassesTheTurn()
{
    TwoReaders t(20000);
    auto &[clock, gate, a, b] = t;
    a.read();
    b.read();
    a.leave(); // its connection closed while it waited
    clock.advance(50);
    QCOMPARE(a.wakes, 0);
    QCOMPARE(b.wakes, 1);
    QCOMPARE(b.bytes, 1000);
    b.leave();
    QVERIFY(gate->waiting().isEmpty());
}

void TstSpeedLimit::limitLiftedWakesEveryone()
{
    TwoReaders t(1000);
    auto &[clock, gate, a, b] = t;
    a.read();
    b.read();
    gate->setRate(0);
    QCOMPARE(clock.waitingTimers(), 0); // from the event loop, not after a wait
    QCoreApplication::processEvents();
    QCOMPARE(a.bytes, a.want);
    QCOMPARE(b.bytes, b.want);
}

// A download's own limit and one all downloads share, as the window has them: each holds, and
// the readers of the shared one get like shares of what is left.
void TstSpeedLimit::gatesInTurnHoldBothLimits()
{
    ManualClock clock;
    auto shared = std::make_shared<RateGate>(clock);
    auto own = std::make_shared<RateGate>(clock);
    shared->setRate(40000);
    own->setRate(10000);
    // a and b are one download with its own limit; c and d are another, without one.
    Reader a({own, shared}, nullptr, 0);
    Reader b({own, shared}, nullptr, 1);
    Reader c({shared}, nullptr, 2);
    Reader d({shared}, nullptr, 3);
    run(clock, {&a, &b, &c, &d}, 10000);
    const qint64 limited = a.bytes + b.bytes;
    const qint64 all = limited + c.bytes + d.bytes;
    QVERIFY2(qAbs(limited - 100000) <= 5000, qPrintable(QString::number(limited)));
    QVERIFY2(qAbs(all - 400000) <= 20000, qPrintable(QString::number(all)));
    QVERIFY2(qAbs(a.bytes - b.bytes) <= 5000, qPrintable(QString::number(a.bytes - b.bytes)));
    QVERIFY2(qAbs(c.bytes - d.bytes) <= 15000, qPrintable(QString::number(c.bytes - d.bytes)));
    for (Reader *r : {&a, &b, &c, &d})
        r->leave();
}

// ---- a download -------------------------------------------------------------------------

namespace {

qint64 sum(const QList<qint64> &values)
{
    qint64 total = 0;
    for (const qint64 v : values)
        total += v;
    return total;
}

// Moves the test's clock on in steps, each time letting everything that has arrived over
// loopback be read as far as the limit allows; checks at every step that no more than the
// rate and one bucket's worth was read. The clock's time at the end, or -1.
qint64 runLimited(EngineHarness &h, qint64 rate, qint64 from, qint64 boundMs)
{
    while (!h.ended && h.clock.now() - from < boundMs) {
        if (!Idle::settle()) {
            qWarning("still busy");
            return -1;
        }
        const qint64 read = sum(h.arrivals);
        const qint64 allowed = rate * (h.clock.now() - from) / 1000 + TokenBucket::Capacity(rate);
        if (read > allowed) {
            qWarning("read %lld bytes by %lld ms, %lld allowed", read, h.clock.now() - from,
                     allowed);
            return -1;
        }
        h.clock.advance(20);
    }
    return h.ended ? h.clock.now() - from : -1;
}

} // namespace

void TstSpeedLimit::downloadReadsAtItsLimit_data()
{
    QTest::addColumn<int>("splits");
    QTest::addColumn<bool>("shared"); // the limit all downloads share, not the download's own
    QTest::newRow("one connection") << 1 << false;
    QTest::newRow("four connections share it") << 4 << false;
    QTest::newRow("the limit of all downloads") << 4 << true;
}

// The connections of one download read through one bucket: together no faster than the rate,
// and the file still comes whole, in about the time the rate gives it; the meters show the
// limited rate.
void TstSpeedLimit::downloadReadsAtItsLimit()
{
    QFETCH(int, splits);
    QFETCH(bool, shared);
    constexpr qint64 kSize = 200000;
    constexpr qint64 kRate = 40000;
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    EngineHarness h;
    auto all = std::make_shared<RateGate>(h.clock);
    all->setRate(shared ? kRate : 0);
    QVERIFY(changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.MaxSplit = splits;
        s.LimitRate = shared ? 0 : kRate;
        s.SharedLimit = all;
    }));
    const QString out = h.dataDir.filePath(u"limited.bin"_s);
    const qint64 from = h.clock.now();
    h.start(server->url(), out);
    const qint64 took = runLimited(h, kRate, from, 30000);
    QVERIFY2(took > 0, qPrintable(h.events.join(u'\n')));
    QVERIFY(h.events.contains(u"DownloadComplete(-1)"_s));
    QVERIFY(readFile(out) == server->content());
    // What the rate gives, less the bucket's start, and not much more: no connection starved.
    QVERIFY2(took >= (kSize - TokenBucket::Capacity(kRate)) * 1000 / kRate,
             qPrintable(QString::number(took)));
    QVERIFY2(took <= kSize * 1000 / kRate + 1000, qPrintable(QString::number(took)));
    // Each second's meters together: the limited rate, not what the socket could give.
    QMap<int, qint64> lastOfSplit;
    qint64 fastestSecond = 0;
    for (const RecordingView::Meter &m : std::as_const(h.view.meters)) {
        lastOfSplit[m.index] = m.secondBytes;
        fastestSecond = qMax(fastestSecond, sum(lastOfSplit.values()));
    }
    QVERIFY2(fastestSecond <= kRate + TokenBucket::Capacity(kRate),
             qPrintable(QString::number(fastestSecond)));
    QVERIFY2(fastestSecond >= kRate / 2, qPrintable(QString::number(fastestSecond)));
}

// A new limit holds at once for a download under way; none lets the rest come as fast as it
// can.
void TstSpeedLimit::limitChangedWhileRunning()
{
    constexpr qint64 kSize = 300000;
    const auto server = TestHttpServer::serve(kSize);
    QVERIFY(server);
    EngineHarness h;
    QVERIFY(changeSettings(*h.engine, [&](DownloadSettings &s) {
        s.MaxSplit = 2;
        s.LimitRate = 100000;
    }));
    const QString out = h.dataDir.filePath(u"changed.bin"_s);
    h.start(server->url(), out);
    QCOMPARE(runLimited(h, 100000, h.clock.now(), 1000), -1); // under way after a second
    const qint64 readAtChange = sum(h.arrivals);
    QVERIFY(readAtChange > 0);
    QVERIFY(changeSettings(*h.engine, [&](DownloadSettings &s) { s.LimitRate = 20000; }));
    const qint64 changedAt = h.clock.now();
    while (h.clock.now() - changedAt < 2000) {
        QVERIFY(Idle::settle());
        QVERIFY(sum(h.arrivals) - readAtChange <=
                20000 * (h.clock.now() - changedAt) / 1000 + TokenBucket::Capacity(100000));
        h.clock.advance(20);
    }
    QVERIFY(!h.ended);
    QVERIFY(changeSettings(*h.engine, [&](DownloadSettings &s) { s.LimitRate = 0; }));
    // Without a limit nothing waits for time any more: the rest comes as the event loop runs.
    QVERIFY(Idle::settle());
    QVERIFY(h.waitForEnd());
    QVERIFY(readFile(out) == server->content());
}

// ---- texts -------------------------------------------------------------------------------

void TstSpeedLimit::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("field"); // what Field gives back for the rate
    const QString how = u"\": give bytes a second, with k for 1024 or M for 1048576 (200k, "
                        "1.5M), or none"_s;
    QTest::newRow("bytes") << u"64000"_s << qint64(64000) << QString() << u"64000"_s;
    QTest::newRow("k") << u"200k"_s << qint64(204800) << QString() << u"200k"_s;
    QTest::newRow("K with blanks") << u"  200 K "_s << qint64(204800) << QString() << u"200k"_s;
    QTest::newRow("M with a fraction") << u"1.5M"_s << qint64(1572864) << QString() << u"1536k"_s;
    QTest::newRow("m") << u"2m"_s << qint64(2097152) << QString() << u"2M"_s;
    QTest::newRow("a fraction of a k rounds") << u"0.5k"_s << qint64(512) << QString() << u"512"_s;
    QTest::newRow("empty: none") << u""_s << qint64(0) << QString() << QString();
    QTest::newRow("none") << u"None"_s << qint64(0) << QString() << QString();
    QTest::newRow("0: none") << u"0"_s << qint64(0) << QString() << QString();
    QTest::newRow("a word") << u"fast"_s << qint64(0) << u"Invalid speed limit \"fast"_s + how
                            << QString();
    QTest::newRow("G is no unit") << u"1G"_s << qint64(0) << u"Invalid speed limit \"1G"_s + how
                                  << QString();
    QTest::newRow("negative") << u"-5k"_s << qint64(0) << u"Invalid speed limit \"-5k"_s + how
                              << QString();
    QTest::newRow("less than a byte")
        << u"0.4"_s << qint64(0)
        << u"Invalid speed limit \"0.4\": at least 1 byte a second, or none"_s << QString();
    QTest::newRow("too fast") << u"2000000M"_s << qint64(0)
                              << u"Invalid speed limit \"2000000M\": at most 1048576M, or none"_s
                              << QString();
}

void TstSpeedLimit::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, rate);
    QFETCH(QString, error);
    QFETCH(QString, field);
    const SpeedLimit::Parsed parsed = SpeedLimit::Parse(text);
    QCOMPARE(parsed.Rate, rate);
    QCOMPARE(parsed.Error, error);
    QCOMPARE(SpeedLimit::Field(rate), field);
    QCOMPARE(SpeedLimit::Parse(field).Rate, rate); // what is shown to edit reads back
}

void TstSpeedLimit::shown_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QString>("c");
    QTest::addColumn<QString>("german");
    QTest::newRow("none") << qint64(0) << u"none"_s << u"none"_s;
    QTest::newRow("bytes") << qint64(512) << u"512 B/Sec"_s << u"512 B/Sec"_s;
    QTest::newRow("kilobytes") << qint64(204800) << u"200.0 KB/Sec"_s << u"200,0 KB/Sec"_s;
    QTest::newRow("megabytes") << qint64(1572864) << u"1.5 MB/Sec"_s << u"1,5 MB/Sec"_s;
}

void TstSpeedLimit::shown()
{
    QFETCH(qint64, rate);
    QFETCH(QString, c);
    QFETCH(QString, german);
    QCOMPARE(SpeedLimit::Shown(rate, QLocale::c()), c);
    QCOMPARE(SpeedLimit::Shown(rate, QLocale(QLocale::German)), german);
}

QTEST_GUILESS_MAIN(TstSpeedLimit)
#include "tst_speedlimit.moc"
