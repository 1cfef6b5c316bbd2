/*
 * Splits, trims, checks and condenses text by scanning it character by character, without keeping
 * any state between calls.
 */
#include "platform/TextLines.h"

namespace TextLines {

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one line end: in "a\r\nb" the LF is skipped and the next line starts at
        // 3, giving "a" and "b" without an empty line between.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // A final line end adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty
    // one.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

bool HoldsControl(QStringView text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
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

QString RemoveMultiChar(const QString &sStr, int vbCharB)
{
    QString out;
    out.reserve(sStr.size());
    for (qsizetype i = 0; i < sStr.size(); ++i) {
        if (sStr.at(i).unicode() == vbCharB && i > 0 && sStr.at(i - 1).unicode() == vbCharB)
            continue;
        out += sStr.at(i);
    }
    return out;
}

} // namespace TextLines
