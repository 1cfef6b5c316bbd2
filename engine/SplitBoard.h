#pragma once

#include "engine/SessionTypes.h"
#include "engine/SplitPlan.h"

#include <QList>
#include <QtGlobal>

#include <functional>

// The ledger of one download's file: its size, its split records (ranges, positions,
// attempts, rates) and the connections that work on them. A connection is a row: one meter
// row each, MaxSplit at most; a split waits while no row is free for it. Pure: it opens no
// socket and reads no clock (times come in as arguments), so every decision it takes is a row
// of a table test.
class SplitBoard final
{
public:
    SplitBoard();

    // ---- the file -------------------------------------------------------------------------
    // 0 while unknown.
    qint64 total() const { return m_total; }
    // A reply told the size (0 included), or a plan or a resumed session exists.
    bool sizeKnown() const { return m_total > 0 || m_sizeKnown; }
    // The session's split plan exists: its ranges are the file's.
    bool planned() const { return m_planned; }
    // Bytes received so far, never above a known size.
    qint64 doneSize() const { return m_doneSize; }
    // The size split 0's first reply tells, before any plan.
    void setSize(qint64 total, bool known);
    // A reply without a length ended at the close: what split 0 stored is the whole file, and
    // all of it is done.
    void sizeFromClose();
    // Nothing is known of the file: one empty split at position 1, no size, no plan, one row.
    void forgetFile();

    // ---- the records ----------------------------------------------------------------------
    // Splits in use; the table may hold more records (they stay until the file is forgotten).
    int count() const { return m_count; }
    const SplitTable &splits() const { return m_splits; }
    bool has(int split) const { return split >= 0 && split < m_splits.size(); }
    const SplitRecord &at(int split) const { return m_splits.at(split); }
    SplitRecord &at(int split) { return m_splits[split]; }

    // Divides the file into ranges (SplitPlan::PlanRanges; one range when the server sent the
    // whole file for a range request, as it ignores ranges) and seats every split on a row.
    void plan(qint64 total, int maxSplit, qint64 minKb, bool wholeFileReply);
    // A session read from its file: its records and the bytes done, and a row for each of the
    // unfinished ones first, then for the finished ones, up to maxRows; the others wait.
    void restore(qint64 total, const SplitTable &splits, qint64 doneSize, int maxRows);
    // A session to resume: restored when it knew the file's size, with every tail it holds to
    // be proved by the server first, whatever the part files hold; forgotten when it never knew
    // one, as nothing on disk can be checked then. True when restored.
    bool resume(qint64 total, const SplitTable &splits, qint64 doneSize, int maxRows);
    // Back to one split in use on one row; the records stay.
    void backToOneRow();
    // A later range was answered with the whole file: one split from byte 0 to the end goes on
    // alone, keeping the bytes split 0 stored at the start of the file; the other records go.
    void wholeFileOnOne();

    // A split is complete once its position is past its range (a range of its own, or the
    // file's known size of 0).
    bool done(int split) const;
    // Every split in use is complete, and the size is known.
    bool allDone() const;
    // The bytes stored over all records.
    qint64 storedBytes() const;
    // The bytes still to come, and those the join adds to the local file (the ranges of splits
    // 1.., beside their parts, past what a join that was cut short already put there; the join
    // fills the file in the order of its ranges): what the file system must have room for.
    // localLength: how long the local file is; it counts once split 0 is complete, as before
    // that the local file holds split 0's bytes alone.
    qint64 toFetch() const { return qMax<qint64>(m_total - storedBytes(), 0); }
    qint64 toJoin(qint64 localLength) const;
    // Puts each position where its part file ends (a missing part sends its split back to the
    // start of its range), brings one past its range back to its end and counts the bytes done
    // afresh; returns the whole file's percent (of a known size).
    float checkMarkers(const QString &localFile);

    // ---- proving the bytes on disk --------------------------------------------------------
    // A resume: the bytes of every unfinished split that holds some come from an earlier run,
    // and each is due a check of its tail (TailCheck) against its next reply.
    void doubtTails();
    // One split's bytes are due that check, whatever proved them before.
    void doubtTail(int split);
    // The bytes before the split's next one that its next request asks again: 0 unless due.
    qint64 tailOverlap(int split) const;
    // What the check found. Different empties the split's range (its part must be emptied
    // too), so that it is fetched from its start.
    void tailChecked(int split, bool same);

    // ---- attempts and bytes ---------------------------------------------------------------
    // Tries below maxConTry.
    bool canRetry(int split, int maxConTry) const;
    // The wait before the split's next attempt: 1, 2, 4, ... seconds after that many failed
    // ones in a row, at most 30; 0 when that attempt would be refused anyway (it then reports
    // the time-out at once). An attempt that stored bytes before it broke counts as the first
    // failure, so a server that accepts and drops is never asked again at once. A busy server's
    // own wait (SplitRecord::AskedWaitMs) takes the back-off's place.
    qint64 retryWait(int split, int maxConTry) const;
    void countAttempt(int split);
    // Every split starts a fresh count (a resume by the user is a new attempt).
    void freshAttempts();
    // An attempt starts now: its rate is measured from here.
    void beginRun(int split, qint64 now);
    // Bytes stored at the split's position, and done; progress past the furthest position
    // reached before starts a fresh count of attempts.
    void stored(int split, qint64 bytes);
    // Bytes came in on the split's connection, whatever becomes of them.
    void arrived(int split, qint64 bytes);
    // A second is over at `now`: the bytes of the next one are counted afresh, and what every
    // run's connection received so far is noted for its rate over the last SlowWindowMs.
    void endSecond(qint64 now);
    // Nothing flows any more (a pause, an end): no split has bytes of a second to show.
    void forgetSecond();
    void setMeter(int split, float percent, float rate);

    // ---- rows -----------------------------------------------------------------------------
    int rows() const { return int(m_rowSplit.size()); }
    // The split a row's connection works on now, or last worked on; -1 outside the rows.
    int splitOn(int row) const;
    // The row of a split's connection; -1 while the split waits for a free connection.
    int rowOf(int split) const { return int(m_rowSplit.indexOf(split)); }
    void seat(int row, int split) { m_rowSplit[row] = split; }
    // The splits on the rows, in row order.
    SplitTable rowSplits() const;
    // A row's split is complete: the rate its connection had on it is remembered for the
    // next split it takes.
    void rowDone(int row, qint64 now);
    // The split's rate on its current run, in bytes a second; for one that has stored nothing
    // yet, the rate its row's connection had on its last split. -1 when unknown (a run just
    // begun, with no past); 0 after a whole second without a byte.
    double runRate(int split, int row, qint64 now) const;
    // The rate at which the split's connection received bytes over the last SlowWindowMs of its
    // current run (over all of it while it is shorter), in bytes a second, from what endSecond()
    // noted; -1 before a whole second.
    double recentRate(int split, qint64 now) const;

    // ---- what a free connection does next -------------------------------------------------
    // Whether the connection of a split is connecting, connected or about to try again.
    using Running = std::function<bool(int split)>;
    struct Next
    {
        enum class Kind
        {
            Nothing,  // nothing worth taking over now
            Waiting,  // a split that waits for a connection takes the row
            TakeOver, // a far slower connection's split takes the row, from its position
            Cut,      // the remainder that would end the download last is halved
        };
        Kind What = Kind::Nothing;
        int Split = -1;            // Waiting, TakeOver: the split
        double Rate = 0;           // TakeOver: the slow connection's rate, bytes a second
        SplitPlan::RangeCut Range; // Cut: where
    };
    // For a row whose split is complete and whose connection is free: a split still waiting;
    // else the running split whose connection is far slower than the others (SplitPlan::
    // FarSlower: its rate over a whole SlowWindowMs against the others' recent rates and the
    // rates free rows had), the slowest of them; else with resplit, the second half of the
    // remainder of the running split that would end the download last (SplitPlan::ChooseCut,
    // with rates measured at now). Only with a plan. A slow connection is taken over with
    // re-splitting off too: no connection may hold a download.
    struct Policy
    {
        bool Resplit = true;      // halve remainders
        bool TakeOverSlow = true; // take over far slower connections
        qint64 MinKb = 10;        // the smallest split
    };
    Next nextFor(int row, qint64 now, const Running &running, const Policy &policy) const;
    // Puts the row to the work next names and returns the split it works on now: the waiting
    // split (its attempts counted afresh), the slow split (which leaves its row: the slow
    // connection must end), or the new record of the cut's second half.
    int take(int row, const Next &next);
    // The first row whose split is complete and whose connection is idle; -1 when none is.
    int freeRow(const Running &running) const;
    // After split 0's reply: the other splits to connect, each not running already and not
    // complete, a waiting one seated first on a free row (Rows: the rows that changed split).
    struct Seating
    {
        QList<int> Splits;
        QList<int> Rows;
    };
    Seating seatOthers(const Running &running);

    // A remainder its connection ends within this time is left to it: a new connection and
    // request would cost more than they save.
    static constexpr double ResplitMinSeconds = 0.5;
    // How long a connection's rate is watched before it may be judged far slower.
    static constexpr qint64 SlowWindowMs = 10000;

private:
    struct RateMark
    {
        qint64 At = 0;      // the clock's time
        qint64 Arrived = 0; // the split's Arrived then
    };
    void layRows(int maxRows);
    // The running split whose connection is far slower than the others, or -1.
    int slowSplit(int row, qint64 now, const Running &running, double *rate) const;

    SplitTable m_splits;
    int m_count = 1;
    qint64 m_total = 0;
    qint64 m_doneSize = 0;
    bool m_sizeKnown = false;
    bool m_planned = false;
    QList<int> m_rowSplit;          // row -> the split its connection works on
    QList<double> m_rowRate;        // row -> bytes a second on its last complete split
    QList<QList<RateMark>> m_marks; // split -> its current run's bytes, noted every second
};
