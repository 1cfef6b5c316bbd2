/*
 * Turns the menu's flags into text and back; a flag, its caption and its stored piece share one
 * index.
 */
#include "manager/LogOptions.h"

namespace LogOptions {

QStringList Captions()
{
    return QStringLiteral("&Reply Message|&Error Message|&Connect / Disconnect Message|"
                          "&Abort Message|&Sent Command|&Download Complete")
        .split(u'|');
}

void Apply(const QString &stored, Flags &flags)
{
    if (stored.isEmpty())
        return;
    const QStringList pieces = stored.split(u';');
    // Any piece other than exactly "1" clears its flag. The empty piece after Stored's last ";" is
    // a seventh one, which Count cuts off.
    for (int k = 0; k < Count && k < pieces.size(); ++k)
        flags[k] = pieces.at(k) == QLatin1String("1");
}

QString Stored(const Flags &flags)
{
    QString text;
    for (const bool on : flags)
        text += on ? QStringLiteral("1;") : QStringLiteral("0;");
    return text;
}

} // namespace LogOptions
