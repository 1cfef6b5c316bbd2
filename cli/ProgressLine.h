#pragma once

#include "engine/SessionTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// How far the download was at one moment: the bytes stored and the milliseconds since the run
// began. Time comes in from the caller, so that speed and time left need no clock to test.
struct ProgressMark
{
    qint64 AtMs = 0;
    qint64 Done = 0;
};

// The marks of the last three seconds: speed is measured over them, so that one burst or one
// quiet moment does not swing the figure. It always keeps the last two marks.
class SpeedWindow final
{
public:
    // Takes the newest mark and answers the oldest one still in the window.
    ProgressMark add(const ProgressMark &now);

private:
    QList<ProgressMark> m_marks;
};

// "512 B", "1.5 KiB", "2.25 MiB", "3.00 GiB".
QString sizeText(qint64 bytes);

// The live line of a terminal: percent and sizes, the speed from `since` to `now`, the time
// left, one bar of eight cells per split. A total of 0 is unknown: no percent, no time left;
// without speed there is no time left either.
QString progressLine(qint64 total, const ProgressMark &since, const ProgressMark &now,
                     const SplitTable &splits);
