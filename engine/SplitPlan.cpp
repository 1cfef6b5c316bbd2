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

bool RangesTileFile(const SplitTable &splits, qint64 total)
{
    if (total < 0 || splits.isEmpty())
        return false;
    if (total == 0)
        return true;
    // Split 0's part is the local file itself, whose bytes sit at their final positions.
    if (splits.first().Offset != 0)
        return false;
    QList<const SplitRecord *> byOffset;
    byOffset.reserve(splits.size());
    for (const SplitRecord &split : splits)
        byOffset.append(&split);
    std::stable_sort(
        byOffset.begin(), byOffset.end(), [](const SplitRecord *a, const SplitRecord *b) {
            return a->Offset != b->Offset ? a->Offset < b->Offset : a->EndMarker < b->EndMarker;
        });
    qint64 expectedOffset = 0;
    for (const SplitRecord *split : byOffset) {
        if (split->Offset != expectedOffset || split->EndMarker < split->Offset)
            return false;
        if (split->CurPos < split->Offset + 1 || split->CurPos > split->EndMarker + 1)
            return false;
        expectedOffset = split->EndMarker;
    }
    return expectedOffset == total;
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
        if (mine > theirs || (mine == theirs && r.remaining() > best->remaining()) ||
            (mine == theirs && r.remaining() == best->remaining() && r.Split < best->Split))
            best = &r;
    }
    if (best == nullptr)
        return cut;
    cut.Split = best->Split;
    cut.At = best->CurPos - 1 + best->remaining() / 2;
    return cut;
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
    split.EndMarker = cut.At;
    splits.append(second);
    return int(splits.size() - 1);
}

} // namespace SplitPlan
