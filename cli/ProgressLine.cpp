/*
 * Builds the text of the live progress line from byte counts and time marks. SpeedWindow keeps a
 * short list of marks and hands back its oldest; passed to progressLine as `since`, that mark sets
 * the span over which the speed is averaged. progressLine then joins sizes, speed, time left and
 * one bar per split into a single string. Nothing here reads a clock or writes to a terminal.
 */
#include "cli/ProgressLine.h"

namespace {

constexpr qint64 kWindowMs = 3000;
constexpr int kBarCells = 8;

QString splitBar(const SplitRecord &split)
{
    // With Offset 0, EndMarker 800 and CurPos 301, 300 bytes count as stored and 8 * 300 / 800
    // fills three cells: "[###.....]". An empty split draws no filled cell, which also avoids
    // dividing by zero.
    const qint64 size = split.EndMarker - split.Offset;
    const qint64 stored = qMax<qint64>(split.CurPos - split.Offset - 1, 0);
    const int filled = size > 0 ? int(qMin<qint64>(kBarCells * stored / size, kBarCells)) : 0;
    return u'[' + QString(filled, u'#') + QString(kBarCells - filled, u'.') + u']';
}

} // namespace

ProgressMark SpeedWindow::add(const ProgressMark &now)
{
    m_marks.append(now);
    // Two marks stay even when they lie more than three seconds apart, so a late call still has a
    // span to measure.
    while (m_marks.size() > 2 && now.AtMs - m_marks.first().AtMs > kWindowMs)
        m_marks.removeFirst();
    return m_marks.first();
}

QString sizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // The unit is chosen before rounding, so 1048575 bytes read "1024.0 KiB".
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KiB");
    if (bytes < qint64(1024) * 1024 * 1024)
        return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MiB");
    return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GiB");
}

QString progressLine(qint64 total, const ProgressMark &since, const ProgressMark &now,
                     const SplitTable &splits)
{
    const qint64 spanMs = now.AtMs - since.AtMs;
    // A download that starts over has fewer bytes than a moment ago: that is no speed.
    const double rate =
        spanMs > 0 ? qMax(double(now.Done - since.Done) * 1000.0 / double(spanMs), 0.0) : 0.0;

    QString line;
    if (total > 0)
        line += QString::number(100.0 * double(now.Done) / double(total), 'f', 1) +
                QStringLiteral("% ") + sizeText(now.Done) + u'/' + sizeText(total);
    else
        line += sizeText(now.Done);
    line += QStringLiteral("  ") + sizeText(qint64(rate)) + QStringLiteral("/s");
    if (total > 0 && rate > 0) {
        // 125 seconds become "2:05"; minutes are not split into hours. The floor of 0 covers a
        // Done beyond the total.
        const qint64 left = qMax<qint64>(qint64(double(total - now.Done) / rate), 0);
        line += QStringLiteral("  left %1:%2").arg(left / 60).arg(left % 60, 2, 10, QChar(u'0'));
    }
    for (const SplitRecord &split : splits)
        line += u' ' + splitBar(split);
    return line;
}
