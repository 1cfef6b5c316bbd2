/*
 * Builds the status bar's line from a snapshot of the panels and the count of waiting links. Text
 * sums up the running panels in one pass, then joins the counts, the Speed and either a Duration
 * or a phrase that stands in for it.
 */
#include "manager/TransferSummary.h"

#include "platform/DisplayText.h"

#include <cmath>

namespace TransferSummary {

QString Speed(double bytesPerSecond)
{
    if (bytesPerSecond < 1024)
        return QString::number(qRound64(bytesPerSecond)) + QStringLiteral(" B/s");
    if (bytesPerSecond < 1024 * 1024)
        return DisplayText::fixed(bytesPerSecond / 1024, 1) + QStringLiteral(" KB/s");
    return DisplayText::fixed(bytesPerSecond / (1024 * 1024), 2) + QStringLiteral(" MB/s");
}

QString Duration(double seconds)
{
    // Rounded up before it is split, so that the units carry: 59.2 becomes 60 and reads "1 min 0
    // s". 7500 reads "2 h 05 min".
    const auto whole = qint64(std::ceil(seconds));
    if (whole < 60)
        return QString::number(whole) + QStringLiteral(" s");
    if (whole < 3600)
        return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    return QStringLiteral("%1 h %2 min")
        .arg(whole / 3600)
        .arg((whole % 3600) / 60, 2, 10, QChar(u'0'));
}

QString Text(const QList<Panel> &panels, int waiting)
{
    int running = 0;
    double speed = 0;
    qint64 left = 0;
    int paused = 0;
    bool sizesKnown = true;
    for (const Panel &panel : panels) {
        paused += !panel.running && panel.paused;
        if (!panel.running)
            continue;
        ++running;
        speed += panel.bytesPerSecond;
        sizesKnown = sizesKnown && panel.total > 0;
        // Held at zero for each panel, so that one whose done exceeds its total takes nothing off
        // what the others have left.
        left += qMax<qint64>(panel.total - panel.done, 0);
    }
    const QString pausedText = QString::number(paused) + QStringLiteral(" paused");
    if (running == 0 && waiting == 0)
        return paused == 0 ? QStringLiteral("No download running") : pausedText;
    QString text = QString::number(running) + QStringLiteral(" running");
    if (paused > 0)
        text += QStringLiteral(", ") + pausedText;
    if (waiting > 0)
        text += QStringLiteral(", ") + QString::number(waiting) + QStringLiteral(" waiting");
    text += QStringLiteral(" | ") + Speed(speed) + QStringLiteral(" | ");
    // Tested before the speed, which may already be zero once all bytes are in.
    if (running > 0 && sizesKnown && left == 0)
        return text + QStringLiteral("finishing");
    // The speed test also keeps the division below from dividing by zero.
    if (running == 0 || !sizesKnown || speed <= 0)
        return text + QStringLiteral("time left unknown");
    return text + Duration(double(left) / speed) + QStringLiteral(" left");
}

} // namespace TransferSummary
