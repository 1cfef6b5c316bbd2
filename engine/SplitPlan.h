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

// The local file for a URL when the host names none: folder + the text after the URL's last
// "/" (query included); folder + "_" + host + "_tmp.unk" when there is no such text, or when
// it could not name a file inside folder ("." or "..", or it holds a path separator).
QString TempFileName(const QString &folder, const QString &url);

// Checks that ranges read from a session file tile the file: split 0 starts at offset 0,
// each next one starts where the one before it ends, the last ends at total, and every
// position lies inside its range or just past it. A total of 0 (no plan yet) always passes.
bool RangesTileFile(const SplitTable &splits, qint64 total);

} // namespace SplitPlan
