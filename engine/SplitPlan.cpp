#include "engine/SplitPlan.h"

#include "engine/HttpRequest.h"
#include "platform/DisplayText.h"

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

QString TempFileName(const QString &folder, const QString &url)
{
    const qsizetype slash = url.lastIndexOf(u'/');
    QString name = slash < 0 ? QString() : url.mid(slash + 1);
    // A name that would point at the folder itself, its parent or another folder is no
    // file name: the host's name is used instead.
    const bool usable = !name.isEmpty() && name != QLatin1String(".") &&
                        name != QLatin1String("..") && !name.contains(u'/') &&
                        !name.contains(u'\\');
    if (usable)
        return folder + name;
    QString host = HttpRequest::ParseUrl(url.trimmed()).Host;
    host.replace(u'\\', u'_');
    return folder + u'_' + host + QStringLiteral("_tmp.unk");
}

bool RangesTileFile(const SplitTable &splits, qint64 total)
{
    if (total < 0 || splits.isEmpty())
        return false;
    if (total == 0)
        return true;
    qint64 expectedOffset = 0;
    for (const SplitRecord &split : splits) {
        if (split.Offset != expectedOffset || split.EndMarker < split.Offset)
            return false;
        if (split.CurPos < split.Offset + 1 || split.CurPos > split.EndMarker + 1)
            return false;
        expectedOffset = split.EndMarker;
    }
    return expectedOffset == total;
}

} // namespace SplitPlan
