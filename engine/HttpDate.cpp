#include "engine/HttpDate.h"

#include "platform/TextNumber.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

namespace HttpDate {

namespace {

// The leading number of a fixed-width field; 0 when it has none. Fields are at most a few
// digits wide, except the asctime year, which is bounded before it reaches an int.
qint64 fieldNumber(const QString &text)
{
    return TextNumber::leadingInteger(text);
}

// Characters from..to of text, counted from 1 as the date forms are described; empty where
// the text is shorter.
QString chars(const QString &text, int from, int to)
{
    return text.mid(from - 1, to - from + 1);
}

// Of the years ending in the two digits, the latest no more than 50 years after now.
qint64 fullYear(qint64 twoDigits, int currentYear)
{
    if (twoDigits < 0 || twoDigits > 99)
        return twoDigits;
    const qint64 limit = qint64(currentYear) + 50;
    return limit - ((limit - twoDigits) % 100 + 100) % 100;
}

struct Fields
{
    qint64 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

} // namespace

int DayIndex(QStringView name)
{
    static const char *const days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    const QString key = name.left(3).toString().toUpper();
    for (int i = 0; i < 7; ++i) {
        if (key == QLatin1String(days[i]))
            return i;
    }
    return 0;
}

int MonthIndex(QStringView name)
{
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const QString key = name.left(3).toString().toUpper();
    for (int i = 0; i < 12; ++i) {
        if (key == QLatin1String(months[i]))
            return i + 1;
    }
    return 0;
}

bool ParseHttpDate(QStringView textView, QDateTime &utc, int currentYear)
{
    const QString text = textView.toString();
    const qsizetype blank = text.indexOf(u' ');
    Fields f;
    // The day of week is read by every form but never checked against the date.
    if (blank == 4) {
        // RFC 1123: Sun, 06 Nov 1994 08:49:37 GMT
        f.day = fieldNumber(chars(text, 6, 7));
        f.month = MonthIndex(chars(text, 9, 11));
        f.year = fieldNumber(chars(text, 13, 16));
        f.hour = fieldNumber(chars(text, 18, 19));
        f.minute = fieldNumber(chars(text, 21, 22));
        f.second = fieldNumber(chars(text, 24, 25));
    } else if (blank == 3) {
        // asctime: Sun Nov  6 08:49:37 1994
        const QString rest = text.mid(4).trimmed();
        f.month = MonthIndex(rest.left(3));
        const QString dayOn = rest.mid(4).trimmed();
        const qsizetype dayEnd = dayOn.indexOf(u' ');
        f.day = fieldNumber(dayEnd < 0 ? dayOn : dayOn.left(dayEnd));
        const QString time = dayEnd < 0 ? QString() : dayOn.mid(dayEnd + 1);
        f.hour = fieldNumber(time.mid(0, 2));
        f.minute = fieldNumber(time.mid(3, 2));
        f.second = fieldNumber(time.mid(6, 2));
        f.year = fieldNumber(time.mid(9).trimmed());
    } else if (blank >= 5) {
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        const qsizetype comma = text.indexOf(u',');
        const QString rest = comma < 0 ? QString() : text.mid(comma + 1).trimmed();
        f.day = fieldNumber(rest.mid(0, 2));
        f.month = MonthIndex(rest.mid(3, 3));
        f.year =
            fullYear(fieldNumber(rest.mid(7, 2)),
                     currentYear > 0 ? currentYear : QDateTime::currentDateTimeUtc().date().year());
        const QString time = rest.mid(10).trimmed();
        f.hour = fieldNumber(time.mid(0, 2));
        f.minute = fieldNumber(time.mid(3, 2));
        f.second = fieldNumber(time.mid(6, 2));
    } else {
        return false;
    }

    if (f.year < 1601 || f.year > 9999 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 59 || f.month < 1 || f.month > 12 ||
        f.day < 1 || f.day > 31)
        return false;
    const QDate date(int(f.year), int(f.month), int(f.day));
    if (!date.isValid())
        return false;
    utc = QDateTime(date, QTime(int(f.hour), int(f.minute), int(f.second)), Qt::UTC);
    return utc.isValid();
}

int SetFileTimeFromHttpDate(const QString &path, QStringView date)
{
    QDateTime moment;
    if (!ParseHttpDate(date, moment))
        return 0;
    // Opened read-write without truncation, and never created: only its times change.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return 0;
    // Only the modification time is named, so the access time stays as it was.
    file.setFileTime(moment, QFileDevice::FileModificationTime);
    file.close();
    return 0;
}

} // namespace HttpDate
