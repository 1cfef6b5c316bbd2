/*
 * Plans how a file is cut into byte ranges, checks that a table of ranges covers the file, and
 * halves a running range. Offset counts bytes from 0 while CurPos and EndMarker count from 1, so a
 * range's EndMarker equals the next one's Offset and its size is a plain difference. ChooseCut
 * only picks a place and changes nothing; ApplyCut tests that cut against the table before it
 * appends the second half.
 */
#include "engine/SplitPlan.h"

#include "engine/Url.h"
#include "platform/DisplayText.h"

#include <algorithm>
#include <limits>

namespace SplitPlan {

QList<PlannedRange> PlanRanges(qint64 total, int maxSplit, qint64 minKb)
{
    const qint64 minBytes = minKb * 1024;
    qint64 k = qBound(1, maxSplit, 6);
    qint64 block = total / k;
    // Fewer ranges until each is large enough: 1,000,000 bytes with maxSplit 4 and minKb 300 need
    // 307,200 each, so 4 ranges of 250,000 become 3 of 333,333 with 1 byte over. The EndMarkers
    // are then 333,334, 666,667 and 1,000,000.
    while (k > 1 && block < minBytes) {
        --k;
        block = total / k;
    }
    const qint64 rest = total % k;
    QList<PlannedRange> ranges(k);
    for (qint64 i = 0; i < k; ++i) {
        PlannedRange &r = ranges[i];
        r.Offset = rest + block * i;
        r.CurPos = r.Offset + 1;
        r.EndMarker = rest + block * (i + 1);
    }
    // Split 0 starts at byte 0 and so takes the remainder.
    ranges[0].Offset = 0;
    ranges[0].CurPos = 1;
    return ranges;
}

QString PlannedSizeText(qint64 bytes, const QLocale &locale)
{
    return DisplayText::fixed(double(bytes) / 1048576.0, 1, locale) + QStringLiteral(" MB");
}

TileFault FirstTileFault(const SplitTable &splits, qint64 total)
{
    TileFault fault;
    if (total == 0)
        return fault;
    auto at = [&fault](TileFault::Kind what, int split) {
        fault.What = what;
        fault.Split = split;
        return fault;
    };
    for (int i = 0; i < splits.size(); ++i) {
        const SplitRecord &split = splits.at(i);
        // An empty range would let two others meet across it: a missing key read as 0 did.
        if (split.EndMarker <= split.Offset)
            return at(TileFault::Kind::NoBytes, i);
        // A position of EndMarker + 1 is a finished range and passes.
        if (split.CurPos < split.Offset + 1 || split.CurPos > split.EndMarker + 1)
            return at(TileFault::Kind::PositionOutside, i);
    }
    // Split 0's part is the local file itself, whose bytes sit at their final positions.
    if (splits.isEmpty() || splits.first().Offset != 0)
        return at(TileFault::Kind::FirstNotAtZero, 0);
    QList<int> byOffset;
    byOffset.reserve(splits.size());
    for (int i = 0; i < splits.size(); ++i)
        byOffset.append(i);
    // Indices are sorted, not records, so that a fault can name the record's place in the table.
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [&splits](int a, int b) { return splits.at(a).Offset < splits.at(b).Offset; });
    int before = -1;
    for (const int i : byOffset) {
        const qint64 expected = before < 0 ? 0 : splits.at(before).EndMarker;
        if (splits.at(i).Offset != expected) {
            // Split 0 is already known to start at 0, so only a negative offset can sort first and
            // end here.
            if (before < 0)
                return at(TileFault::Kind::FirstNotAtZero, i);
            fault.Before = before;
            fault.Expected = expected;
            return at(TileFault::Kind::NotWhereLastEnds, i);
        }
        before = i;
    }
    // A last range that runs past the total is reported as this kind too.
    if (splits.at(before).EndMarker != total) {
        fault.Expected = total;
        return at(TileFault::Kind::ShortOfTotal, before);
    }
    return fault;
}

bool RangesTileFile(const SplitTable &splits, qint64 total)
{
    // An empty table with a total of 0 has no fault above, but it tiles nothing and is refused
    // here.
    return total >= 0 && !splits.isEmpty() &&
           FirstTileFault(splits, total).What == TileFault::Kind::None;
}

RangeCut ChooseCut(const QList<RunningRange> &running, qsizetype recordCount, qint64 minKb,
                   double minSeconds)
{
    RangeCut cut;
    if (recordCount >= MaxSplitRecords)
        return cut;
    const qint64 least = 2 * minKb * 1024;
    const RunningRange *best = nullptr;
    // Remaining seconds, infinite for a split that has received nothing lately.
    auto secondsLeft = [](const RunningRange &r) {
        return r.BytesPerSecond > 0 ? double(r.remaining()) / r.BytesPerSecond
                                    : std::numeric_limits<double>::infinity();
    };
    for (const RunningRange &r : running) {
        if (r.Split < 0 || r.remaining() <= least || secondsLeft(r) <= minSeconds)
            continue;
        if (best == nullptr) {
            best = &r;
            continue;
        }
        const double mine = secondsLeft(r);
        const double theirs = secondsLeft(*best);
        // Two stalled splits are both infinite and so compare equal, which leaves the choice to
        // their remainders.
        if (mine > theirs || (mine == theirs && r.remaining() > best->remaining()) ||
            (mine == theirs && r.remaining() == best->remaining() && r.Split < best->Split))
            best = &r;
    }
    if (best == nullptr)
        return cut;
    cut.Split = best->Split;
    // With CurPos 101 and EndMarker 1000, 900 bytes remain and At is 100 + 450 = 550: the split
    // keeps 101..550 and the new record takes 551..1000.
    cut.At = best->CurPos - 1 + best->remaining() / 2;
    return cut;
}

bool FarSlower(double bytesPerSecond, QList<double> othersBytesPerSecond)
{
    if (othersBytesPerSecond.isEmpty() || bytesPerSecond < 0)
        return false;
    std::sort(othersBytesPerSecond.begin(), othersBytesPerSecond.end());
    const qsizetype n = othersBytesPerSecond.size();
    const double median =
        n % 2 ? othersBytesPerSecond.at(n / 2)
              : (othersBytesPerSecond.at(n / 2 - 1) + othersBytesPerSecond.at(n / 2)) / 2;
    constexpr double kShare = 20.0;
    constexpr double kLeast = 1024.0;
    // The second test matters for medians from 1,024 up to 20,480, whose twentieth is below 1,024:
    // against a median of 10,000 a rate of 800 is above the share of 500, yet counts as far
    // slower.
    return bytesPerSecond < median / kShare || (bytesPerSecond < kLeast && median >= kLeast);
}

int ApplyCut(SplitTable &splits, const RangeCut &cut)
{
    if (!cut.valid() || cut.Split >= splits.size() || splits.size() >= MaxSplitRecords)
        return -1;
    SplitRecord &split = splits[cut.Split];
    // Both halves keep at least one byte, so no record is left empty.
    if (cut.At < split.CurPos || cut.At >= split.EndMarker)
        return -1;
    SplitRecord second;
    second.Offset = cut.At;
    second.CurPos = cut.At + 1;
    second.EndMarker = split.EndMarker;
    // Written before the append, which may move the records and leave the reference dangling.
    split.EndMarker = cut.At;
    splits.append(second);
    return int(splits.size() - 1);
}

} // namespace SplitPlan
