#pragma once

#include <QLocale>
#include <QString>

class QDateTime;

// Texts shown to the user in the user's own conventions.
namespace DisplayText {

// value with exactly `decimals` decimals, rounded, with the user's decimal separator.
QString fixed(double value, int decimals, const QLocale &locale = QLocale::system());

// The system's general date-and-time text, as used in file headers and log lines.
QString generalDateTime(const QDateTime &moment);
QString generalDateTimeNow();

} // namespace DisplayText
