/*
 * Converts between typed speed limits and whole bytes a second, and words a rate for display. Ask
 * joins the steps: Field fills the input box, Parse reads the answer, and a refused answer is
 * shown to the user and yields no value. A Parsed with Rate 0 means no limit only while Error is
 * empty, so Error must be checked first.
 */
#include "engine/SpeedLimit.h"

#include "engine/TokenBucket.h"
#include "platform/DisplayText.h"
#include "platform/UserPrompt.h"

#include <QRegularExpression>

#include <cmath>

namespace SpeedLimit {

Parsed Parse(const QString &text)
{
    const QString given = text.trimmed();
    if (given.isEmpty() || given == QLatin1String("0") ||
        given.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return {};
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*([kKmM]?)$"));
    const QRegularExpressionMatch match = form.match(given);
    Parsed parsed;
    if (!match.hasMatch()) {
        parsed.Error = QStringLiteral("Invalid speed limit \"") + given +
                       QStringLiteral("\": give bytes a second, with k for 1024 or M for "
                                      "1048576 (200k, 1.5M), or none");
        return parsed;
    }
    const QString unit = match.captured(2).toLower();
    const double scale = unit == QLatin1String("m")   ? 1048576.0
                         : unit == QLatin1String("k") ? 1024.0
                                                      : 1.0;
    // "1.5k" gives 1536. "0.4" and "0k" round to 0 and are refused below, not taken as no limit.
    const double rate = std::round(match.captured(1).toDouble() * scale);
    // Both bounds are tested on the double, as casting a value beyond qint64's range is undefined.
    if (rate < 1.0)
        parsed.Error = QStringLiteral("Invalid speed limit \"") + given +
                       QStringLiteral("\": at least 1 byte a second, or none");
    else if (rate > double(TokenBucket::MaxRate))
        parsed.Error = QStringLiteral("Invalid speed limit \"") + given +
                       QStringLiteral("\": at most 1048576M, or none");
    else
        parsed.Rate = qint64(rate);
    return parsed;
}

QString Field(qint64 rate)
{
    if (rate <= 0)
        return QString();
    // M goes first, since its multiples also divide by 1024. 1572864 is no whole M and becomes
    // "1536k", so nothing is rounded away.
    if (rate % 1048576 == 0)
        return QString::number(rate / 1048576) + u'M';
    if (rate % 1024 == 0)
        return QString::number(rate / 1024) + u'k';
    return QString::number(rate);
}

// For display only: Parse refuses the "/Sec" endings.
QString Shown(qint64 rate, const QLocale &locale)
{
    if (rate <= 0)
        return QStringLiteral("none");
    if (rate < 1024)
        return QString::number(rate) + QStringLiteral(" B/Sec");
    if (rate < 1048576)
        return DisplayText::fixed(double(rate) / 1024.0, 1, locale) + QStringLiteral(" KB/Sec");
    return DisplayText::fixed(double(rate) / 1048576.0, 1, locale) + QStringLiteral(" MB/Sec");
}

std::optional<qint64> Ask(UserPrompt &prompt, const QString &question, qint64 current)
{
    const std::optional<QString> answer =
        prompt.askText(question, QStringLiteral("Speed limit"), Field(current));
    // Cancelling differs from an emptied box, which parses to 0 and lifts the limit.
    if (!answer)
        return std::nullopt;
    const Parsed parsed = Parse(*answer);
    if (!parsed.Error.isEmpty()) {
        prompt.notify(parsed.Error, QString(), UserPrompt::Icon::Error);
        return std::nullopt;
    }
    return parsed.Rate;
}

} // namespace SpeedLimit
