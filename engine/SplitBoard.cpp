#include "engine/SplitBoard.h"

#include "engine/SessionFile.h"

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
    layRows(maxRows);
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

qint64 SplitBoard::toJoin() const
{
    const SplitRecord &first = m_splits.at(0);
    return m_count > 1 ? qMax<qint64>(m_total - (first.EndMarker - first.Offset), 0) : 0;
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
}

void SplitBoard::stored(int split, qint64 bytes)
{
    SplitRecord &record = m_splits[split];
    record.CurPos += bytes;
    record.Received += bytes;
    record.SecondBytes += bytes;
    m_doneSize += bytes;
    if (m_total > 0 && m_doneSize > m_total)
        m_doneSize = m_total;
    if (bytes > 0)
        record.Tries = 0;
}

void SplitBoard::endSecond()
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

SplitBoard::Next SplitBoard::nextFor(int row, qint64 now, const Running &running, bool resplit,
                                     qint64 minKb) const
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
    if (!resplit)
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
        SplitPlan::ChooseCut(others, m_splits.size(), minKb, ResplitMinSeconds);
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
