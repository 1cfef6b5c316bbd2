/*
 * Turns split positions, byte counts and rates into the figures and bracketed texts the panel
 * shows. splitPercent and splitRate give the numbers, and the text functions print theirs through
 * DisplayText::fixed with the locale the caller hands in. No state is kept, so a result follows
 * from the arguments alone.
 */
#include "panel/PanelTexts.h"

#include "platform/DisplayText.h"

namespace PanelTexts {

float splitPercent(const SplitRecord &split, float previous)
{
    // Offset 1000, EndMarker 5000 and CurPos 2000 give a size of 4000 and a share of 25.0. An
    // empty or reversed range is not divided by: it keeps `previous`, clamped like the rest.
    const qint64 size = split.EndMarker - split.Offset;
    double percent = previous;
    if (size > 0)
        percent = double(split.CurPos - split.Offset) / double(size) * 100.0;
    // A position before the range (a zeroed entry) is nothing done, never a negative share.
    return float(qBound(0.0, percent, 100.0));
}

float splitRate(qint64 secondBytes)
{
    // 1024 bytes to the kilobyte: 15360 bytes in the second give 15.0.
    return float(double(secondBytes) / 1024.0);
}

QString connectedMeter(float percent, const QString &sizeTag, float rate, const QLocale &locale)
{
    return QStringLiteral("[ ") + DisplayText::fixed(percent, 2, locale) + QStringLiteral("% of ") +
           sizeTag + QStringLiteral("][ ") + DisplayText::fixed(rate, 1, locale) +
           QStringLiteral("KB/Sec]");
}

QString soFarMeter(qint64 stored, float rate, const QLocale &locale)
{
    // 1048576 bytes to the megabyte: 1572864 stored bytes print as 1.50.
    return QStringLiteral("[ ") + DisplayText::fixed(double(stored) / 1048576.0, 2, locale) +
           QStringLiteral("MB so far][ ") + DisplayText::fixed(rate, 1, locale) +
           QStringLiteral("KB/Sec]");
}

QString notConnectedStatus(float percent, const QLocale &locale)
{
    return QStringLiteral("Not Connected.. (") + DisplayText::fixed(percent, 1, locale) +
           QStringLiteral("%)");
}

QString meterStatus(const QString &text)
{
    return u'[' + text + u']';
}

QString doneText(const QString &heading, qint64 doneSize, qint64 totalSize, const QLocale &locale)
{
    constexpr double MiB = 1048576.0;
    if (totalSize <= 0)
        return heading + QStringLiteral(" Done ") +
               DisplayText::fixed(double(doneSize) / MiB, 2, locale) + QStringLiteral("MB so far");
    // 3145728 of 12582912 bytes print as "3.00MB/12.00MB[ 25.0% Complete]".
    const double share = totalSize > 0 ? double(doneSize) / double(totalSize) * 100.0 : 0.0;
    return heading + QStringLiteral(" Done ") +
           DisplayText::fixed(double(doneSize) / MiB, 2, locale) + QStringLiteral("MB/") +
           DisplayText::fixed(double(totalSize) / MiB, 2, locale) + QStringLiteral("MB[ ") +
           DisplayText::fixed(share, 1, locale) + QStringLiteral("% Complete]");
}

QString headingFormat(int headingLength, ColourValue borderColor)
{
    // Signed, as the format language reads colours: a system colour (top bit set) stays one.
    return QStringLiteral("l=") + QString::number(headingLength) + QStringLiteral(",bc=") +
           QString::number(qint32(borderColor)) + QStringLiteral(",fc=16777215,font=b");
}

} // namespace PanelTexts
