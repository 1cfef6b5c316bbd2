#include "platform/DisplayText.h"

#include <QDateTime>
#include <QLocale>

namespace DisplayText {

QString fixed(double value, int decimals, const QLocale &locale)
{
    // A format such as "0.00" has no grouping separators, only the decimal one.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', decimals);
}

QString generalDateTime(const QDateTime &moment)
{
    return QLocale::system().toString(moment, QLocale::ShortFormat);
}

QString generalDateTimeNow()
{
    return generalDateTime(QDateTime::currentDateTime());
}

} // namespace DisplayText
