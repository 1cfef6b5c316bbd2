#include "engine/SplitBoard.h"

#include "engine/SessionFile.h"
#include "engine/TailCheck.h"
#include "platform/TextNumber.h"

SplitBoard::SplitBoard()
{
    forgetFile();
}

void SplitBoard::setSize(qint64 total, bool known)
{
    m_total = total;
    m_sizeKnown = m_sizeKnown || known;
}

void SplitBoard::sizeFromClose()
{
    SplitRecord &first = m_splits[0];
    m_total = first.CurPos - 1;
    first.EndMarker = m_total;
    m_doneSize = m_total;
    m_sizeKnown = true;
}

void SplitBoard::forgetFile()
{
    m_splits = SplitTable{SplitRecord()};
    m_splits[0].CurPos = 1;
    m_count = 1;
    m_total = 0;
    m_doneSize = 0;
    m_sizeKnown = false;
    m_planned = false;
    m_rowSplit = {0};
    m_rowRate = {0.0};
    m_marks.clear();
}

void SplitBoard::plan(qint64 total, int maxSplit, qint64 minKb, bool wholeFileReply)
{
    // A server that answered the range with the whole file ignores ranges: more connections
    // would only fetch the file again from its start.
    const QList<SplitPlan::PlannedRange> ranges =
        SplitPlan::PlanRanges(total, wholeFileReply ? 1 : maxSplit, minKb);
    m_count = int(ranges.size());
    m_splits.resize(m_count);
    for (int i = 0; i < m_count; ++i) {
        SplitRecord &split = m_splits[i];
        split.Offset = ranges.at(i).Offset;
        split.CurPos = ranges.at(i).CurPos;
        split.EndMarker = ranges.at(i).EndMarker;
    }
    m_total = total;
    m_planned = total > 0;
    // Split 0's run began before the plan, with the first request, and goes on.
    m_marks.resize(qMin<qsizetype>(m_marks.size(), 1));
    layRows(maxSplit);
}

void SplitBoard::restore(qint64 total, const SplitTable &splits, qint64 doneSize, int maxRows)
{
    m_splits = splits;
    m_count = int(splits.size());
    m_total = total;
    m_doneSize = doneSize;
    m_planned = total > 0;
    m_sizeKnown = m_planned;
    m_marks.clear();
    layRows(maxRows);
}

bool SplitBoard::resume(qint64 total, const SplitTable &splits, qint64 doneSize, int maxRows)
{
    if (total <= 0) {
        forgetFile();
        return false;
    }
    restore(total, splits, doneSize, maxRows);
    doubtTails();
    return true;
}

void SplitBoard::layRows(int maxRows)
{
    // A session with more splits than connections (re-split before) puts the unfinished ones
    // on the rows first; the others wait for a free connection.
    const int rowCount = qMin(m_count, qMax(maxRows, 1));
    m_rowSplit = {0};
    for (const bool unfinished : {true, false}) {
        for (int i = 1; i < m_count && m_rowSplit.size() < rowCount; ++i) {
            const SplitRecord &split = m_splits.at(i);
            if ((split.CurPos <= split.EndMarker) == unfinished && !m_rowSplit.contains(i))
                m_rowSplit.append(i);
        }
    }
    m_rowRate = QList<double>(m_rowSplit.size(), 0.0);
}

void SplitBoard::backToOneRow()
{
    m_count = 1;
    m_rowSplit = {0};
    m_rowRate = {0.0};
}

void SplitBoard::wholeFileOnOne()
{
    SplitRecord first = m_splits.at(0);
    first.Offset = 0;
    first.EndMarker = m_total;
    m_splits = SplitTable{first};
    backToOneRow();
    m_doneSize = qMin(storedBytes(), m_total);
}

bool SplitBoard::done(int split) const
{
    const SplitRecord &record = m_splits.at(split);
    // A range of 0 bytes is complete only for a file known to be empty: a size told without a
    // plan leaves the split's range empty, and none of the file stored.
    return record.CurPos > record.EndMarker &&
           (record.EndMarker > 0 || (sizeKnown() && m_total == 0));
}

bool SplitBoard::allDone() const
{
    if (!sizeKnown())
        return false;
    for (int i = 0; i < m_count && i < m_splits.size(); ++i) {
        if (!done(i))
            return false;
    }
    return true;
}

qint64 SplitBoard::storedBytes() const
{
    qint64 stored = 0;
    for (const SplitRecord &split : m_splits)
        stored += qMax<qint64>(split.CurPos - split.Offset - 1, 0);
    return stored;
}

qint64 SplitBoard::toJoin(qint64 localLength) const
{
    const SplitRecord &first = m_splits.at(0);
    const qint64 joined = done(0) ? qMax(localLength, first.EndMarker) : first.EndMarker;
    qint64 bytes = 0;
    for (int i = 1; i < m_count && i < m_splits.size(); ++i)
        bytes += qMax<qint64>(m_splits.at(i).EndMarker - qMax(m_splits.at(i).Offset, joined), 0);
    return bytes;
}

float SplitBoard::checkMarkers(const QString &localFile)
{
    SessionFile::CheckMarkers(localFile, m_splits);
    SessionInfo info;
    info.TotalSize = m_total;
    info.SplitCount = qint16(m_count);
    SessionFile::ComputeProgress(info, m_splits);
    m_doneSize = info.DoneSize;
    return info.Percent;
}

void SplitBoard::doubtTails()
{
    for (int i = 0; i < m_splits.size(); ++i)
        doubtTail(i);
}

void SplitBoard::doubtTail(int split)
{
    SplitRecord &record = m_splits[split];
    const bool holdsBytes = record.CurPos > record.Offset + 1;
    record.Tail = holdsBytes && !done(split) ? TailProof::Due : TailProof::Trusted;
}

qint64 SplitBoard::tailOverlap(int split) const
{
    const SplitRecord &record = m_splits.at(split);
    return record.Tail == TailProof::Due ? TailCheck::OverlapFor(record.CurPos - record.Offset - 1)
                                         : 0;
}

void SplitBoard::tailChecked(int split, bool same)
{
    SplitRecord &record = m_splits[split];
    record.Tail = same ? TailProof::Same : TailProof::Different;
    if (same)
        return;
    record.CurPos = record.Offset + 1;
    record.Reached = record.CurPos; // the range's bytes from now on are progress again
    m_doneSize = qMin(storedBytes(), m_total > 0 ? m_total : storedBytes());
}

bool SplitBoard::canRetry(int split, int maxConTry) const
{
    return m_splits.at(split).Tries < maxConTry;
}

qint64 SplitBoard::retryWait(int split, int maxConTry) const
{
    const int tries = m_splits.at(split).Tries;
    if (tries + 1 >= maxConTry)
        return 0;
    if (m_splits.at(split).AskedWaitMs >= 0)
        return m_splits.at(split).AskedWaitMs; // a busy server said how long
    constexpr qint64 kLongestMs = 30000;
    return qMin<qint64>(qint64(1000) << qBound(0, tries - 1, 5), kLongestMs);
}

void SplitBoard::countAttempt(int split)
{
    SplitRecord &record = m_splits[split];
    if (record.Tries < 255)
        ++record.Tries;
}

void SplitBoard::freshAttempts()
{
    for (SplitRecord &split : m_splits)
        split.Tries = 0;
}

void SplitBoard::beginRun(int split, qint64 now)
{
    SplitRecord &record = m_splits[split];
    record.RunStartMs = now;
    record.RunStartReceived = record.Received;
    if (m_marks.size() < m_splits.size())
        m_marks.resize(m_splits.size());
    m_marks[split] = {{now, record.Arrived}};
}

void SplitBoard::stored(int split, qint64 bytes)
{
    SplitRecord &record = m_splits[split];
    record.CurPos += bytes; // a position, bounded by the file's size
    record.Received = TextNumber::saturatingAdd(record.Received, bytes);
    record.SecondBytes = TextNumber::saturatingAdd(record.SecondBytes, bytes);
    m_doneSize = TextNumber::saturatingAdd(m_doneSize, bytes);
    if (m_total > 0 && m_doneSize > m_total)
        m_doneSize = m_total;
    // Bytes stored again after a retry (a reply without a length starts at byte 0 each time)
    // are no progress: only new ones start a fresh count of attempts.
    if (bytes > 0 && record.CurPos > record.Reached) {
        record.Reached = record.CurPos;
        record.Tries = 0;
    }
}

void SplitBoard::arrived(int split, qint64 bytes)
{
    SplitRecord &record = m_splits[split];
    record.Arrived = TextNumber::saturatingAdd(record.Arrived, bytes);
}

void SplitBoard::endSecond(qint64 now)
{
    for (int i = 0; i < m_splits.size(); ++i) {
        SplitRecord &split = m_splits[i];
        split.SecondBytes = 0;
        if (i >= m_marks.size() || m_marks.at(i).isEmpty())
            continue;
        QList<RateMark> &marks = m_marks[i];
        marks.append({now, split.Arrived});
        // The latest mark at or before the window's start is all that is needed of the past.
        while (marks.size() > 2 && marks.at(1).At <= now - SlowWindowMs)
            marks.removeFirst();
    }
}

void SplitBoard::forgetSecond()
{
    for (SplitRecord &split : m_splits)
        split.SecondBytes = 0;
}

void SplitBoard::setMeter(int split, float percent, float rate)
{
    if (!has(split))
        return; // a view that called back into the engine may have changed the table
    m_splits[split].Percent = percent;
    m_splits[split].Rate = rate;
}

int SplitBoard::splitOn(int row) const
{
    return row >= 0 && row < m_rowSplit.size() ? m_rowSplit.at(row) : -1;
}

SplitTable SplitBoard::rowSplits() const
{
    SplitTable out;
    for (const int split : m_rowSplit) {
        if (has(split))
            out.append(m_splits.at(split));
    }
    return out;
}

void SplitBoard::rowDone(int row, qint64 now)
{
    if (row >= 0 && row < m_rowRate.size())
        m_rowRate[row] = runRate(m_rowSplit.at(row), row, now);
}

double SplitBoard::runRate(int split, int row, qint64 now) const
{
    const SplitRecord &record = m_splits.at(split);
    if (record.RunStartMs < 0)
        return -1.0;
    const qint64 bytes = record.Received - record.RunStartReceived;
    const qint64 ms = now - record.RunStartMs;
    if (bytes <= 0) {
        if (row >= 0 && row < m_rowRate.size() && m_rowRate.at(row) > 0)
            return m_rowRate.at(row);
        // Nothing for a whole second is a stall; before that, nothing is known yet.
        return ms >= 1000 ? 0.0 : -1.0;
    }
    return double(bytes) * 1000.0 / double(qMax<qint64>(ms, 1));
}

double SplitBoard::recentRate(int split, qint64 now) const
{
    if (split < 0 || split >= m_marks.size() || m_marks.at(split).isEmpty())
        return -1.0;
    const QList<RateMark> &marks = m_marks.at(split);
    RateMark from = marks.first();
    for (const RateMark &mark : marks) {
        if (mark.At <= now - SlowWindowMs)
            from = mark;
    }
    const qint64 ms = now - from.At;
    if (ms < 1000)
        return -1.0;
    return double(m_splits.at(split).Arrived - from.Arrived) * 1000.0 / double(ms);
}

int SplitBoard::slowSplit(int row, qint64 now, const Running &running, double *rate) const
{
    // What each connection manages: the running ones lately, the free ones on their last split.
    QList<double> rates(rows(), -1.0);
    for (int other = 0; other < rows(); ++other) {
        const int i = m_rowSplit.at(other);
        if (has(i) && !done(i) && running(i))
            rates[other] = recentRate(i, now);
        else if (m_rowRate.at(other) > 0)
            rates[other] = m_rowRate.at(other);
    }
    int slowest = -1;
    for (int other = 0; other < rows(); ++other) {
        const int i = m_rowSplit.at(other);
        if (other == row || !has(i) || done(i) || !running(i))
            continue;
        const SplitRecord &record = m_splits.at(i);
        // Judged only on a whole window: a connection finds its pace in its first seconds.
        if (record.RunStartMs < 0 || now - record.RunStartMs < SlowWindowMs)
            continue;
        QList<double> others;
        for (int k = 0; k < rows(); ++k) {
            if (k != other && rates.at(k) >= 0)
                others.append(rates.at(k));
        }
        if (!SplitPlan::FarSlower(rates.at(other), others))
            continue;
        if (slowest < 0 || rates.at(other) < *rate) {
            slowest = i;
            *rate = rates.at(other);
        }
    }
    return slowest;
}

SplitBoard::Next SplitBoard::nextFor(int row, qint64 now, const Running &running,
                                     const Policy &policy) const
{
    Next next;
    if (row < 0 || row >= rows() || !m_planned || m_total <= 0)
        return next;
    // Splits of a session that has more of them than connections wait for a free one, with
    // re-splitting on or off.
    for (int i = 0; i < m_count; ++i) {
        if (rowOf(i) < 0 && !done(i)) {
            next.What = Next::Kind::Waiting;
            next.Split = i;
            return next;
        }
    }
    if (const int slow = policy.TakeOverSlow ? slowSplit(row, now, running, &next.Rate) : -1;
        slow >= 0) {
        next.What = Next::Kind::TakeOver;
        next.Split = slow;
        return next;
    }
    if (!policy.Resplit)
        return next;
    QList<SplitPlan::RunningRange> others;
    for (int other = 0; other < rows(); ++other) {
        const int i = m_rowSplit.at(other);
        if (other == row || done(i) || !running(i))
            continue;
        SplitPlan::RunningRange range;
        range.Split = i;
        range.CurPos = m_splits.at(i).CurPos;
        range.EndMarker = m_splits.at(i).EndMarker;
        range.BytesPerSecond = runRate(i, other, now);
        if (range.BytesPerSecond >= 0)
            others.append(range);
    }
    const SplitPlan::RangeCut cut =
        SplitPlan::ChooseCut(others, m_splits.size(), policy.MinKb, ResplitMinSeconds);
    if (!cut.valid())
        return next;
    next.What = Next::Kind::Cut;
    next.Range = cut;
    return next;
}

int SplitBoard::take(int row, const Next &next)
{
    switch (next.What) {
    case Next::Kind::Nothing:
        return -1;
    case Next::Kind::Waiting:
        seat(row, next.Split);
        m_splits[next.Split].Tries = 0;
        return next.Split;
    case Next::Kind::TakeOver: {
        // The rows trade splits: the free row continues the slow one's, the slow row is left
        // with the complete one. What the slow connection managed is no measure of a new one.
        const int slowRow = rowOf(next.Split);
        if (slowRow < 0 || slowRow == row)
            return -1;
        seat(slowRow, m_rowSplit.at(row));
        seat(row, next.Split);
        m_rowRate[slowRow] = 0.0;
        m_splits[next.Split].Tries = 0;
        return next.Split;
    }
    case Next::Kind::Cut:
        break;
    }
    // The running split's end is lowered here, before the new request goes out: what it still
    // receives past the cut is never stored (the part writer keeps a reply inside its range).
    const int added = SplitPlan::ApplyCut(m_splits, next.Range);
    if (added < 0)
        return -1;
    m_count = int(m_splits.size());
    seat(row, added);
    return added;
}

SplitBoard::Seating SplitBoard::seatOthers(const Running &running)
{
    Seating out;
    for (int i = 1; i < m_count; ++i) {
        // Split 0 answers again after each of its reconnects: a split still at work keeps its
        // connection and what it has in flight.
        if (running(i))
            continue;
        if (rowOf(i) < 0) {
            if (done(i))
                continue;
            // A row whose split is complete and whose connection is idle takes this one.
            const int free = freeRow(running);
            if (free < 0)
                continue;
            seat(free, i);
            out.Rows.append(free);
        }
        out.Splits.append(i);
    }
    return out;
}

int SplitBoard::freeRow(const Running &running) const
{
    for (int row = 0; row < rows(); ++row) {
        const int split = m_rowSplit.at(row);
        if (done(split) && !running(split))
            return row;
    }
    return -1;
}
