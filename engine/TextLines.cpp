/*
 * Cuts text into lines without their line ends and strips spaces, leaving tabs and other white
 * space alone.
 */
#include "engine/TextLines.h"

namespace ModFileTime {

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Only text after the last line end makes a further line: "a\r\n\nb" gives "a", "" and "b",
    // while "a\n" gives just "a".
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString TrimSpaces(QStringView line)
{
    qsizetype from = 0;
    qsizetype to = line.size();
    while (from < to && line[from] == u' ')
        ++from;
    while (to > from && line[to - 1] == u' ')
        --to;
    return line.sliced(from, to - from).toString();
}

} // namespace ModFileTime
