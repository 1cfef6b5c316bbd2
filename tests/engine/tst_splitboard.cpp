#include "engine/SplitBoard.h"

#include <QTest>

#include <set>

using namespace Qt::StringLiterals;

using Kind = SplitBoard::Next::Kind;
Q_DECLARE_METATYPE(Kind)

namespace {

constexpr qint64 kQuarter = 100000;
constexpr qint64 kMinKb = 10; // remainders of 2 x 10 KiB or less are not halved

// Four splits of 100000 bytes on four rows, split 0 complete (row 0 has fallen free).
// stored[i]: bytes split i holds; run[i]: bytes of those received since its run began at 0 ms
// (-1: no run begun).
SplitBoard fourQuarters(const QList<qint64> &stored, const QList<qint64> &run)
{
    SplitBoard board;
    board.plan(4 * kQuarter, 4, kMinKb, false);
    for (int i = 0; i < 4; ++i) {
        SplitRecord &split = board.at(i);
        split.CurPos = split.Offset + 1 + stored.at(i);
        split.Received = stored.at(i);
        if (run.at(i) >= 0) {
            split.RunStartMs = 0;
            split.RunStartReceived = stored.at(i) - run.at(i);
        }
    }
    return board;
}

// n records of `size` bytes each, in file order; the first `done` of them complete.
SplitTable tiles(int n, qint64 size, int done)
{
    SplitTable splits(n);
    for (int i = 0; i < n; ++i) {
        splits[i].Offset = i * size;
        splits[i].EndMarker = (i + 1) * size;
        splits[i].CurPos = i < done ? splits[i].EndMarker + 1 : splits[i].Offset + 1;
    }
    return splits;
}

QList<qint64> offsets(const SplitTable &splits)
{
    QList<qint64> out;
    for (const SplitRecord &split : splits)
        out << split.Offset;
    return out;
}

// Four quarters on four rows: split 0 complete at freeRate bytes a second (its row has fallen
// free), splits 1..3 running at rates[0..2] for `seconds`, a second at a time, from 0 ms.
SplitBoard racing(const QList<double> &rates, int seconds, double freeRate)
{
    SplitBoard board;
    board.plan(4 * kQuarter, 4, kMinKb, false);
    board.beginRun(0, 0);
    board.stored(0, kQuarter);
    board.rowDone(0, qint64(double(kQuarter) * 1000.0 / freeRate));
    for (int i = 1; i < 4; ++i)
        board.beginRun(i, 0);
    for (int t = 1; t <= seconds; ++t) {
        for (int i = 1; i < 4; ++i) {
            board.arrived(i, qint64(rates.at(i - 1)));
            board.stored(i, qint64(rates.at(i - 1)));
        }
        board.endSecond(t * 1000);
    }
    return board;
}

} // namespace

class TstSplitBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plan_data();
    void plan();
    void restoreSeatsUnfinishedFirst_data();
    void restoreSeatsUnfinishedFirst();
    void resumeDoubtsTailsOrForgets();
    void nextFor_data();
    void nextFor();
    void farSlowerTakenOver_data();
    void farSlowerTakenOver();
    void takeOverTradesRows();
    void takeAppliesTheCut();
    void takeSeatsTheWaitingSplit();
    void nothingWithoutAPlanOrWithAFullTable();
    void freeRow();
    void runRate_data();
    void runRate();
    void progressStartsAFreshCount();
    void bytesStoredAgainAreNoProgress();
    void retryWait_data();
    void retryWait();
    void doneNeedsAKnownSize_data();
    void doneNeedsAKnownSize();
    void forgetFileLeavesOneEmptySplit();
    void wholeFileOnOneKeepsTheStart();
    void resumeDoubtsWhatPartsHold();
    void joinCountsOnlyWhatIsMissing_data();
    void joinCountsOnlyWhatIsMissing();
};

void TstSplitBoard::plan_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maxSplit");
    QTest::addColumn<bool>("wholeFileReply");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<qint64>("lastEnd");
    QTest::addColumn<bool>("planned");

    QTest::newRow("four quarters")
        << qint64(100000) << 4 << false << QList<qint64>{0, 25000, 50000, 75000} << qint64(100000)
        << true;
    QTest::newRow("too small for four")
        << qint64(30000) << 4 << false << QList<qint64>{0, 15000} << qint64(30000) << true;
    // The remainder goes to split 0.
    QTest::newRow("remainder first")
        << qint64(61443) << 6 << false << QList<qint64>{0, 10243, 20483, 30723, 40963, 51203}
        << qint64(61443) << true;
    QTest::newRow("one split") << qint64(5000) << 4 << false << QList<qint64>{0} << qint64(5000)
                               << true;
    // A server that sent the whole file for a range ignores ranges.
    QTest::newRow("ranges ignored")
        << qint64(100000) << 4 << true << QList<qint64>{0} << qint64(100000) << true;
    QTest::newRow("unknown size") << qint64(0) << 4 << false << QList<qint64>{0} << qint64(0)
                                  << false;
}

void TstSplitBoard::plan()
{
    QFETCH(qint64, total);
    QFETCH(int, maxSplit);
    QFETCH(bool, wholeFileReply);
    QFETCH(QList<qint64>, offsets);
    QFETCH(qint64, lastEnd);
    QFETCH(bool, planned);

    SplitBoard board;
    board.plan(total, maxSplit, kMinKb, wholeFileReply);
    QCOMPARE(::offsets(board.splits()), offsets);
    QCOMPARE(board.count(), offsets.size());
    QCOMPARE(board.splits().last().EndMarker, lastEnd);
    QCOMPARE(board.planned(), planned);
    QCOMPARE(board.total(), total);
    // Every split of a plan has a row of its own, in order.
    QCOMPARE(board.rows(), board.count());
    for (int row = 0; row < board.rows(); ++row)
        QCOMPARE(board.splitOn(row), row);
    for (const SplitRecord &split : board.splits())
        QCOMPARE(split.CurPos, split.Offset + 1);
}

void TstSplitBoard::restoreSeatsUnfinishedFirst_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("complete");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<QList<int>>("rows"); // the split on each row

    QTest::newRow("all fit") << 4 << QList<int>{} << 4 << QList<int>{0, 1, 2, 3};
    QTest::newRow("finished ones last") << 4 << QList<int>{1} << 4 << QList<int>{0, 2, 3, 1};
    QTest::newRow("more records than connections")
        << 8 << QList<int>{1, 2} << 3 << QList<int>{0, 3, 4};
    QTest::newRow("one connection") << 5 << QList<int>{} << 1 << QList<int>{0};
}

void TstSplitBoard::restoreSeatsUnfinishedFirst()
{
    QFETCH(int, records);
    QFETCH(QList<int>, complete);
    QFETCH(int, maxRows);
    QFETCH(QList<int>, rows);

    SplitTable splits = tiles(records, 50000, 0);
    for (const int i : std::as_const(complete))
        splits[i].CurPos = splits[i].EndMarker + 1;
    SplitBoard board;
    board.restore(records * 50000, splits, 0, maxRows);
    QCOMPARE(board.count(), records);
    QVERIFY(board.planned());
    QVERIFY(board.sizeKnown());
    QList<int> seated;
    for (int row = 0; row < board.rows(); ++row)
        seated << board.splitOn(row);
    QCOMPARE(seated, rows);
}

void TstSplitBoard::resumeDoubtsTailsOrForgets()
{
    SplitTable splits = tiles(3, 50000, 0);
    splits[0].CurPos = 1001;                    // holds bytes: proved first
    splits[2].CurPos = splits[2].EndMarker + 1; // complete: nothing more is asked of it
    SplitBoard board;
    QVERIFY(board.resume(150000, splits, 1000 + 50000, 3));
    QCOMPARE(board.count(), 3);
    QCOMPARE(board.total(), 150000);
    QCOMPARE(board.at(0).Tail, TailProof::Due);
    QCOMPARE(board.at(1).Tail, TailProof::Trusted); // nothing stored
    QCOMPARE(board.at(2).Tail, TailProof::Trusted);

    // No size was ever known: the records mean nothing, and the board starts afresh.
    QVERIFY(!board.resume(0, splits, 1000, 3));
    QCOMPARE(board.count(), 1);
    QVERIFY(!board.planned());
    QCOMPARE(board.at(0).CurPos, 1);
}

void TstSplitBoard::nextFor_data()
{
    QTest::addColumn<QList<qint64>>("stored");
    QTest::addColumn<QList<qint64>>("run");
    QTest::addColumn<QList<bool>>("running");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("resplit");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("split");
    QTest::addColumn<qint64>("cutAt");

    // Rates after 2 s: split 1 10000 B/s with 80000 left (8 s), split 2 25000 B/s with 50000
    // left (2 s), split 3 40000 B/s with 20000 left.
    const QList<qint64> uneven{kQuarter, 20000, 50000, 80000};
    const QList<bool> allRun{false, true, true, true};
    QTest::newRow("the one that would end last is halved")
        << uneven << uneven << allRun << qint64(2000) << true << Kind::Cut << 1
        << qint64(kQuarter + 20000 + 40000);
    QTest::newRow("re-splitting off")
        << uneven << uneven << allRun << qint64(2000) << false << Kind::Nothing << -1 << qint64(0);
    // Split 2 received nothing for its first 2 s: a stall counts as the slowest of all.
    QTest::newRow("a stall is the slowest")
        << uneven << QList<qint64>{-1, 20000, 0, 80000} << allRun << qint64(2000) << true
        << Kind::Cut << 2 << qint64(2 * kQuarter + 50000 + 25000);
    // Nothing yet within the first second: not known, not judged.
    QTest::newRow("a run just begun is not judged")
        << uneven << QList<qint64>{-1, 0, 0, 0} << allRun << qint64(500) << true << Kind::Nothing
        << -1 << qint64(0);
    QTest::newRow("a split that is not running is not cut")
        << uneven << uneven << QList<bool>{false, false, true, true} << qint64(2000) << true
        << Kind::Cut << 2 << qint64(2 * kQuarter + 50000 + 25000);
    // The row that asks is the free one: its own split is never halved for it.
    QTest::newRow("not the asking row's own split")
        << QList<qint64>{20000, 50000, kQuarter, kQuarter} << QList<qint64>{20000, 50000, -1, -1}
        << QList<bool>{true, true, false, false} << qint64(2000) << true << Kind::Cut << 1
        << qint64(kQuarter + 50000 + 25000);
    // 30000 bytes left at 70000 B/s: done within half a second.
    QTest::newRow("about to end") << QList<qint64>{kQuarter, kQuarter, kQuarter, 70000}
                                  << QList<qint64>{-1, -1, -1, 70000} << allRun << qint64(1000)
                                  << true << Kind::Nothing << -1 << qint64(0);
    // 20000 bytes left, slowly: not more than twice the smallest split.
    QTest::newRow("too little left to halve")
        << QList<qint64>{kQuarter, kQuarter, kQuarter, 80000} << QList<qint64>{-1, -1, -1, 1000}
        << allRun << qint64(1000) << true << Kind::Nothing << -1 << qint64(0);
    // Same rate and time left: the larger remainder, then the lower index.
    QTest::newRow("ties go to the lower split")
        << QList<qint64>{kQuarter, 50000, 50000, kQuarter} << QList<qint64>{-1, 10000, 10000, -1}
        << allRun << qint64(1000) << true << Kind::Cut << 1 << qint64(kQuarter + 50000 + 25000);
}

void TstSplitBoard::nextFor()
{
    QFETCH(QList<qint64>, stored);
    QFETCH(QList<qint64>, run);
    QFETCH(QList<bool>, running);
    QFETCH(qint64, now);
    QFETCH(bool, resplit);
    QFETCH(Kind, kind);
    QFETCH(int, split);
    QFETCH(qint64, cutAt);

    const SplitBoard board = fourQuarters(stored, run);
    const SplitBoard::Next next =
        board.nextFor(0, now, [&](int i) { return running.at(i); }, {resplit, true, kMinKb});
    QCOMPARE(next.What, kind);
    if (kind == Kind::Cut) {
        QCOMPARE(next.Range.Split, split);
        QCOMPARE(next.Range.At, cutAt);
    }
}

void TstSplitBoard::farSlowerTakenOver_data()
{
    QTest::addColumn<QList<double>>("rates"); // splits 1..3, bytes a second
    QTest::addColumn<int>("seconds");
    QTest::addColumn<double>("freeRate"); // what row 0 managed on split 0
    QTest::addColumn<bool>("resplit");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("split");

    const QList<double> trickle{20000, 1, 20000};
    QTest::newRow("a trickle among fast ones")
        << trickle << 10 << 20000.0 << false << Kind::TakeOver << 2;
    QTest::newRow("judged only after a whole window")
        << trickle << 9 << 20000.0 << false << Kind::Nothing << -1;
    // Re-splitting would halve it; its half would trickle on.
    QTest::newRow("taken over, not halved")
        << trickle << 10 << 20000.0 << true << Kind::TakeOver << 2;
    // 900 B/s is more than a twentieth of 15000, but under 1 KiB/s while the others run.
    QTest::newRow("under 1 KiB/s while the others run")
        << QList<double>{15000, 900, 15000} << 10 << 15000.0 << false << Kind::TakeOver << 2;
    QTest::newRow("slower, not far slower")
        << QList<double>{20000, 1500, 20000} << 10 << 20000.0 << false << Kind::Nothing << -1;
    // Nothing is gained from a new connection when none manages more.
    QTest::newRow("all slow alike")
        << QList<double>{500, 400, 500} << 10 << 500.0 << false << Kind::Nothing << -1;
    QTest::newRow("the slowest of two")
        << QList<double>{2, 20000, 1} << 10 << 20000.0 << false << Kind::TakeOver << 3;
}

void TstSplitBoard::farSlowerTakenOver()
{
    QFETCH(QList<double>, rates);
    QFETCH(int, seconds);
    QFETCH(double, freeRate);
    QFETCH(bool, resplit);
    QFETCH(Kind, kind);
    QFETCH(int, split);
    const SplitBoard board = racing(rates, seconds, freeRate);
    const SplitBoard::Next next =
        board.nextFor(0, seconds * 1000, [](int i) { return i > 0; }, {resplit, true, kMinKb});
    QCOMPARE(next.What, kind);
    if (kind == Kind::TakeOver) {
        QCOMPARE(next.Split, split);
        QCOMPARE(next.Rate, rates.at(split - 1));
    }
}

void TstSplitBoard::takeOverTradesRows()
{
    SplitBoard board = racing({20000, 1, 20000}, 10, 20000.0);
    board.countAttempt(2);
    const SplitBoard::Next next =
        board.nextFor(0, 10000, [](int i) { return i > 0; }, {false, true, kMinKb});
    QCOMPARE(board.take(0, next), 2);
    // The free row goes on with the slow split from where it stands; the slow row is left with
    // the complete one, and nothing is added to the table.
    QCOMPARE(board.splitOn(0), 2);
    QCOMPARE(board.splitOn(2), 0);
    QCOMPARE(board.rows(), 4);
    QCOMPARE(board.count(), 4);
    QCOMPARE(board.at(2).CurPos, 2 * kQuarter + 11);
    QCOMPARE(board.at(2).Tries, quint8(0));
}

void TstSplitBoard::takeAppliesTheCut()
{
    const QList<qint64> uneven{kQuarter, 20000, 50000, 80000};
    SplitBoard board = fourQuarters(uneven, uneven);
    const SplitBoard::Next next =
        board.nextFor(0, 2000, [](int i) { return i > 0; }, {true, true, kMinKb});
    QCOMPARE(next.What, Kind::Cut);
    const int added = board.take(0, next);
    QCOMPARE(added, 4);
    QCOMPARE(board.count(), 5);
    // Split 1 keeps the first half of what it had left; the new record takes the rest.
    QCOMPARE(board.at(1).EndMarker, qint64(160000));
    QCOMPARE(board.at(4).Offset, qint64(160000));
    QCOMPARE(board.at(4).CurPos, qint64(160001));
    QCOMPARE(board.at(4).EndMarker, qint64(2 * kQuarter));
    QCOMPARE(board.splitOn(0), 4);
    QCOMPARE(board.rowOf(1), 1);
    QCOMPARE(board.rows(), 4); // a row per connection, never more
}

void TstSplitBoard::takeSeatsTheWaitingSplit()
{
    // Six records, two connections: 2..5 wait. Split 0 is complete and its row free.
    SplitTable splits = tiles(6, 50000, 1);
    splits[1].Tries = 3;
    splits[3].Tries = 4;
    SplitBoard board;
    board.restore(300000, splits, 0, 2);
    QCOMPARE(board.rowOf(2), -1);
    for (const bool resplit : {true, false}) {
        const SplitBoard::Next next =
            board.nextFor(0, 5000, [](int) { return true; }, {resplit, true, kMinKb});
        QCOMPARE(next.What, Kind::Waiting);
        QCOMPARE(next.Split, 2);
    }
    // The lowest waiting split that has something left takes the row, with a fresh count.
    board.at(2).CurPos = board.at(2).EndMarker + 1;
    const SplitBoard::Next next =
        board.nextFor(0, 5000, [](int) { return true; }, {false, true, kMinKb});
    QCOMPARE(next.Split, 3);
    QCOMPARE(board.take(0, next), 3);
    QCOMPARE(board.splitOn(0), 3);
    QCOMPARE(board.at(3).Tries, quint8(0));
    QCOMPARE(board.count(), 6);
}

void TstSplitBoard::nothingWithoutAPlanOrWithAFullTable()
{
    const auto anyRunning = [](int) {
        return true;
    };
    SplitBoard unplanned;
    QCOMPARE(unplanned.nextFor(0, 5000, anyRunning, {true, true, kMinKb}).What, Kind::Nothing);

    // Sixteen records, the most a download holds; all but split 1 complete, split 1 slow.
    SplitTable splits = tiles(SplitPlan::MaxSplitRecords, 100000, SplitPlan::MaxSplitRecords);
    splits[1].CurPos = splits[1].Offset + 1;
    splits[1].Received = 1000;
    splits[1].RunStartMs = 0;
    SplitBoard full;
    full.restore(SplitPlan::MaxSplitRecords * 100000, splits, 0, 4);
    QCOMPARE(full.rowOf(1), 1);
    QCOMPARE(full.nextFor(0, 1000, anyRunning, {true, true, kMinKb}).What, Kind::Nothing);
    QCOMPARE(full.nextFor(7, 1000, anyRunning, {true, true, kMinKb}).What,
             Kind::Nothing); // no row 7
}

void TstSplitBoard::freeRow()
{
    SplitBoard board = fourQuarters({kQuarter, kQuarter, 10, kQuarter}, {-1, -1, -1, -1});
    std::set<int> running{0};
    const auto isRunning = [&running](int i) {
        return running.count(i) > 0;
    };
    // Row 0's split is complete but its connection still runs (a retry waits, say).
    QCOMPARE(board.freeRow(isRunning), 1);
    running = {0, 1, 3};
    QCOMPARE(board.freeRow(isRunning), -1); // row 2's split is not complete
}

void TstSplitBoard::runRate_data()
{
    QTest::addColumn<qint64>("runStart"); // -1: no run begun
    QTest::addColumn<qint64>("bytes");    // received since
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("rowRate"); // the row's rate on its last split; 0: none
    QTest::addColumn<double>("rate");

    QTest::newRow("bytes a second")
        << qint64(1000) << qint64(50000) << qint64(3000) << 0.0 << 25000.0;
    QTest::newRow("no run yet") << qint64(-1) << qint64(0) << qint64(3000) << 0.0 << -1.0;
    QTest::newRow("nothing yet, too early to tell")
        << qint64(1000) << qint64(0) << qint64(1999) << 0.0 << -1.0;
    QTest::newRow("nothing for a whole second")
        << qint64(1000) << qint64(0) << qint64(2000) << 0.0 << 0.0;
    QTest::newRow("the row's past stands in")
        << qint64(1000) << qint64(0) << qint64(1100) << 8000.0 << 8000.0;
}

void TstSplitBoard::runRate()
{
    QFETCH(qint64, runStart);
    QFETCH(qint64, bytes);
    QFETCH(qint64, now);
    QFETCH(double, rowRate);
    QFETCH(double, rate);

    SplitBoard board;
    board.plan(2 * kQuarter, 2, kMinKb, false);
    if (rowRate > 0) {
        // Split 0 on row 0 ran at rowRate, then completed.
        board.beginRun(0, 0);
        board.stored(0, qint64(rowRate));
        board.rowDone(0, 1000);
    }
    SplitRecord &split = board.at(1);
    split.Received = 7000 + bytes;
    split.RunStartReceived = 7000;
    split.RunStartMs = runStart;
    if (rowRate > 0)
        board.seat(0, 1);
    QCOMPARE(board.runRate(1, board.rowOf(1), now), rate);
}

void TstSplitBoard::progressStartsAFreshCount()
{
    SplitBoard board;
    board.plan(2 * kQuarter, 2, kMinKb, false);
    board.countAttempt(1);
    board.countAttempt(1);
    QCOMPARE(board.at(1).Tries, quint8(2));
    QVERIFY(board.canRetry(1, 3));
    QVERIFY(!board.canRetry(1, 2));
    board.stored(1, 0); // nothing stored: still the same count
    QCOMPARE(board.at(1).Tries, quint8(2));
    board.stored(1, 500);
    QCOMPARE(board.at(1).Tries, quint8(0));
    QCOMPARE(board.at(1).CurPos, kQuarter + 501);
    QCOMPARE(board.at(1).SecondBytes, qint64(500));
    QCOMPARE(board.storedBytes(), qint64(500));
    QCOMPARE(board.doneSize(), qint64(500));
    QCOMPARE(board.toFetch(), 2 * kQuarter - 500);
    // Split 0's bytes are the local file itself; the join copies split 1's range beside its part.
    QCOMPARE(board.toJoin(0), kQuarter);
    board.stored(0, 3 * kQuarter); // more than the file: a server that sent too much
    QCOMPARE(board.doneSize(), 2 * kQuarter);
    board.endSecond(5000);
    QCOMPARE(board.at(1).SecondBytes, qint64(0));
    for (int i = 0; i < 300; ++i)
        board.countAttempt(0);
    QCOMPARE(board.at(0).Tries, quint8(255)); // saturates rather than starting over
}

void TstSplitBoard::bytesStoredAgainAreNoProgress()
{
    // A reply without a length: each retry plans the unknown size again and stores the same
    // first bytes from byte 0.
    SplitBoard board;
    board.plan(0, 4, kMinKb, true);
    board.countAttempt(0);
    board.stored(0, 3000);
    QCOMPARE(board.at(0).Tries, quint8(0));
    board.countAttempt(0);
    board.plan(0, 4, kMinKb, true);
    QCOMPARE(board.at(0).CurPos, qint64(1));
    board.stored(0, 3000);
    QCOMPARE(board.at(0).Tries, quint8(1)); // the same 3000 bytes again
    board.stored(0, 1);
    QCOMPARE(board.at(0).Tries, quint8(0)); // one byte further than ever
}

void TstSplitBoard::retryWait_data()
{
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("maxConTry");
    QTest::addColumn<qint64>("asked"); // the wait a busy server asked for; -1: none
    QTest::addColumn<qint64>("ms");
    QTest::newRow("after a run that stored bytes") << 0 << 5 << qint64(-1) << qint64(1000);
    QTest::newRow("first failure") << 1 << 5 << qint64(-1) << qint64(1000);
    QTest::newRow("doubles") << 3 << 9 << qint64(-1) << qint64(4000);
    QTest::newRow("at most 30 s") << 7 << 20 << qint64(-1) << qint64(30000);
    // The next attempt is refused and the time-out told: no point waiting for that.
    QTest::newRow("none left") << 4 << 5 << qint64(-1) << qint64(0);
    QTest::newRow("none at all") << 0 << 1 << qint64(-1) << qint64(0);
    // A busy server's Retry-After, longer or shorter than the back-off.
    QTest::newRow("asked for 2 minutes") << 1 << 5 << qint64(120000) << qint64(120000);
    QTest::newRow("asked for none") << 3 << 9 << qint64(0) << qint64(0);
    QTest::newRow("asked, but none left") << 4 << 5 << qint64(7000) << qint64(0);
}

void TstSplitBoard::retryWait()
{
    QFETCH(int, tries);
    QFETCH(int, maxConTry);
    QFETCH(qint64, asked);
    QFETCH(qint64, ms);
    SplitBoard board;
    for (int i = 0; i < tries; ++i)
        board.countAttempt(0);
    board.at(0).AskedWaitMs = asked;
    QCOMPARE(board.retryWait(0, maxConTry), ms);
}

void TstSplitBoard::doneNeedsAKnownSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("planned");
    QTest::addColumn<bool>("done");
    QTest::newRow("unknown") << qint64(0) << false << true << false;
    QTest::newRow("an empty file") << qint64(0) << true << true << true;
    QTest::newRow("one byte, none stored") << qint64(1) << true << true << false;
    // A reply told the size but was refused before its plan: nothing of the file is stored.
    // Counted done, its empty local file was called complete.
    QTest::newRow("a size without a plan") << qint64(20) << true << false << false;
}

void TstSplitBoard::doneNeedsAKnownSize()
{
    QFETCH(qint64, size);
    QFETCH(bool, known);
    QFETCH(bool, planned);
    QFETCH(bool, done);
    SplitBoard board;
    board.setSize(size, known);
    if (planned)
        board.plan(size, 4, kMinKb, false);
    QCOMPARE(board.done(0), done);
    QCOMPARE(board.allDone(), done);
}

// The whole file comes on one connection: one range over all of it, the bytes split 0 stored
// at its start kept, those of the others gone with their records.
void TstSplitBoard::wholeFileOnOneKeepsTheStart()
{
    SplitBoard board;
    board.plan(400000, 4, kMinKb, false);
    board.stored(0, 1000);
    board.stored(2, 5000);
    board.wholeFileOnOne();
    QCOMPARE(board.count(), 1);
    QCOMPARE(board.rows(), 1);
    QCOMPARE(board.splits().size(), 1);
    QCOMPARE(board.at(0).Offset, qint64(0));
    QCOMPARE(board.at(0).CurPos, qint64(1001));
    QCOMPARE(board.at(0).EndMarker, qint64(400000));
    QCOMPARE(board.doneSize(), qint64(1000));
    QVERIFY(board.planned());
    QVERIFY(!board.allDone());
}

void TstSplitBoard::forgetFileLeavesOneEmptySplit()
{
    const QList<qint64> uneven{kQuarter, 20000, 50000, 80000};
    SplitBoard board = fourQuarters(uneven, uneven);
    board.take(0, board.nextFor(0, 2000, [](int) { return true; }, {true, true, kMinKb}));
    QCOMPARE(board.count(), 5);
    board.forgetFile();
    QCOMPARE(board.count(), 1);
    QCOMPARE(board.splits().size(), 1);
    QCOMPARE(board.at(0).CurPos, qint64(1));
    QCOMPARE(board.at(0).EndMarker, qint64(0));
    QCOMPARE(board.rows(), 1);
    QCOMPARE(board.splitOn(0), 0);
    QVERIFY(!board.planned());
    QVERIFY(!board.sizeKnown());
    QCOMPARE(board.total(), qint64(0));
    QCOMPARE(board.storedBytes(), qint64(0));
}

void TstSplitBoard::resumeDoubtsWhatPartsHold()
{
    // Split 0 complete, split 1 with 1700 bytes, split 2 with 50000, split 3 with none.
    SplitBoard board = fourQuarters({kQuarter, 1700, 50000, 0}, {-1, -1, -1, -1});
    QList<qint64> overlaps;
    for (int i = 0; i < 4; ++i)
        overlaps << board.tailOverlap(i);
    QCOMPARE(overlaps, (QList<qint64>{0, 0, 0, 0})); // stored by this run: nothing to prove
    board.doubtTails();
    overlaps.clear();
    for (int i = 0; i < 4; ++i)
        overlaps << board.tailOverlap(i);
    // Only unfinished splits with bytes are asked again: all of a small part, 4 KiB of a large.
    QCOMPARE(overlaps, (QList<qint64>{0, 1700, 4096, 0}));
    QCOMPARE(board.at(2).Tail, TailProof::Due);

    board.tailChecked(1, true);
    QCOMPARE(board.tailOverlap(1), qint64(0));
    QCOMPARE(board.at(1).Tail, TailProof::Same);
    QCOMPARE(board.at(1).CurPos, kQuarter + 1701);

    // Not the server's: the range starts again from its first byte.
    board.tailChecked(2, false);
    QCOMPARE(board.at(2).Tail, TailProof::Different);
    QCOMPARE(board.tailOverlap(2), qint64(0));
    QCOMPARE(board.at(2).CurPos, 2 * kQuarter + 1);
    QCOMPARE(board.storedBytes(), kQuarter + 1700);
    QCOMPARE(board.doneSize(), kQuarter + 1700);
}

void TstSplitBoard::joinCountsOnlyWhatIsMissing_data()
{
    QTest::addColumn<qint64>("split0Stored");
    QTest::addColumn<qint64>("localLength");
    QTest::addColumn<qint64>("toJoin");
    // Four quarters, splits 1..3 complete in their parts.
    QTest::newRow("before the join") << kQuarter << kQuarter << 3 * kQuarter;
    // A join cut short by a full disk: the local file holds split 0 and part of the rest.
    QTest::newRow("a join cut short")
        << kQuarter << 2 * kQuarter + 500 << kQuarter - 500 + kQuarter;
    QTest::newRow("a join that had ended") << kQuarter << 4 * kQuarter << qint64(0);
    // Before split 0 is complete the local file holds its bytes alone, whatever its length: a
    // file left there from something else does not count as joined.
    QTest::newRow("split 0 unfinished, a longer file at the path")
        << qint64(100) << 3 * kQuarter << 3 * kQuarter;
}

void TstSplitBoard::joinCountsOnlyWhatIsMissing()
{
    QFETCH(qint64, split0Stored);
    QFETCH(qint64, localLength);
    QFETCH(qint64, toJoin);
    const SplitBoard board =
        fourQuarters({split0Stored, kQuarter, kQuarter, kQuarter}, {-1, -1, -1, -1});
    QCOMPARE(board.toJoin(localLength), toJoin);
}

QTEST_APPLESS_MAIN(TstSplitBoard)
#include "tst_splitboard.moc"
