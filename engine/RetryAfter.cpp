/*
 * Works out how long a busy server wants to be left alone. ForReply acts only on a 503 or 429: it
 * picks the Retry-After and Date values out of the header table, has Seconds turn them into a
 * wait, and answers with milliseconds, with a refusal worded by InWords when the wait is over the
 * limit, or with neither when no wait can be read.
 */
#include "engine/RetryAfter.h"

#include "engine/HttpDate.h"

#include <iterator>
#include <limits>

namespace RetryAfter {

std::optional<qint64> Seconds(QStringView value, QStringView replyDate, const QDateTime &nowUtc)
{
    const QStringView text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool digitsOnly = true;
    qint64 count = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            digitsOnly = false;
            break;
        }
        const int digit = c.unicode() - u'0';
        // The test comes before the multiplication because signed overflow is undefined. For the
        // digit 8 the bound is 922337203685477579, so a count of 922337203685477580 saturates, and
        // once at the maximum it stays there.
        count = count > (std::numeric_limits<qint64>::max() - digit) / 10
                    ? std::numeric_limits<qint64>::max()
                    : count * 10 + digit;
    }
    if (digitsOnly)
        return count;
    QDateTime due;
    if (!HttpDate::ParseHttpDate(text, due))
        return std::nullopt;
    QDateTime from;
    if (!HttpDate::ParseHttpDate(replyDate.trimmed(), from))
        from = nowUtc;
    // A date already past gives a negative difference, which becomes 0: no wait at all.
    return qMax<qint64>(from.secsTo(due), 0);
}

Answer ForReply(int statusCode, const QString &statusText, const HeaderTable &table,
                const QDateTime &nowUtc)
{
    Answer answer;
    answer.Busy = statusCode == 503 || statusCode == 429;
    if (!answer.Busy)
        return answer;
    QString value;
    QString date;
    bool valueSeen = false;
    bool dateSeen = false;
    for (qsizetype i = 1; i < table.size(); ++i) {
        const HeaderField &field = table.at(i);
        if (!valueSeen &&
            field.Name.compare(QLatin1String("Retry-After"), Qt::CaseInsensitive) == 0) {
            value = field.Value;
            valueSeen = true;
        } else if (!dateSeen &&
                   field.Name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0) {
            date = field.Value;
            dateSeen = true;
        }
    }
    const std::optional<qint64> seconds = Seconds(value, date, nowUtc);
    if (!seconds)
        return answer;
    if (*seconds > LongestWaitSeconds) {
        answer.TooLong = QStringLiteral("the server asks to wait ") + InWords(*seconds) +
                         QStringLiteral(" (") + QString::number(statusCode) + statusText + u')';
        return answer;
    }
    // The limit has already turned away a saturated count, so the product is 300000 at most.
    answer.WaitMs = *seconds * 1000;
    return answer;
}

QString InWords(qint64 seconds)
{
    struct Unit
    {
        qint64 Seconds;
        const char *Name;
    };
    static constexpr Unit units[] = {{86400, "d"}, {3600, "h"}, {60, "min"}, {1, "s"}};
    const qint64 s = qMax<qint64>(seconds, 0);
    // The largest unit that fits, and the next one down when it is not zero.
    for (size_t i = 0; i < std::size(units); ++i) {
        if (s < units[i].Seconds && i + 1 < std::size(units))
            continue;
        QString words = QString::number(s / units[i].Seconds) + u' ' + QLatin1String(units[i].Name);
        if (i + 1 < std::size(units)) {
            // For 7530 seconds the day is skipped, 7530 / 3600 gives 2 h and the remaining 330 /
            // 60 gives 5 min; the last 30 seconds are dropped.
            const qint64 rest = (s % units[i].Seconds) / units[i + 1].Seconds;
            if (rest > 0)
                words += u' ' + QString::number(rest) + u' ' + QLatin1String(units[i + 1].Name);
        }
        return words;
    }
    return QString();
}

} // namespace RetryAfter
