#pragma once

#include <QString>
#include <QStringView>

class QDateTime;

// HTTP dates: reading the three forms of HTTP/1.1 and stamping a file's modification time with
// one.
namespace HttpDate {

// "SUN".."SAT" by their first three letters in any case: 0..6; anything else 0.
int DayIndex(QStringView name);

// "JAN".."DEC" by their first three letters in any case: 1..12; anything else 0.
int MonthIndex(QStringView name);

// Reads an HTTP/1.1 date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"); the moment is taken as UTC.
// False when the text is no date or its fields make no valid moment (years 1601 to 9999).
// A two-digit year is placed no more than 50 years after currentYear (0: this year).
bool ParseHttpDate(QStringView text, QDateTime &utc, int currentYear = 0);

// Gives the file the date's moment as its modification time and leaves its access time as
// it was. An unreadable date, a missing file or one that cannot be opened for writing are
// left alone. Always 0.
int SetFileTimeFromHttpDate(const QString &path, QStringView date);

} // namespace HttpDate
