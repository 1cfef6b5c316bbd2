#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

// The line rules shared by the program's own text files (session files, the file list):
// lines are written with CR LF and read at CR LF, a lone CR or a lone LF; readers strip
// leading and trailing spaces.
namespace ModFileTime {

inline const QByteArray LineEnd = QByteArrayLiteral("\r\n");

QStringList SplitLines(const QString &text);
QString TrimSpaces(QStringView line);

} // namespace ModFileTime
