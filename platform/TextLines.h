#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// The text rules shared by the program's own text files (session files, the file list, the
// log file, URL and agent lists): lines are written with CR LF and read at CR LF, a lone CR
// or a lone LF; readers strip leading and trailing spaces.
namespace TextLines {

inline const QByteArray LineEnd = QByteArrayLiteral("\r\n");

QStringList SplitLines(const QString &text);
QString TrimSpaces(QStringView line);

// Whether text holds a control character (a line feed, a tab, an escape: Unicode's Cc). No
// file name, folder or one-line value the user gives needs one, and one in a file name splits
// the lines of the files that record it.
bool HoldsControl(QStringView text);

// Shrinks every run of the character vbCharB to one ("a//b" with '/' is "a/b").
QString RemoveMultiChar(const QString &sStr, int vbCharB);

} // namespace TextLines
