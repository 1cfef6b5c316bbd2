#pragma once

#include "engine/SessionTypes.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QtGlobal>

// How a file is divided into byte ranges, and where a download without a named destination
// is stored: pure functions, so that the engine's tables can be checked by a table test.
namespace SplitPlan {

struct PlannedRange
{
    qint64 Offset = 0;    // first byte, counted from 0
    qint64 CurPos = 1;    // position of the next byte to receive, counted from 1
    qint64 EndMarker = 0; // last position of the range, inclusive
    qint64 size() const { return EndMarker - Offset; }
};

// Divides total bytes into at most maxSplit ranges of at least minKb * 1024 bytes each
// (fewer when the file is small; always at least one). Every range but the first has the
// same size; the first also carries the remainder, so it starts at byte 0 and the last ends
// at byte total - 1. A total of 0 gives one empty range.
QList<PlannedRange> PlanRanges(qint64 total, int maxSplit, qint64 minKb);

// The size tag of a meter row: megabytes with one decimal (the user's decimal separator)
// and " MB".
QString PlannedSizeText(qint64 bytes, const QLocale &locale = QLocale::system());

// The first reason ranges read from a session file do not tile the file, or None. Each range
// holds at least one byte and its position lies inside it or just past it (checked in record
// order); split 0 starts at offset 0 (its part is the local file itself); taken in the order of
// their offsets (a re-split appends its second half as a new record, so records need not be in
// file order) each range starts where the one before it ends, and the last ends at total. A
// total of 0 (no plan yet) always passes.
struct TileFault
{
    enum class Kind
    {
        None,
        NoBytes,          // EndMarker is not past Offset
        PositionOutside,  // CurPos outside Offset + 1 .. EndMarker + 1
        FirstNotAtZero,   // split 0, or the first range in file order, does not start at 0
        NotWhereLastEnds, // a gap or an overlap after the range of split Before
        ShortOfTotal,     // the last range in file order does not end at the total
    };
    Kind What = Kind::None;
    int Split = -1;      // the record at fault
    int Before = -1;     // NotWhereLastEnds: the record whose range comes before it
    qint64 Expected = 0; // NotWhereLastEnds: that range's end; ShortOfTotal: the total
};
TileFault FirstTileFault(const SplitTable &splits, qint64 total);
// No fault, and a total that is not negative.
bool RangesTileFile(const SplitTable &splits, qint64 total);

// The most split records one download holds: the planned ones (at most six) and those that
// re-splitting adds. Part files go up to _PART_16.
constexpr int MaxSplitRecords = 16;

// A split whose connection is fetching its range, as re-splitting sees it.
struct RunningRange
{
    int Split = -1;
    qint64 CurPos = 1;         // next position to receive, counted from 1
    qint64 EndMarker = 0;      // last position of its range, inclusive
    double BytesPerSecond = 0; // its current rate; 0 when nothing came in its last window
    qint64 remaining() const { return EndMarker - CurPos + 1; }
};

// Where a running split's remainder is halved: the split keeps CurPos..At (At becomes its
// EndMarker), and a new record takes At + 1..the old EndMarker (its Offset is At).
struct RangeCut
{
    int Split = -1; // -1: nothing to halve
    qint64 At = 0;
    bool valid() const { return Split >= 0; }
};

// The remainder to halve when a connection has fallen free: of the running splits with more
// than twice minKb * 1024 bytes left, the one that would end the download last at its current
// rate (largest remaining bytes / rate; a split that received nothing lately counts as the
// slowest of all), ties going to the larger remainder, then to the lower index. None when the
// table already holds MaxSplitRecords records or no remainder is large enough. A remainder
// that its split ends within minSeconds is left alone too: a new connection would cost more
// than it saves. The running split keeps the smaller half when the remainder is odd.
RangeCut ChooseCut(const QList<RunningRange> &running, qsizetype recordCount, qint64 minKb,
                   double minSeconds = 0.0);

// Whether a connection is far slower than the others, so that a free one should take over its
// whole remainder: its rate is below a twentieth of the median of the others' rates, or below
// 1 KiB/s while that median is at least 1 KiB/s (the others do run at a real pace). Rates in
// bytes a second; no others, no verdict.
bool FarSlower(double bytesPerSecond, QList<double> othersBytesPerSecond);

// Lowers the cut split's EndMarker to cut.At and appends the record of the second half. Returns
// the new record's index, or -1 (the table unchanged) when the cut is not valid, the table is
// full, or cut.At does not lie inside the split's remainder with at least one byte on each side.
int ApplyCut(SplitTable &splits, const RangeCut &cut);

} // namespace SplitPlan
